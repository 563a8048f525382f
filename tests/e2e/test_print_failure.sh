#!/bin/bash
# A printer target that fails while the label set is sent (/dev/full: every write fails) stops
# the print run with a message; a key returns to the main menu with the catalog and the comments
# still there, and Quit ends the program normally.
. "$(dirname "$0")/e2e_lib.sh"
program=$1

export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4/" QM4_A="$E2E_TMP/disk.img" QM4_LPT1=/dev/full
mkdir -p "$QM4"
mkfs.fat -C -F 12 -n "FULLTEST" "$QM4_A" 1440 > /dev/null || e2e_fail "mkfs.fat"
printf 'text\r\n' > "$E2E_TMP/NOTES.TXT"
mcopy -m -i "$QM4_A" "$E2E_TMP/NOTES.TXT" ::/NOTES.TXT || e2e_fail "mcopy"
printf '%s\r\n' 4.0 N A 1 1 1 014 020 015027108001 018 027069 027070 027083001 027084 \
    027051018 027064 > "$QM4/QUILLMRK.CFG"

e2e_start "$program"
e2e_wait_for " Quillmark v4.0 " 1
e2e_send r
e2e_wait_for "Selected: 2"
e2e_send c
e2e_wait_for "Comment # 1:"
e2e_type "Typed before printing"
e2e_send Enter Enter Enter Enter Enter
e2e_wait_for "Comment # 1: Typed before printing" 18
e2e_send p
e2e_wait_for "printing stopped" 12
e2e_wait_for "Printer error" 12
e2e_send x
e2e_wait_for "Read disk in drive A" 3
e2e_wait_for "Comment # 1: Typed before printing" 18
e2e_wait_for "Selected: 2" 12
e2e_wait_for "Volume: FULLTEST" 12
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after Quit"
e2e_wait_for "Thanks for using Quillmark!"
echo PASS
