#!/bin/bash
# The collection catalog: a batch over a folder of images, then an interactive Read of one of
# them in tmux with new comments, an exclusion and a Print; the database read back with Python's
# sqlite3 module. The same disk read again gets its comments back with the notice; a disk with
# the same label and another serial number does not. --find over a table of patterns, and
# --export giving what the batch's own --catalog gives.
. "$(dirname "$0")/e2e_lib.sh"
tools=$(cd "$(dirname "$0")" && pwd)
program=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4" QM4_CATALOG="$E2E_TMP/disks.db"
mkdir -p "$QM4" "$E2E_TMP/disks" "$E2E_TMP/other" "$E2E_TMP/files"
cd "$E2E_TMP" || exit 1
# Format 4 (Name/Comment), size 1, port 1, no volume prompt, the 9-pin codes.
printf '4.0\r\nN\r\nA\r\n4\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"

make_disk() {  # image, kilobytes, serial number (hex), label, files...
    local image=$1 kilobytes=$2 serial=$3 label=$4 n=0
    shift 4
    mkfs.fat -C -i "$serial" -n "$label" "$image" "$kilobytes" > /dev/null
    for name in "$@"; do
        n=$((n + 1))
        head -c $((n * 211)) /dev/zero > "files/$name"
        touch -d "199$n-0$n-1$n 1$n:2$n:0$n" "files/$name"
        mcopy -m -i "$image" "files/$name" ::/
    done
}
make_disk disks/games.img 1440 1A2B3C4D GAMES GAME.EXE README.TXT SAVE.DAT
make_disk disks/letters.img 360 11112222 LETTERS LETTER.DOC BUDGET.WK1
make_disk disks/tools.img 720 5E6F7A8B TOOLS PKZIP.EXE README READ1E.DOC
make_disk other/games.img 1440 99998888 GAMES GAME.EXE README.TXT SAVE.DAT

