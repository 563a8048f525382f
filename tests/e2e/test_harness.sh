# The harness itself: start, type, wait for text, exit code, terminal state after the end.
. "$(dirname "$0")/e2e_lib.sh"

e2e_start bash -c 'stty size; echo ready; read -r line; echo "got $line"; exit 3'
e2e_wait_for "ready"
e2e_expect_eq "$(e2e_row 1)" "25 80" "pane size"
e2e_type "hello world"
e2e_send Enter
e2e_wait_for "got hello world" 4
e2e_expect_eq "$(e2e_wait_exit)" "3" "exit code"
e2e_stty_after | grep -qw icanon || e2e_fail "stty after the end: $(e2e_stty_after)"
echo "harness ok"
