#!/bin/bash
# Exit-DOS runs $COMSPEC with the terminal given back to it, then repaints the main menu.
. "$(dirname "$0")/e2e_lib.sh"
program=$1

export QM4="$E2E_TMP/qm4"
export QM4_LPT1="$E2E_TMP/lpt1.prn"
mkdir -p "$QM4"
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n\r\n\r\n\r\n018\r\n\r\n\r\n\r\n\r\n\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
cat > "$E2E_TMP/shell.sh" <<SHELL
#!/bin/sh
echo "in the command interpreter"
touch "$E2E_TMP/shell-ran"
for _ in \$(seq 100); do [ -f "$E2E_TMP/go-back" ] && break; sleep 0.05; done
exit 0
SHELL
chmod +x "$E2E_TMP/shell.sh"
export COMSPEC="$E2E_TMP/shell.sh"

e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send e
deadline=$((SECONDS + E2E_TIMEOUT))
until [ -f "$E2E_TMP/shell-ran" ]; do
    [ "$SECONDS" -le "$deadline" ] || e2e_fail "the command interpreter did not run"
    sleep 0.05
done
# The cleared screen says first how to come back.
e2e_wait_for "in the command interpreter"
e2e_expect_eq "$(e2e_screen | grep -v '^ *$' | head -n 2 | tr '\n' '|')" \
    "Type exit to return to Quillmark.|in the command interpreter|" "the screen in the interpreter"
touch "$E2E_TMP/go-back"
e2e_wait_for "Read disk in drive A" 3
e2e_wait_for " Current Status " 10
e2e_wait_for "---- Quillmark v4.0  Diskette Labels  (c) 2026 ----" 25
e2e_screen | grep -qF -e "in the command interpreter" -e "Type exit" && e2e_fail "the interpreter's output was left on the repainted screen"
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after Quit"
echo PASS
