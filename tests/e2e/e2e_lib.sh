# End-to-end test helpers: a program in a detached 80x25 tmux session of its own.
# Source this file, then: e2e_start PROGRAM [ARGS...]; e2e_send KEYS...; e2e_wait_for TEXT;
# e2e_screen; e2e_row N; e2e_wait_exit. Everything is cleaned up when the script exits.

set -u

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/qm-e2e.XXXXXX")
E2E_SOCKET="qm-e2e-$$-${RANDOM}"
E2E_TIMEOUT=${E2E_TIMEOUT:-10}

e2e_tmux() { tmux -L "$E2E_SOCKET" -f "$E2E_TMP/tmux.conf" "$@"; }

e2e_cleanup() {
    tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ -f "$E2E_TMP/started" ]; then
        echo "---- screen ----" >&2
        e2e_screen >&2
        echo "----------------" >&2
    fi
    exit 1
}

# Runs the program in an 80x25 pane with the current environment. The pane stays as it is after
# the program ends, so its last words can be read; its exit code and `stty -a` are kept.
e2e_start() {
    cat > "$E2E_TMP/tmux.conf" <<CONF
set -g status off
set -g default-terminal "${E2E_TERM:-tmux-256color}"
set -g history-limit 1000
CONF
    rm -f "$E2E_TMP/exit-code" "$E2E_TMP/stty-after"
    # The pane's own TERM and TMUX stay; a stale LINES or COLUMNS would override the pane size.
    export -p | grep -v -E '^declare -x (TERM|TMUX|TMUX_PANE|LINES|COLUMNS)=' > "$E2E_TMP/environment"
    {
        echo ". '$E2E_TMP/environment'"
        echo "unset LINES COLUMNS"
        printf '%q ' "$@"
        echo
        echo "echo \$? > '$E2E_TMP/exit-code.part'"
        echo "stty -a > '$E2E_TMP/stty-after' 2>&1"
        echo "mv '$E2E_TMP/exit-code.part' '$E2E_TMP/exit-code'"
        # The pane stays as the program left it (tmux would scroll a dead pane for its notice).
        echo "exec sleep 86400"
    } > "$E2E_TMP/run.sh"
    e2e_tmux new-session -d -x 80 -y 25 -s e2e "bash '$E2E_TMP/run.sh'" || e2e_fail "tmux did not start"
    touch "$E2E_TMP/started"
}

# tmux send-keys arguments: key names (Right, Enter, Escape, C-c) or literal text.
e2e_send() { e2e_tmux send-keys -t e2e "$@"; }
# Literal text, every character a key.
e2e_type() { e2e_tmux send-keys -t e2e -l "$1"; }

e2e_screen() { e2e_tmux capture-pane -p -t e2e; }
# Row N (1-based) of the screen.
e2e_row() { e2e_screen | sed -n "${1}p"; }

# Waits until TEXT appears on the screen (or on row ROW); fails with the screen otherwise.
e2e_wait_for() {
    local text=$1 row=${2:-} deadline=$((SECONDS + E2E_TIMEOUT))
    while [ "$SECONDS" -le "$deadline" ]; do
        if [ -n "$row" ]; then
            e2e_row "$row" | grep -qF -- "$text" && return 0
        else
            e2e_screen | grep -qF -- "$text" && return 0
        fi
        sleep 0.05
    done
    e2e_fail "no \"$text\" on the screen${row:+ (row $row)} within ${E2E_TIMEOUT}s"
}

# Waits for the program to end and prints its exit code.
e2e_wait_exit() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while [ ! -f "$E2E_TMP/exit-code" ]; do
        [ "$SECONDS" -le "$deadline" ] || e2e_fail "the program did not end within ${E2E_TIMEOUT}s"
        sleep 0.05
    done
    cat "$E2E_TMP/exit-code"
}

# `stty -a` of the pane's terminal after the program ended.
e2e_stty_after() { cat "$E2E_TMP/stty-after"; }

e2e_expect_eq() {
    [ "$1" = "$2" ] || e2e_fail "${3:-value}: expected \"$2\", got \"$1\""
}

# The first column of each row of an SQL query on a database, as another SQLite client reads it.
e2e_sqlite() {
    python3 -c 'import sqlite3, sys; print(*[r[0] for r in sqlite3.connect(sys.argv[1]).execute(sys.argv[2])], sep="\n")' "$@"
}
