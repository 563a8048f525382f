#!/bin/bash
# A Read of an image the user may not read abandons the Read in a window that says why; the
# catalog of the last Read and the comments stay, and a Print prints them. An error the program
# cannot recover from (a configuration cut short, loaded from Setup) ends it with its report and
# exit status 1. Run as a user other than root (root reads every file): through setpriv when the
# test runs as root; skipped (77) where neither can be arranged.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
skip() { echo "SKIPPED: $*"; exit 77; }
as_user=()
if [ "$(id -u)" = 0 ]; then
    command -v setpriv > /dev/null || skip "setpriv is not installed"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    "${as_user[@]}" true 2> /dev/null || skip "cannot drop privileges here"
fi
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4" QM4_LPT1="$E2E_TMP/out/lpt1.prn"
mkdir -p "$QM4" "$E2E_TMP/files" "$E2E_TMP/drive" "$E2E_TMP/out"
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
printf '4.0\r\nN\r\nA\r\n' > "$QM4/SHORT.CFG"

make_disk() {  # image, label, files...
    local image=$1 label=$2
    shift 2
    mkfs.fat -C -n "$label" "$image" 720 > /dev/null
    for name in "$@"; do
        head -c 2000 /dev/zero > "$E2E_TMP/files/$name"
        mcopy -i "$image" "$E2E_TMP/files/$name" ::/
    done
}
make_disk "$E2E_TMP/kept.img" KEPT README.TXT GAME.EXE
make_disk "$E2E_TMP/locked.img" LOCKED SECRET.TXT
chmod 000 "$E2E_TMP/locked.img"
chmod 0755 "$E2E_TMP" "$QM4" "$E2E_TMP/drive" "$E2E_TMP/files"
chmod 0644 "$QM4"/*.CFG "$E2E_TMP/kept.img"
chmod 0777 "$E2E_TMP/out"
"${as_user[@]}" head -c 1 "$E2E_TMP/locked.img" > /dev/null 2>&1 && skip "the locked image can be read here"

# Drive A is a link: first to a readable image, then to the locked one.
drive="$E2E_TMP/drive/a.img"
ln -s "$E2E_TMP/kept.img" "$drive"
export QM4_A="$drive"
e2e_start "${as_user[@]}" "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Volume: KEPT" 12
e2e_send c
e2e_wait_for "Comment # 1:"
e2e_type "Kept across the refused Read"
for _ in 1 2 3 4 5; do e2e_send Enter; done
e2e_wait_for "Comment # 1: Kept across the refused Read" 18

ln -sfn "$E2E_TMP/locked.img" "$drive"
e2e_send r
e2e_wait_for "The Read is abandoned.  Any key to continue..."
reason=$(e2e_screen | sed -n '11,13p' | python3 -c '
import sys
print(" ".join(line.rstrip("\n")[4:76].strip() for line in sys.stdin).strip())')
e2e_expect_eq "$reason" "Error 70: no permission to read $drive" "the reason in the window"
e2e_send x
e2e_wait_for " Current Status " 10
e2e_wait_for "Volume: KEPT" 12
e2e_wait_for "# Files: 3" 11
e2e_wait_for "Comment # 1: Kept across the refused Read" 18

# The labels of the disk read before, with its comment.
e2e_send p
deadline=$((SECONDS + E2E_TIMEOUT))
until grep -q "GAME" "$QM4_LPT1" 2> /dev/null; do
    [ "$SECONDS" -le "$deadline" ] || e2e_fail "nothing printed after the refused Read"
    sleep 0.05
done
grep -q "Kept across the refused Read" "$QM4_LPT1" || e2e_fail "the label lost the comment"
grep -q "README" "$QM4_LPT1" || e2e_fail "the label lost the catalog"
grep -q "SECRET" "$QM4_LPT1" && e2e_fail "the label holds the locked disk's files"
e2e_wait_for "Read disk in drive A" 3

# A fatal error: the report, and a failure's exit status.
e2e_send s
e2e_wait_for "Load" 8
e2e_send l
e2e_wait_for "Load Configuration Filename:" 13
e2e_send Escape
sleep 0.3  # Esc alone, not the start of a key sequence
e2e_type "short"
e2e_send Enter
e2e_expect_eq "$(e2e_wait_exit)" 1 "exit status after the error report"
e2e_wait_for "Error  62 found in line # 1005"
echo PASS
