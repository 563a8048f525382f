#!/bin/bash
# The print server of cups_lib.sh: two raw jobs sent with lp reach the listener byte for byte,
# one connection each, and cupsd and the listener are gone once the server is stopped.
. "$(dirname "$0")/cups_lib.sh"

cups_start || exit $?
cups_add_queue dotmatrix
printf 'first\r\n\033@\000\377' > "$CUPS_TMP/first.prn"
head -c 100000 /dev/urandom > "$CUPS_TMP/second.prn"
lp -h "$CUPS_HOST" -d dotmatrix -o raw "$CUPS_TMP/first.prn" > /dev/null || cups_fail "lp"
cups_wait_jobs 1
lp -h "$CUPS_HOST" -d dotmatrix -o raw < "$CUPS_TMP/second.prn" > /dev/null || cups_fail "lp from stdin"
cups_wait_jobs 2
cmp "$CUPS_TMP/first.prn" "$(cups_job 1)" || cups_fail "job 1 differs from what lp sent"
cmp "$CUPS_TMP/second.prn" "$(cups_job 2)" || cups_fail "job 2 differs from what lp sent"

daemon=$cups_daemon_pid listener=$cups_listener_pid
cups_stop
for pid in $daemon $listener; do
    ! kill -0 "$pid" 2> /dev/null || { echo "FAIL: process $pid still runs after cups_stop" >&2; exit 1; }
done
echo PASS
