#!/bin/bash
# A FAT16 disk of 300 files, more than the catalog's 255 rows, with its volume label past them:
# the collection catalog keeps every entry, from batch and from the interactive Read alike.
# --export gives what the batch's own --catalog gives, --find finds a file past the rows, and the
# comments and exclusions of the rows come back when the disk is read again.
. "$(dirname "$0")/e2e_lib.sh"
tools=$(cd "$(dirname "$0")" && pwd)
program=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4" QM4_CATALOG="$E2E_TMP/disks.db"
mkdir -p "$QM4" "$E2E_TMP/files"
cd "$E2E_TMP" || exit 1
# Format 4 (Name/Comment), size 1, port 1, no volume prompt, the 9-pin codes.
printf '%s\r\n' 4.0 N A 4 1 1 014 020 015027108001 018 027069 027070 027083001 027084 \
    027051018 027064 > "$QM4/QUILLMRK.CFG"

# F1.TXT to F300.TXT in that order, then the label: the 301st entry of the root directory.
mkfs.fat -C -F 16 -i 0BADF00D big.img 16384 > /dev/null || e2e_fail "mkfs.fat"
names=()
for k in $(seq 1 300); do
    printf '%s' "$k" > "files/F$k.TXT"
    names+=("files/F$k.TXT")
done
mcopy -i big.img "${names[@]}" ::/ || e2e_fail "mcopy"
mlabel -i big.img ::BIGDISK || e2e_fail "mlabel"

# Batch, read only: the CSV, then the same disk again for the JSON.
"$program" --batch --no-print --catalog batch.csv big.img 2> batch.err || e2e_fail "batch: $(cat batch.err)"
grep -qF "the root directory holds 301 entries; the labels list the first 255" batch.err \
    || e2e_fail "batch did not say so: $(cat batch.err)"
"$program" --batch --no-print --catalog batch.json big.img 2> /dev/null || e2e_fail "batch, JSON"
e2e_expect_eq "$(grep -c ',BIGDISK,' batch.csv)" 301 "rows of the batch CSV"
"$program" --export csv > exported.csv || e2e_fail "--export csv"
"$program" --export json > exported.json || e2e_fail "--export json"
python3 "$tools/export_as_batch.py" exported.csv batch.csv \
    || e2e_fail "--export csv differs from the batch's CSV"
python3 "$tools/export_as_batch.py" exported.json batch.json \
    || e2e_fail "--export json differs from the batch's JSON"

# --find: a file past the rows, and a pattern over both sides of them.
"$program" --find F299.TXT > found.txt || e2e_fail "--find F299.TXT found nothing"
grep -q "^F299.TXT .*BIGDISK .*0BAD-F00D .*big.img" found.txt || e2e_fail "--find F299.TXT: $(cat found.txt)"
e2e_expect_eq "$("$program" --find 'F25?.TXT' | awk '{print $1}' | sort -V | tr '\n' ' ')" \
    "F250.TXT F251.TXT F252.TXT F253.TXT F254.TXT F255.TXT F256.TXT F257.TXT F258.TXT F259.TXT " \
    "--find F25?.TXT"

# The interactive Read: a file comment on the first row, the second row left off, a Print.
today=$(date +%m/%d/%Y)
export QM4_A="$E2E_TMP/big.img" QM4_LPT1="$E2E_TMP/interactive.prn"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Selected: 255"
e2e_wait_for "This disk holds 301 entries; the catalog keeps the first 255." 24
e2e_send c
e2e_wait_for "Add comment to files"
e2e_send f
e2e_wait_for "F1.TXT"
e2e_type "first file"
e2e_send Enter
e2e_wait_for "F10.TXT"
e2e_type "*"
e2e_send Enter
e2e_wait_for "Read disk in drive A" 3
e2e_send v
e2e_wait_for "EXCLUDE from listing"
e2e_send Down Space Enter
e2e_wait_for "Selected: 254"
e2e_send p
for _ in $(seq 100); do [ -s "$QM4_LPT1" ] && break; sleep 0.1; done
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code of the interactive run"

python3 - "$E2E_TMP" <<'PY' || e2e_fail "catalog after the Print"
import os, sqlite3, sys
db = sqlite3.connect("file:" + os.path.join(sys.argv[1], "disks.db") + "?mode=ro", uri=True)
disks = db.execute("SELECT id, volume_label, printf('%08X', volume_serial), times_read FROM disk").fetchall()
assert len(disks) == 1 and disks[0][1:] == ("BIGDISK", "0BADF00D", 3), disks
entries = db.execute("SELECT position, name, comment, excluded, past_rows FROM entry "
                     "ORDER BY position").fetchall()
assert len(entries) == 301, len(entries)
rows = [e for e in entries if not e[4]]
past = [e for e in entries if e[4]]
assert [e[0] for e in rows] == list(range(1, 256)), "the rows come first"
# The first 255 entries of the directory are the rows; the rest, the label too, lie past them.
assert sorted(e[1] for e in rows) == sorted("F%d.TXT" % k for k in range(1, 256)), rows[:3]
assert sorted(e[1] for e in past) == sorted(["BIGDISK"] + ["F%d.TXT" % k for k in range(256, 301)])
assert [e[1] for e in past] == sorted(e[1] for e in past), "past the rows, by name"
marks = {e[1]: (e[2], e[3]) for e in entries if e[2] or e[3]}
assert marks == {"F1.TXT": ("first file", 0), "F10.TXT": ("", 1)}, marks
label_set = db.execute("SELECT bytes FROM label_set").fetchone()[0]
assert b"F255.TXT" in label_set and b"first file" in label_set, "the rows are on the labels"
assert b"F256.TXT" not in label_set and b"F10.TXT" not in label_set, "no more than the rows"
print("catalog ok")
PY
"$program" --find F1.TXT | grep -qF '"first file"' || e2e_fail "--find F1.TXT: $("$program" --find F1.TXT)"

# Read again: the rows' comment and exclusion come back, with the notice.
e2e_tmux kill-session -t e2e
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Comments of $today restored" 24
e2e_wait_for "Selected: 254"
e2e_send q
e2e_wait_exit > /dev/null
echo PASS
