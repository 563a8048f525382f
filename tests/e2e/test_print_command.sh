#!/bin/bash
# A print command that never ends (`|sleep 1000`, with a second process in its group): while
# Print waits for it the screen counts the seconds down; Esc stops it, so does its time-out, and
# so does the end of the program by a signal. No process of the command is left behind, in batch
# mode either, whichever signal ends the program.
. "$(dirname "$0")/e2e_lib.sh"
program=$1

export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4/" QM4_A="$E2E_TMP/disk.img"
mkdir -p "$QM4"
mkfs.fat -C -F 12 -n "STUCK" "$QM4_A" 1440 > /dev/null || e2e_fail "mkfs.fat"
printf 'x' > "$E2E_TMP/NOTES.TXT"
mcopy -m -i "$QM4_A" "$E2E_TMP/NOTES.TXT" ::/ || e2e_fail "mcopy"
printf '%s\r\n' 4.0 N A 1 1 1 014 020 015027108001 018 027069 027070 027083001 027084 \
    027051018 027064 > "$QM4/QUILLMRK.CFG"
pids="$E2E_TMP/pids"
export QM4_LPT1="|sleep 1000 & echo \$! >> '$pids'; echo \$\$ >> '$pids'; exec sleep 1000"
# A failed check leaves no command running either.
trap 'kill $(cat "$pids" 2> /dev/null) 2> /dev/null; e2e_cleanup' EXIT

# Waits until the command has written both its pids, and checks that they run.
command_started() {
    local deadline=$((SECONDS + 5))
    until [ -f "$pids" ] && [ "$(wc -l < "$pids")" -ge 2 ]; do
        [ "$SECONDS" -le "$deadline" ] || e2e_fail "the print command did not start"
        sleep 0.05
    done
    for pid in $(cat "$pids"); do kill -0 "$pid" 2> /dev/null || e2e_fail "process $pid is not running"; done
}

# No process of the command runs any more (a zombie its new parent has not reaped yet is gone).
command_gone() {
    local pid state deadline=$((SECONDS + 3))
    for pid in $(cat "$pids"); do
        while state=$(ps -o stat= -p "$pid" 2> /dev/null) && [ -n "$state" ] && [ "${state#Z}" = "$state" ]; do
            [ "$SECONDS" -le "$deadline" ] || e2e_fail "$1: process $pid of the print command still runs"
            sleep 0.05
        done
    done
    rm -f "$pids"
}

e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Selected: 2"

# Esc gives up at once.
e2e_send p
command_started
e2e_wait_for "Waiting for the print command:" 12
e2e_wait_for " s left  --  [Esc] stops it" 12
e2e_send Escape
e2e_wait_for "The print command was stopped before it ended." 12
command_gone "after Esc"
e2e_send x
e2e_wait_for "Read disk in drive A" 3

# The time-out: ten seconds after its input ended, the command is stopped and Print says so.
e2e_send p
command_started
e2e_wait_for " 9 s left" 12
E2E_TIMEOUT=15 e2e_wait_for "Printer error 24 (timeout): printing stopped." 12
command_gone "after the time-out"
e2e_send x
e2e_wait_for "Selected: 2" 12

# A signal ends the program while it waits: the command ends with it, the terminal is given back.
e2e_send p
command_started
e2e_wait_for "Waiting for the print command:" 12
program_pid=$(pgrep -P "$(e2e_tmux list-panes -t e2e -F '#{pane_pid}')" -x quillmark)
[ -n "$program_pid" ] || e2e_fail "no quillmark process in the pane"
kill -TERM "$program_pid"
e2e_expect_eq "$(e2e_wait_exit)" 143 "exit status after SIGTERM"
command_gone "after SIGTERM"
e2e_stty_after | grep -qw icanon || e2e_fail "terminal not restored: $(e2e_stty_after)"

# Batch mode: the whole run is one job, whose end waits for the command; a signal then ends the
# program and the command's group with it.
batch_killed_by() {  # signal
    "$program" --batch "$QM4_A" 2> "$E2E_TMP/batch.err" &
    local batch=$!
    command_started
    kill -"$1" "$batch"
    wait "$batch" 2> /dev/null
    e2e_expect_eq "$?" "$((128 + $(kill -l "$1")))" "batch exit status after SIG$1"
    command_gone "after SIG$1 in batch mode"
}
for signal in USR1 ALRM TERM RTMIN+3; do batch_killed_by "$signal"; done

# A signal ignored from the start (nohup) ends neither the program nor its command.
(trap '' HUP && exec "$program" --batch "$QM4_A" 2> "$E2E_TMP/batch.err") &
batch=$!
command_started
kill -HUP "$batch"
sleep 0.3
kill -0 "$batch" 2> /dev/null || e2e_fail "an ignored SIGHUP ended the batch"
command_started
kill -USR2 "$batch"
wait "$batch" 2> /dev/null
e2e_expect_eq "$?" "$((128 + $(kill -l USR2)))" "batch exit status after SIGUSR2"
command_gone "after SIGUSR2 in batch mode"
echo PASS
