#!/bin/bash
# Batch keeps what an interactive Print stored: a Read in tmux, a typed disk comment and file
# comment, two files left off in View, a Print; then --batch over the same image prints the
# labels that Print sent, byte for byte, and the catalog (read back with Python's sqlite3) still
# holds the comments and exclusions. With --comments the file's lines win and are kept; the file
# comment and the exclusions stay.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4" QM4_CATALOG="$E2E_TMP/disks.db"
mkdir -p "$QM4" "$E2E_TMP/files"
cd "$E2E_TMP" || exit 1
# Format 4 (Name/Comment), size 1, port 1, no volume prompt, the 9-pin codes.
printf '4.0\r\nN\r\nA\r\n4\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
mkfs.fat -C -i 1A2B3C4D -n SHELF shelf.img 1440 > /dev/null
n=0
for name in GAME.EXE HELP.TXT README.TXT SAVE.DAT; do
    n=$((n + 1))
    head -c $((n * 311)) /dev/zero > "files/$name"
    touch -d "199$n-0$n-1$n 1$n:2$n:0$n" "files/$name"
    mcopy -m -i shelf.img "files/$name" ::/
done

# Rows: GAME.EXE, HELP.TXT, README.TXT, SAVE.DAT, SHELF (the label).
export QM4_A="$E2E_TMP/shelf.img" QM4_LPT1="$E2E_TMP/interactive.prn"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Selected: 5"
e2e_send c
e2e_wait_for "Add comment to files"
e2e_send d
e2e_type "Typed at the screen"
e2e_send Enter Enter Enter Enter Enter
e2e_wait_for "Comment # 1: Typed at the screen"
e2e_send c
e2e_wait_for "Add comment to files"
e2e_send f
e2e_wait_for "GAME.EXE"
e2e_type "the game"
e2e_send Enter
e2e_wait_for "HELP.TXT"
e2e_type "*"
e2e_send Enter
e2e_wait_for "Read disk in drive A" 3
e2e_send v
e2e_wait_for "EXCLUDE from listing"
e2e_send Down Space Down Down Space Enter
e2e_wait_for "Selected: 3"
e2e_send p
for _ in $(seq 100); do [ -s "$QM4_LPT1" ] && break; sleep 0.1; done
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code of the interactive run"
unset QM4_A QM4_LPT1

marks="SELECT group_concat(name || ':' || comment || ':' || excluded, ' ') FROM entry"
stored="GAME.EXE:the game:0 HELP.TXT::1 README.TXT::0 SAVE.DAT::1 SHELF::0"
e2e_expect_eq "$(e2e_sqlite disks.db "$marks")" "$stored" "the catalog after the Print"

# Batch over the same image: the labels of that Print (the printer got the clean-up at Quit), and
# the catalog as it was.
"$program" --batch --output batch.prn shelf.img || e2e_fail "batch over the printed disk"
cmp interactive.prn batch.prn || e2e_fail "batch does not print what the Print did"
e2e_expect_eq "$(e2e_sqlite disks.db "$marks")" "$stored" "the catalog after batch"
e2e_expect_eq "$(e2e_sqlite disks.db "SELECT comment_1 || ',' || times_read FROM disk")" \
    "Typed at the screen,2" "the disk comment after batch"
python3 - <<'PY' || e2e_fail "the label set kept"
import sqlite3
stored = sqlite3.connect("disks.db").execute("SELECT bytes FROM label_set").fetchone()[0]
assert open("batch.prn", "rb").read() == stored + b"\x12\x1bT\x1b@", "label set differs"
PY

# With --comments the file's line is printed and kept; the file comment and exclusions stay.
printf 'From the comments file\n' > comments.txt
"$program" --batch --comments comments.txt --output with-file.prn shelf.img \
    || e2e_fail "batch with --comments"
grep -q "From the comments file" with-file.prn || e2e_fail "the file's comment is not printed"
grep -q "Typed at the screen" with-file.prn && e2e_fail "the typed comment is printed over --comments"
grep -q "the game" with-file.prn || e2e_fail "the file comment is not printed"
grep -q -e "HELP.TXT" -e "SAVE.DAT" with-file.prn && e2e_fail "an excluded file is printed"
e2e_expect_eq "$(e2e_sqlite disks.db "SELECT comment_1 FROM disk")" "From the comments file" \
    "the disk comment after batch with --comments"
e2e_expect_eq "$(e2e_sqlite disks.db "$marks")" "$stored" "the catalog after batch with --comments"
echo PASS
