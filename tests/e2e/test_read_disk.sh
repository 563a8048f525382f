#!/bin/bash
# Read through QM4_A: an image made with mtools is read, the volume prompt answered, and the
# status window shows its figures; with QM4_A naming nothing the disk-not-found prompt comes up,
# C brings it back and A returns to the main menu.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4" QM4_LPT1="$E2E_TMP/lpt1.prn"
mkdir -p "$QM4" "$E2E_TMP/files"
printf '4.0\r\nY\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"

image="$E2E_TMP/work.img"
mkfs.fat -C -n WORK "$image" 720 > /dev/null
for name in README.TXT A.BAT NOTES.DOC; do
    head -c 3000 /dev/zero > "$E2E_TMP/files/$name"
    mcopy -i "$image" "$E2E_TMP/files/$name" ::/
done
mmd -i "$image" ::/SUBDIR
free=$(mdir -i "$image" :: | sed -n 's/^ *\([0-9 ]*\) bytes free$/\1/p' | tr -d ' ')
[ -n "$free" ] || e2e_fail "mdir gave no free bytes"

export QM4_A="$image"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Enter Volume name below or press enter."
e2e_wait_for "WORK" 13
e2e_send Escape
sleep 0.3
e2e_type "backup 7"
e2e_send Enter
e2e_wait_for "Volume: BACKUP 7"
e2e_wait_for "# Files: 5" 11
e2e_wait_for "Free: $free" 11
e2e_wait_for "Total: 730112" 12
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after Read"

e2e_tmux kill-server 2>/dev/null
rm -f "$E2E_TMP/exit-code" "$E2E_TMP/started"
export QM4_A="$E2E_TMP/no-such-disk.img"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Disk not found in drive A! -- [C]ontinue [A]bort [ ]" 12
e2e_send c
sleep 0.5
e2e_wait_for "Disk not found in drive A! -- [C]ontinue [A]bort [ ]" 12
e2e_send A
e2e_wait_for "Current Status" 10
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after an abandoned Read"
echo PASS