"$program" --batch --output batch.prn --catalog batch.csv disks/*.img || e2e_fail "batch failed"

# Read the games disk, comment it, leave SAVE.DAT off and print.
today=$(date +%m/%d/%Y)
export QM4_A="$E2E_TMP/disks/games.img" QM4_LPT1="$E2E_TMP/interactive.prn"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Selected: 4"
e2e_wait_for "Comments of $today restored" 24  # the batch printed it, with no comments
e2e_send c
e2e_wait_for "Add comments for disk"
e2e_send d
e2e_type "Games of 1991"
e2e_send Enter Enter Enter Enter Enter
e2e_wait_for "Comment # 1: Games of 1991"
e2e_send c
e2e_wait_for "Add comment to files"
e2e_send f
e2e_wait_for "GAME.EXE"
e2e_type "the game"
e2e_send Enter
e2e_wait_for "GAMES"
e2e_send Enter
e2e_wait_for "README.TXT"
e2e_type "*"
e2e_send Enter
e2e_wait_for "Read disk in drive A" 3
e2e_send v
e2e_wait_for "EXCLUDE from listing"
e2e_send Down Down Down Space Enter
e2e_wait_for "Selected: 3"
e2e_send p
for _ in $(seq 100); do [ -s "$QM4_LPT1" ] && break; sleep 0.1; done
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code of the interactive run"

python3 - "$E2E_TMP" "$today" <<'PY' || e2e_fail "catalog after the Print"
import os, sqlite3, subprocess, sys
tmp, today = sys.argv[1], sys.argv[2]
db = sqlite3.connect("file:" + os.path.join(tmp, "disks.db") + "?mode=ro", uri=True)
disks = db.execute("SELECT id, source, volume_label, printf('%08X', volume_serial), times_read, "
                   "print_date, comment_1 FROM disk ORDER BY id").fetchall()
assert [(os.path.basename(d[1]), d[2], d[3]) for d in disks] == [
    ("games.img", "GAMES", "1A2B3C4D"), ("letters.img", "LETTERS", "11112222"),
    ("tools.img", "TOOLS", "5E6F7A8B")], disks
# The batch named them relative to its folder; the catalog keeps where they are.
assert all(d[1] == os.path.join(tmp, "disks", os.path.basename(d[1])) for d in disks), disks
games = disks[0]
assert games[4] == 2 and games[5] == today and games[6] == "Games of 1991", games
marks = dict(db.execute("SELECT name, comment || '/' || excluded FROM entry WHERE disk_id = ?",
                        (games[0],)))
assert marks == {"GAME.EXE": "the game/0", "GAMES": "/0", "README.TXT": "/0", "SAVE.DAT": "/1"}, marks
# One copy of the label set as it went to the printer (which got the clean-up after it at Quit).
label_set = db.execute("SELECT bytes FROM label_set WHERE disk_id = ?", (games[0],)).fetchone()[0]
printed = open(os.path.join(tmp, "interactive.prn"), "rb").read()
assert printed == label_set + b"\x12\x1bT\x1b@", (len(printed), len(label_set))
assert b"the game" in label_set and b"SAVE.DAT" not in label_set
# Every disk's entries as mdir shows them.
for disk_id, source, *_ in disks:
    out = subprocess.run(["mdir", "-a", "-i", source, "::"], capture_output=True, text=True,
                         env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout
    listed = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[-2][:2] in ("19", "20") and not line.startswith(" "):
            name = parts[0] + ("." + parts[1] if len(parts) == 5 else "")
            year, month, day = parts[-2].split("-")
            listed[name] = (int(parts[-3]), "%d-%s-%s" % (int(month), day, year))
    stored = {n: (s, d) for n, s, d in db.execute(
        "SELECT name, size_bytes, date FROM entry WHERE disk_id = ? AND attributes NOT LIKE '%V%'",
        (disk_id,))}
    assert stored == listed, (source, stored, listed)
print("catalog ok")
PY

# The same disk again: its comments, file comment and exclusion come back, with the notice.
# SAVE.DAT is still on the disk, marked as left off: View lists it so, and Space puts it back on
# the labels of the next Print.
e2e_tmux kill-session -t e2e
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Comments of $today restored" 24
e2e_wait_for "Comment # 1: Games of 1991"
e2e_wait_for "# Files: 4"
e2e_wait_for "Selected: 3"
e2e_send v
e2e_wait_for "EXCLUDE from listing"
e2e_wait_for ">SAVE.DAT"
e2e_send Down Down Down Space Enter
e2e_wait_for "Read disk in drive A" 3
e2e_wait_for "Selected: 4"
e2e_row 24 | grep -q "restored" && e2e_fail "the notice outlived the next command"
: > "$E2E_TMP/interactive.prn"
e2e_send p
for _ in $(seq 100); do [ -s "$E2E_TMP/interactive.prn" ] && break; sleep 0.1; done
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_wait_exit > /dev/null
grep -q "SAVE.DAT" "$E2E_TMP/interactive.prn" || e2e_fail "SAVE.DAT is not on the labels again"
e2e_expect_eq "$(sqlite3 "$QM4_CATALOG" "SELECT excluded FROM entry WHERE name = 'SAVE.DAT' AND disk_id = 1")" \
    0 "SAVE.DAT's exclusion after it was unmarked"

# A disk with the same label and another serial number is another disk.
export QM4_A="$E2E_TMP/other/games.img"
e2e_tmux kill-session -t e2e
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Selected: 4"
e2e_row 24 | grep -q "restored" && e2e_fail "another disk got the comments"
e2e_wait_for "Comment # 1: ** NONE **"
e2e_send q
e2e_wait_exit > /dev/null
unset QM4_A QM4_LPT1

# --find: each match with its disk, newest disk first; exit 1 for no match.
find_rows() { "$program" --find "$1" | awk '{print $1 "@" $5}' | tr '\n' ' '; }
check_find() {  # pattern, expected NAME@SERIAL rows
    e2e_expect_eq "$(find_rows "$1")" "$2" "--find $1"
}
check_find '*.EXE' "GAME.EXE@9999-8888 GAME.EXE@1A2B-3C4D PKZIP.EXE@5E6F-7A8B "
check_find 'READ?E.*' "README.TXT@9999-8888 README.TXT@1A2B-3C4D READ1E.DOC@5E6F-7A8B README@5E6F-7A8B "
check_find 'README.*' "README.TXT@9999-8888 README.TXT@1A2B-3C4D README@5E6F-7A8B "
check_find 'game.exe' "GAME.EXE@9999-8888 GAME.EXE@1A2B-3C4D "
check_find '*.WK?' "BUDGET.WK1@1111-2222 "
"$program" --find 'NOSUCH.*' > found.txt
e2e_expect_eq "$?" 1 "exit code of a --find without match"
[ -s found.txt ] && e2e_fail "a --find without match printed something"
"$program" --find GAME.EXE | grep -q "GAMES .*disks/games.img  \"the game\"" \
    || e2e_fail "--find line without its disk: $("$program" --find GAME.EXE)"
"$program" --comment "games of" | grep -q "^(comment 1) .*GAMES .*1A2B-3C4D" \
    || e2e_fail "--comment finds no disk comment"
[ "$("$program" --list-disks | wc -l)" = 4 ] || e2e_fail "--list-disks: $("$program" --list-disks)"

# --export from a catalog of one batch run gives that run's --catalog, with the tree's columns
# beside them.
QM4_CATALOG="$E2E_TMP/fresh.db" "$program" --batch --no-print --catalog fresh.json disks/*.img \
    || e2e_fail "batch into a fresh catalog"
QM4_CATALOG="$E2E_TMP/fresh.db" "$program" --export csv > exported.csv || e2e_fail "--export csv"
QM4_CATALOG="$E2E_TMP/fresh.db" "$program" --export json > exported.json || e2e_fail "--export json"
python3 "$tools/export_as_batch.py" exported.csv batch.csv \
    || e2e_fail "--export csv differs from the batch's CSV"
python3 "$tools/export_as_batch.py" exported.json fresh.json \
    || e2e_fail "--export json differs from the batch's JSON"
# A listing that cannot be written out is not reported as done.
QM4_CATALOG="$E2E_TMP/fresh.db" "$program" --export csv > /dev/full 2> full.err
e2e_expect_eq "$?" 2 "exit status of --export to a full device"
grep -qF "cannot write to standard output: No space left on device" full.err \
    || e2e_fail "--export to a full device: $(cat full.err)"

# A damaged name and label (byte 01h) are kept as the disk holds them, in the glyph the screen
# shows (☺), where the labels print "?".
make_disk damaged.img 360 0D0D0D0D BADXDISK BADXNAME.TXT
python3 - damaged.img <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for name in (b"BADXNAMETXT", b"BADXDISK   "):  # the label: boot sector and root directory
    at = data.find(name)
    while at >= 0:
        data[at + 3] = 1
        at = data.find(name, at + 1)
open(sys.argv[1], "wb").write(bytes(data))
PY
QM4_CATALOG="$E2E_TMP/damaged.db" "$program" --batch --output damaged.prn damaged.img 2> /dev/null \
    || e2e_fail "batch of the damaged disk"
python3 - "$E2E_TMP" <<'PY' || e2e_fail "damaged name in the catalog"
import os, sqlite3, sys
db = sqlite3.connect(os.path.join(sys.argv[1], "damaged.db"))
label, name, label_set = db.execute(
    "SELECT volume_label, name, bytes FROM disk JOIN entry ON entry.disk_id = disk.id "
    "JOIN label_set ON label_set.disk_id = disk.id WHERE attributes NOT LIKE '%V%'").fetchone()
assert (label, name) == ("BAD\u263ADISK", "BAD\u263ANAME.TXT"), (label, name)
assert b"BAD?NAME.TXT" in label_set and b"BAD?DISK" in label_set, label_set
PY
QM4_CATALOG="$E2E_TMP/damaged.db" "$program" --find 'BAD?NAME.*' | grep -q "^BAD☺NAME.TXT .*BAD☺DISK" \
    || e2e_fail "--find of the damaged name"

# Without QM4_CATALOG nothing of this happens, and nothing is written.
unset QM4_CATALOG
"$program" --batch --no-print --catalog plain.csv disks/*.img || e2e_fail "batch without catalog"
"$program" --find '*' 2> error.txt
e2e_expect_eq "$?" 2 "exit code of --find without a catalog"
grep -qF "QM4_CATALOG does not name a catalog database; set it to one, e.g. export QM4_CATALOG=~/diskettes.db" \
    error.txt || e2e_fail "$(cat error.txt)"
"$program" --list-disks 2>&1 | grep -qF "export QM4_CATALOG=~/diskettes.db" \
    || e2e_fail "--list-disks without a catalog: $("$program" --list-disks 2>&1)"
[ "$(ls ./*.db | wc -l)" = 3 ] || e2e_fail "a database appeared without QM4_CATALOG"
echo PASS
