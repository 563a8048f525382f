#!/bin/bash
# `quillmark config` writes a configuration file; a second start loads it, and Quit cleans up
# the printer and says goodbye.
. "$(dirname "$0")/e2e_lib.sh"
program=$1

export QM4="$E2E_TMP/qm4"
export QM4_LPT1="$E2E_TMP/lpt1.prn"
mkdir -p "$QM4"

e2e_start "$program" config
e2e_wait_for "DRIVE (A/B):"
for value in B 2 3 N 1; do
    e2e_type "$value"
    e2e_send Enter
done
codes=(014 020 015 018 027069 027070 027083001 027084 027051018 027064)
for code in "${codes[@]}"; do
    e2e_wait_for "Configuration"
    e2e_type "$code"
    e2e_send Enter
done
e2e_wait_for "Save as Configuration Filename:"
e2e_send Enter
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code of the CONFIG run"
[ -f "$QM4/QUILLMRK.CFG" ] || e2e_fail "no QUILLMRK.CFG written"
expected=$(printf '4.0\r\nN\r\nB\r\n2\r\n3\r\n1\r\n014\r\n020\r\n015\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n')
e2e_expect_eq "$(cat "$QM4/QUILLMRK.CFG")" "$expected" "file written by the editor"
[ -e "$QM4_LPT1" ] && e2e_fail "the CONFIG run touched the printer"

e2e_tmux kill-server 2>/dev/null
rm -f "$E2E_TMP/exit-code" "$E2E_TMP/started"
e2e_start "$program"
e2e_wait_for " Quillmark v4.0 " 1
e2e_wait_for "Read disk in drive B" 3
e2e_wait_for "   Drive: B"
e2e_wait_for "Label Size: 2 3/4 x 2 3/4"
e2e_wait_for "Label Format: Name/Size"
e2e_wait_for " QUILLMRK.CFG " 15
e2e_wait_for "Comment # 1: ** NONE **" 18
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after Quit"
e2e_wait_for "Thanks for using Quillmark!"
e2e_expect_eq "$(od -An -tx1 "$QM4_LPT1" | tr -d ' \n')" "121b541b40" "clean-up bytes at quit"
echo PASS
