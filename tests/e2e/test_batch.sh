#!/bin/bash
# Batch labels: for each disk of a folder of images (FAT12 and FAT16, with and without a label,
# one corrupt) the batch output equals what the interactive program prints for that disk; the
# corrupt one is reported and skipped with exit code 1; the catalog, read back with Python's csv
# and json modules, holds the entries mdir -a shows.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4"
mkdir -p "$QM4" "$E2E_TMP/disks" "$E2E_TMP/files"
# Format 1, size 1, port 1, no volume prompt, the 9-pin codes.
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"

make_disk() {  # image, kilobytes, fat bits, label ("" for none), file count
    local image=$1 label=$4
    mkfs.fat -C -F "$3" ${label:+-n "$label"} "$image" "$2" > /dev/null
    for i in $(seq 1 "$5"); do
        head -c $((i * 137)) /dev/zero > "$E2E_TMP/files/FILE$i.TXT"
        touch -d "199$((i % 10))-0$((i % 9 + 1))-1$((i % 9)) 1$((i % 10)):2$((i % 10)):0$((i % 5 * 2))" \
            "$E2E_TMP/files/FILE$i.TXT"
        mcopy -m -i "$image" "$E2E_TMP/files/FILE$i.TXT" ::/
    done
    mmd -i "$image" ::/SUBDIR
}
make_disk "$E2E_TMP/disks/a12.img" 1440 12 "BACKUP 01" 23
make_disk "$E2E_TMP/disks/b16.img" 16384 16 "" 5
make_disk "$E2E_TMP/disks/c12.img" 720 12 "LETTERS" 3
head -c 368640 /dev/urandom > "$E2E_TMP/disks/corrupt.img"

# The interactive program: Read, Print, Quit on the first disk, printing to a file.
export QM4_A="$E2E_TMP/disks/a12.img" QM4_LPT1="$E2E_TMP/interactive.prn"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Selected: 25"
e2e_send p
for _ in $(seq 100); do [ -s "$QM4_LPT1" ] && break; sleep 0.1; done
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code of the interactive run"
unset QM4_A QM4_LPT1

# The same disk in batch mode: the same bytes (label set, then the clean-up at the end).
"$program" --batch --output "$E2E_TMP/batch.prn" "$E2E_TMP/disks/a12.img" \
    || e2e_fail "batch of one disk failed"
cmp "$E2E_TMP/interactive.prn" "$E2E_TMP/batch.prn" \
    || e2e_fail "batch output differs from the interactive program's"

