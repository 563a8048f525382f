# A print server of the test's own: cupsd with its own configuration, spool, logs and port, and
# raw queues whose device is socket://127.0.0.1:PORT, where a small listener stands in for a
# network printer and keeps the bytes of every job it receives.
#
# Source this file (with or without e2e_lib.sh), then:
#   cups_start                 starts cupsd and the listener; sets CUPS_PORT, CUPS_HOST
#                              (127.0.0.1:PORT, for lp -h or CUPS_SERVER) and CUPS_PRINTER_PORT;
#                              returns 77 with a message when cupsd cannot run here
#   cups_add_queue NAME        a raw queue printing to the listener
#   cups_wait_jobs N [SECONDS] waits until the listener has received N jobs (default 20 s)
#   cups_job N                 the path of the bytes of job N (1 for the first)
#   cups_job_count             jobs received so far
#   cups_stop                  stops cupsd and the listener; runs by itself however the script
#                              ends (exit, a failure, INT, TERM, HUP, or the script killed)
# Works as root and as another user; every file lives under one temporary directory.

CUPS_TMP=$(mktemp -d "${TMPDIR:-/tmp}/qm-cups.XXXXXX")
# Under root the backends run as the lp user, who must reach the spool.
chmod 755 "$CUPS_TMP"
CUPS_PORT=
CUPS_HOST=
CUPS_PRINTER_PORT=
cups_daemon_pid=
cups_listener_pid=
cups_watchdog_pid=

cups_fail() {
    if declare -F e2e_fail > /dev/null; then e2e_fail "$@"; fi
    echo "FAIL: $*" >&2
    exit 1
}

cups_log_tail() {
    [ -f "$CUPS_TMP/log/error_log" ] && tail -n 30 "$CUPS_TMP/log/error_log" >&2
}

cups_stop() {
    local pid
    for pid in $cups_daemon_pid $cups_listener_pid $cups_watchdog_pid; do
        kill "$pid" 2> /dev/null
    done
    for pid in $cups_daemon_pid $cups_listener_pid $cups_watchdog_pid; do
        wait "$pid" 2> /dev/null
    done
    cups_daemon_pid= cups_listener_pid= cups_watchdog_pid=
    rm -rf "$CUPS_TMP"
}

# Runs cups_stop before whatever the script's exit trap already does; signals end the script
# through its exit trap.
cups_previous_exit_trap=$(trap -p EXIT | sed -e "s/^trap -- '//" -e "s/' EXIT\$//" -e "s/'\\\\''/'/g")
trap 'cups_stop; eval "$cups_previous_exit_trap"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

cups_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The network printer: every connection is one job, kept as jobs/N.prn once it has ended.
cups_write_listener() {
    cat > "$CUPS_TMP/listener.py" <<'PY'
import os, socket, sys
port, directory = int(sys.argv[1]), sys.argv[2]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(8)
open(os.path.join(directory, "listening"), "w").close()
count = 0
while True:
    connection, _ = server.accept()
    data = bytearray()
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            break
        data += chunk
    connection.close()
    count += 1
    part = os.path.join(directory, f"{count}.part")
    with open(part, "wb") as f:
        f.write(data)
    os.rename(part, os.path.join(directory, f"{count}.prn"))
PY
}

cups_write_configuration() {
    cat > "$CUPS_TMP/etc/cups-files.conf" <<CONF
ServerRoot $CUPS_TMP/etc
RequestRoot $CUPS_TMP/spool
TempDir $CUPS_TMP/tmp
CacheDir $CUPS_TMP/cache
StateDir $CUPS_TMP/state
AccessLog $CUPS_TMP/log/access_log
ErrorLog $CUPS_TMP/log/error_log
PageLog $CUPS_TMP/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
FileDevice No
CONF
    # Only the test talks to this server: no browsing, no web pages, no authentication.
    cat > "$CUPS_TMP/etc/cupsd.conf" <<CONF
Listen 127.0.0.1:$CUPS_PORT
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
MaxJobs 0
PreserveJobFiles No
PreserveJobHistory No
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
}

cups_start() {
    local cupsd deadline
    cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
    if [ ! -x "$cupsd" ] || ! command -v lp > /dev/null || ! command -v lpadmin > /dev/null ||
        [ ! -x /usr/lib/cups/backend/socket ]; then
        echo "SKIP: cupsd, lp, lpadmin or the socket backend is not installed (scripts/install-deps.sh)" >&2
        return 77
    fi
    mkdir -p "$CUPS_TMP/etc" "$CUPS_TMP/spool" "$CUPS_TMP/tmp" "$CUPS_TMP/cache" \
        "$CUPS_TMP/state" "$CUPS_TMP/log" "$CUPS_TMP/jobs"
    CUPS_PORT=$(cups_free_port) && CUPS_PRINTER_PORT=$(cups_free_port) ||
        cups_fail "no free port for cupsd"
    CUPS_HOST=127.0.0.1:$CUPS_PORT
    cups_write_configuration
    cups_write_listener

    python3 "$CUPS_TMP/listener.py" "$CUPS_PRINTER_PORT" "$CUPS_TMP/jobs" &
    cups_listener_pid=$!
    "$cupsd" -f -c "$CUPS_TMP/etc/cupsd.conf" -s "$CUPS_TMP/etc/cups-files.conf" \
        > "$CUPS_TMP/log/cupsd.out" 2>&1 &
    cups_daemon_pid=$!
    # Should this script be killed outright, its exit trap cannot run: the watchdog then stops
    # the server and the listener.
    (
        trap - EXIT HUP INT TERM
        while kill -0 $$ 2> /dev/null; do sleep 1; done
        kill "$cups_daemon_pid" "$cups_listener_pid" 2> /dev/null
        sleep 1
        rm -rf "$CUPS_TMP"
    ) > /dev/null 2>&1 &
    cups_watchdog_pid=$!

    deadline=$((SECONDS + 15))
    until [ -f "$CUPS_TMP/jobs/listening" ] && lpstat -h "$CUPS_HOST" -r > /dev/null 2>&1; do
        if ! kill -0 "$cups_daemon_pid" 2> /dev/null || [ "$SECONDS" -gt "$deadline" ]; then
            cat "$CUPS_TMP/log/cupsd.out" >&2
            cups_log_tail
            cups_fail "cupsd did not start on port $CUPS_PORT"
        fi
        sleep 0.1
    done
    rm -f "$CUPS_TMP/jobs/listening"
}

cups_add_queue() {
    lpadmin -h "$CUPS_HOST" -p "$1" -v "socket://127.0.0.1:$CUPS_PRINTER_PORT" -E \
        > "$CUPS_TMP/log/lpadmin.out" 2>&1 ||
        { cat "$CUPS_TMP/log/lpadmin.out" >&2; cups_log_tail; cups_fail "lpadmin could not add $1"; }
}

cups_job_count() {
    local count=0
    while [ -f "$CUPS_TMP/jobs/$((count + 1)).prn" ]; do count=$((count + 1)); done
    echo "$count"
}

cups_job() { echo "$CUPS_TMP/jobs/$1.prn"; }

cups_wait_jobs() {
    local want=$1 deadline=$((SECONDS + ${2:-20}))
    while [ "$(cups_job_count)" -lt "$want" ]; do
        if [ "$SECONDS" -gt "$deadline" ]; then
            lpstat -h "$CUPS_HOST" -W all -o >&2 2> /dev/null
            cups_log_tail
            cups_fail "the printer received $(cups_job_count) jobs, not $want, within ${2:-20}s"
        fi
        sleep 0.1
    done
}
