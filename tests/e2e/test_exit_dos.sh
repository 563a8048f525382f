#!/bin/bash
# Exit-DOS runs $COMSPEC with the terminal given back to it, then repaints the main menu. On a
# terminal without an alternate screen the cleared screen's cursor is home: the hint on row 1,
# the interpreter's output under it.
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
e2e_tmux kill-server

# The Linux console's entry, vt100's (whose strings have padding, "$<5>", which must never
# show), and tmux's own without smcup and rmcup (made with tic).
infocmp -1 -x tmux-256color | grep -v -E '^\s*(smcup|rmcup)=' |
    sed '1,/^[^#]/s/^tmux-256color|[^,]*,/tmux-noalt|tmux without an alternate screen,/' \
    > "$E2E_TMP/tmux-noalt.src"
tic -x -o "$E2E_TMP/terminfo" "$E2E_TMP/tmux-noalt.src" || e2e_fail "tic did not make tmux-noalt"
export TERMINFO="$E2E_TMP/terminfo"
infocmp tmux-noalt | grep -q -E 'smcup|rmcup' && e2e_fail "tmux-noalt has an alternate screen"
for term in linux vt100 tmux-noalt; do
    rm -f "$E2E_TMP/shell-ran" "$E2E_TMP/go-back"
    E2E_TERM=$term e2e_start "$program"
    e2e_wait_for "Read disk in drive A" 3
    e2e_send e
    e2e_wait_for "in the command interpreter"
    e2e_expect_eq "$(e2e_row 1)" "Type exit to return to Quillmark." "$term: row 1 in the interpreter"
    e2e_expect_eq "$(e2e_row 2)" "in the command interpreter" "$term: row 2 in the interpreter"
    e2e_expect_eq "$(e2e_screen | grep -c -v '^ *$')" 2 "$term: rows written in the interpreter"
    e2e_expect_eq "$(e2e_tmux display -p -t e2e '#{alternate_on}')" 0 "$term: the alternate screen"
    touch "$E2E_TMP/go-back"
    e2e_wait_for " Current Status " 10
    e2e_send q
    e2e_expect_eq "$(e2e_wait_exit)" 0 "$term: exit code after Quit"
    e2e_tmux capture-pane -p -S - -t e2e | grep -F '$<' && e2e_fail "$term: padding on the terminal"
    e2e_tmux kill-server
done
echo PASS
