# The program in tmux: the main menu, a hot key, Quit with its farewell, the terminal given back;
# the notice of a terminal smaller than 80x25, left with q or Ctrl+C (exit status 1).
# Usage: test_main_menu.sh PATH/TO/quillmark
. "$(dirname "$0")/e2e_lib.sh"
program=$1

# A program directory with the default configuration, and the printer as a file.
mkdir -p "$E2E_TMP/qm4" "$E2E_TMP/printer"
printf '%s\r\n' 4.0 Y A 1 1 1 014 020 015027108001 018 027069 027070 027083001 027084 027051018 027064 \
    > "$E2E_TMP/qm4/QUILLMRK.CFG"
export QM4="$E2E_TMP/qm4" QM4_LPT1="$E2E_TMP/printer/lpt1.prn"

# The highlighted item of row 2, as tmux shows it with its colours (black on light grey).
highlighted_item() {
    e2e_tmux capture-pane -p -e -t e2e | sed -n 2p | sed -n 's/.*\x1b\[30m\x1b\[47m\([^\x1b]*\)\x1b.*/\1/p'
}

e2e_start "$program"
e2e_wait_for "Quit" 2
e2e_expect_eq "$(e2e_row 1)" "   ╒══ Quillmark v4.0 ══════════════════════════════════════════════════════╕" "row 1"
e2e_expect_eq "$(e2e_row 2)" "   │    Read   Print   View   Comments   Setup   Drive   Exit-DOS   Quit    │" "row 2"
e2e_expect_eq "$(highlighted_item)" " Read " "first item highlighted"

# Right moves the bar; the hot letter S moves it to Setup and opens the setup menu.
e2e_send Right
e2e_wait_for "Print" 2
deadline=$((SECONDS + E2E_TIMEOUT))
until [ "$(highlighted_item)" = " Print " ]; do
    [ "$SECONDS" -le "$deadline" ] || e2e_fail "Right did not move the bar to Print"
    sleep 0.05
done
e2e_send s
e2e_wait_for "Set program defaults/parameters" 3
e2e_expect_eq "$(highlighted_item)" " Setup " "the hot key's item"
e2e_send Escape
e2e_wait_for "Read disk in drive A" 3

# q: the farewell on the normal screen, exit code 0, the terminal in its normal mode.
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" "0" "exit code after q"
e2e_wait_for "Thanks for using Quillmark!"
modes=$(e2e_stty_after)
echo "$modes" | grep -qw icanon && echo "$modes" | grep -qw echo ||
    e2e_fail "terminal not in its normal mode after the end: $modes"

e2e_tmux kill-server

# The Linux console has no alternate screen: the farewell stays where Quit wrote it, once, with
# the cursor on row 22, and nothing scrolls. SIGXFSZ on the way ends nothing: it is ignored, so
# that a write past a file-size limit fails with its error instead.
E2E_TERM=linux e2e_start "$program"
e2e_wait_for "Quit" 2
kill -XFSZ "$(ps -o pid= --ppid "$(e2e_tmux display -p -t e2e '#{pane_pid}')" | tr -d ' ')"
sleep 0.2
[ -f "$E2E_TMP/exit-code" ] && e2e_fail "SIGXFSZ ended the program"
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" "0" "exit code after q on the Linux console"
e2e_wait_for "Thanks for using Quillmark!"
e2e_expect_eq "$(e2e_screen | grep -c "Thanks for using Quillmark!")" "1" "farewells on the Linux console"
e2e_expect_eq "$(e2e_row 12)" "$(printf '%26s' '')Thanks for using Quillmark!" "row 12 on the Linux console"
e2e_expect_eq "$(e2e_tmux display -p -t e2e '#{cursor_y},#{cursor_x}')" "21,0" "cursor after Quit"
e2e_tmux kill-server

# vt100's strings carry padding ("$<5>" after the cursor address): handled, never shown, at Quit
# and when a signal ends the program.
for ending in q TERM; do
    E2E_TERM=vt100 e2e_start "$program"
    e2e_wait_for "Quit" 2
    if [ "$ending" = q ]; then
        e2e_send q
        e2e_expect_eq "$(e2e_wait_exit)" 0 "vt100: exit code after q"
        e2e_wait_for "Thanks for using Quillmark!"
    else
        kill -TERM "$(ps -o pid= --ppid "$(e2e_tmux display -p -t e2e '#{pane_pid}')" | tr -d ' ')"
        e2e_expect_eq "$(e2e_wait_exit)" 143 "vt100: exit code after SIGTERM"
    fi
    e2e_tmux capture-pane -p -S - -t e2e | grep -F '$<' && e2e_fail "vt100, $ending: padding on the terminal"
    e2e_tmux kill-server
done

# Too small: the notice says what is needed and that q quits; Esc does nothing there, q and
# Ctrl+C end the program with the terminal given back and exit status 1.
for size_and_key in "80 24 q" "60 20 C-c" "80 24 Q"; do
    read -r columns rows key <<< "$size_and_key"
    e2e_start "$program"
    e2e_wait_for "Quit" 2
    e2e_tmux resize-window -t e2e -x "$columns" -y "$rows"
    e2e_wait_for "Quillmark needs an 80x25 terminal; this one is ${columns}x$rows." 1
    e2e_screen | tr '\n' ' ' | grep -qF "Make it larger, or press q to quit." ||
        e2e_fail "${columns}x$rows: the notice does not say how to quit"
    e2e_send Escape
    sleep 0.3
    [ -f "$E2E_TMP/exit-code" ] && e2e_fail "${columns}x$rows: Esc ended the program"
    e2e_wait_for "Quillmark needs an 80x25 terminal" 1
    e2e_send "$key"
    e2e_expect_eq "$(e2e_wait_exit)" 1 "${columns}x$rows: exit code after $key at the notice"
    e2e_wait_for "Quillmark: the terminal is smaller than 80x25; ended."
    modes=$(e2e_stty_after)
    echo "$modes" | grep -qw icanon && echo "$modes" | grep -qw echo ||
        e2e_fail "${columns}x$rows: terminal not in its normal mode after $key: $modes"
    e2e_expect_eq "$(e2e_tmux display -p -t e2e '#{alternate_on} #{cursor_flag}')" "0 1" \
        "${columns}x$rows: alternate screen and cursor after $key"
    e2e_tmux kill-server
done
echo "main menu ok"