# The whole folder: the corrupt image is reported and skipped; exit code 1.
"$program" --batch --output "$E2E_TMP/all.prn" --catalog "$E2E_TMP/disks.csv" \
    "$E2E_TMP"/disks/*.img 2> "$E2E_TMP/errors"
e2e_expect_eq "$?" 1 "exit code with a corrupt disk"
grep -q "corrupt.img: .*skipped" "$E2E_TMP/errors" || e2e_fail "corrupt disk not reported: $(cat "$E2E_TMP/errors")"
[ "$(grep -c "; skipped$" "$E2E_TMP/errors")" = 1 ] || e2e_fail "more than one disk skipped"
entries=$(python3 -c 'import csv,sys; print(len(list(csv.reader(open(sys.argv[1])))) - 1)' "$E2E_TMP/disks.csv")
labels=$(grep -c "Avail" "$E2E_TMP/all.prn")  # one first heading a label set
[ "$labels" -ge 3 ] || e2e_fail "no label sets in the folder's output"
e2e_expect_eq "$(tail -n 1 "$E2E_TMP/errors")" \
    "quillmark: 3 disks read, $(( $(grep -c "Label: " "$E2E_TMP/all.prn") + labels )) labels printed, 1 disk skipped, $entries catalog entries written" \
    "the closing line of the folder's run"
"$program" --batch --no-print --catalog "$E2E_TMP/disks.json" "$E2E_TMP"/disks/*.img 2> /dev/null

# A full output device: the printing stops once, with its reason; every disk is still read and
# the catalog is the same as the folder's above.
"$program" --batch --output /dev/full --catalog "$E2E_TMP/full.csv" \
    "$E2E_TMP"/disks/*.img 2> "$E2E_TMP/errors-full"
e2e_expect_eq "$?" 1 "exit code with a full output device"
e2e_expect_eq "$(grep -c "to /dev/full failed: disk full (error 61); nothing more is printed" "$E2E_TMP/errors-full")" 1 \
    "printing failure reports: $(cat "$E2E_TMP/errors-full")"
e2e_expect_eq "$(cut -d, -f1,2,6- "$E2E_TMP/full.csv")" "$(cut -d, -f1,2,6- "$E2E_TMP/disks.csv")" "catalog after the failure"

# Each disk's share of the folder's output is its own one-disk output.
: > "$E2E_TMP/joined.prn"
for disk in a12 b16 c12; do
    "$program" --batch --output "$E2E_TMP/$disk.prn" "$E2E_TMP/disks/$disk.img" || e2e_fail "$disk"
    head -c -5 "$E2E_TMP/$disk.prn" >> "$E2E_TMP/joined.prn"  # without its clean-up bytes
done
tail -c 5 "$E2E_TMP/a12.prn" >> "$E2E_TMP/joined.prn"
cmp "$E2E_TMP/joined.prn" "$E2E_TMP/all.prn" || e2e_fail "folder output is not the disks' outputs"

python3 - "$E2E_TMP" <<'PY' || e2e_fail "catalog check"
import csv, json, subprocess, sys, os
tmp = sys.argv[1]
def mdir(image):
    out = subprocess.run(["mdir", "-a", "-i", image, "::"], capture_output=True, text=True,
                         env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout
    entries = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[-2][:2] in ("19", "20") and not line.startswith(" "):
            name = parts[0] + ("." + parts[1] if len(parts) == 5 else "")
            entries[name] = parts[-3]
    return entries
with open(os.path.join(tmp, "disks.csv"), newline="") as f:
    rows = list(csv.DictReader(f))
disks = json.load(open(os.path.join(tmp, "disks.json")))
assert [os.path.basename(d["source"]) for d in disks] == ["a12.img", "b16.img", "c12.img"], disks
for disk in disks:
    expected = mdir(disk["source"])
    files = {e["name"]: e for e in disk["entries"] if "V" not in e["attributes"]}
    assert set(files) == set(expected), (sorted(files), sorted(expected))
    for name, size in expected.items():
        e = files[name]
        if size == "<DIR>":
            assert e["size_text"] == "<DIR>" and "D" in e["attributes"], e
        else:
            assert e["size_bytes"] == int(size) and e["size_text"] == size, (e, size)
    csv_rows = [r for r in rows if r["source"] == disk["source"]]
    assert len(csv_rows) == len(disk["entries"]), (len(csv_rows), len(disk["entries"]))
    for r, e in zip(csv_rows, disk["entries"]):
        assert r["name"] == e["name"] and int(r["size_bytes"]) == e["size_bytes"], (r, e)
        assert r["volume"] == disk["volume"] and int(r["total_bytes"]) == disk["total_bytes"]
assert disks[0]["volume"] == "BACKUP 0.1", disks[0]["volume"]
assert disks[1]["volume"] == "", disks[1]["volume"]
print("catalog ok:", len(rows), "rows")
PY
# A host directory holding a file too large for the size column: the catalog has its exact size.
mkdir -p "$E2E_TMP/folder"
truncate -s 20000000 "$E2E_TMP/folder/BIG.DAT"
printf 'abc' > "$E2E_TMP/folder/SMALL.TXT"
"$program" --batch --no-print --catalog "$E2E_TMP/folder.json" "$E2E_TMP/folder" \
    || e2e_fail "batch of a directory failed"
python3 - "$E2E_TMP/folder.json" <<'PY' || e2e_fail "sizes of a directory's entries"
import json, sys
entries = {e["name"]: e for e in json.load(open(sys.argv[1]))[0]["entries"]}
assert entries["BIG.DAT"]["size_bytes"] == 20000000, entries["BIG.DAT"]
assert entries["BIG.DAT"]["size_text"] == "19532K", entries["BIG.DAT"]
assert entries["SMALL.TXT"]["size_bytes"] == 3, entries["SMALL.TXT"]
PY
echo PASS
