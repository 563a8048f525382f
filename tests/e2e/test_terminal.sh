# The terminal layer in tmux: glyphs, keys, a too-small terminal, the farewell, signals.
# Usage: test_terminal.sh PATH/TO/terminal_probe
. "$(dirname "$0")/e2e_lib.sh"
probe=$1

probe_pid() { ps -o pid= --ppid "$(e2e_tmux display -p -t e2e '#{pane_pid}')" | tr -d ' '; }

terminal_is_normal() {
    local modes
    modes=$(e2e_stty_after)
    echo "$modes" | grep -qw icanon && echo "$modes" | grep -qw echo ||
        e2e_fail "terminal not in its normal mode after the end: $modes"
}

# Glyphs: control codes as their CP437 pictures, the upper half as Unicode.
e2e_start "$probe"
e2e_wait_for "Probe" 1
e2e_expect_eq "$(e2e_row 1)" "╔══ Probe ══╗" "row 1"
e2e_expect_eq "$(e2e_row 3)" "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂" "row 3"
e2e_expect_eq "$(e2e_row 4)" "é£░▒▓█ß■" "row 4"
e2e_expect_eq "$(e2e_row 25 | sed 's/ *$//')" "$(printf '%70s' '')bottom end" "row 25"

# Keys as tmux sends them, in the program's form.
e2e_send Left Right Up Down Home End PPage NPage IC DC
e2e_wait_for "[0,75][0,77][0,72][0,80][0,71][0,79][0,73][0,81][0,82][0,83]" 10
e2e_send C-Left C-Right F1 F10 Enter BSpace Tab C-d C-t
e2e_wait_for "[0,115][0,116][0,59][0,68][13][8][9][4][20]" 10
e2e_send Escape
e2e_wait_for "[20][27]" 10
e2e_type "é£€"
e2e_send C-Left
e2e_wait_for "[27][130][156][0,0][0,115]" 10

# Too small: a notice until the terminal is big enough again, then the screen as it was.
e2e_tmux resize-window -t e2e -x 70 -y 20
e2e_wait_for "Quillmark needs an 80x25 terminal; this one is 70x20" 1
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_for "╔══ Probe ══╗" 1
e2e_wait_for "[0,115]" 10

# q: the final text stays on the normal screen, the exit code is 0, the terminal is normal.
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" "0" "exit code after q"
e2e_wait_for "Probe finished."
terminal_is_normal
e2e_tmux kill-server

# SIGTERM: restored, the final text written, then ended by the signal (128 + 15).
e2e_start "$probe"
e2e_wait_for "Probe" 1
e2e_send t
e2e_wait_for "[116]" 10
kill -TERM "$(probe_pid)"
e2e_expect_eq "$(e2e_wait_exit)" "143" "exit code after SIGTERM"
e2e_wait_for "Probe finished."
terminal_is_normal
e2e_tmux kill-server

# Every signal that ends the program gives the terminal back first: normal mode, the normal
# screen, the cursor shown; then the signal's own end (128 + its number).
for signal in QUIT USR1 USR2 ALRM XCPU VTALRM PROF HUP RTMIN; do
    e2e_start "$probe"
    e2e_wait_for "Probe" 1
    e2e_send x
    e2e_wait_for "[120]" 10
    [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 1 ] || e2e_fail "$signal: the probe is not on the alternate screen"
    kill -"$signal" "$(probe_pid)"
    e2e_expect_eq "$(e2e_wait_exit)" "$((128 + $(kill -l "$signal")))" "exit code after SIG$signal"
    terminal_is_normal
    e2e_expect_eq "$(e2e_tmux display -p -t e2e '#{alternate_on} #{cursor_flag}')" "0 1" \
        "alternate screen and cursor after SIG$signal"
    e2e_tmux kill-server
done

# Not a terminal: a one-line message and a failure exit, no crash.
message=$("$probe" < /dev/null 2>&1 > /dev/null)
status=$?
e2e_expect_eq "$status" "2" "exit code without a terminal"
e2e_expect_eq "$message" "terminal_probe: Quillmark must run in a terminal (standard input or output is redirected)" "message"
echo "terminal ok"
