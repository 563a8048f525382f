#!/bin/bash
# A real print queue: a cupsd of the test's own with a raw queue whose device is a listener
# standing in for a network printer, and the interactive program printing to it through lp.
# After Read and Print the printer has the job, byte for byte the label set and the clean-up,
# before Quit; a second Print is a second job; Quit sends nothing more. A queue that does not
# exist, and one that rejects jobs: the printer-error window shows lp's own last words, batch mode
# all of them.
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/cups_lib.sh"
program=$1

cups_start || exit $?
cups_add_queue dotmatrix

export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4/" QM4_A="$E2E_TMP/disk.img"
mkdir -p "$QM4" "$E2E_TMP/files"
mkfs.fat -C -F 12 -n "QUEUE TEST" "$QM4_A" 1440 > /dev/null || e2e_fail "mkfs.fat"
for i in $(seq 1 20); do
    head -c $((i * 311)) /dev/zero > "$E2E_TMP/files/REPORT$i.TXT"
    mcopy -m -i "$QM4_A" "$E2E_TMP/files/REPORT$i.TXT" ::/ || e2e_fail "mcopy"
done
printf '%s\r\n' 4.0 N A 1 1 1 014 020 015027108001 018 027069 027070 027083001 027084 \
    027051018 027064 > "$QM4/QUILLMRK.CFG"

# What Print sends for this disk, as batch labels write it (the same code): one set, then the
# clean-up.
"$program" --batch --output "$E2E_TMP/expected.prn" "$QM4_A" 2> "$E2E_TMP/batch.err" ||
    e2e_fail "batch labels: $(cat "$E2E_TMP/batch.err")"

expect_job() {
    cups_wait_jobs "$1"
    cmp -s "$E2E_TMP/expected.prn" "$(cups_job "$1")" || {
        diff <(od -c "$E2E_TMP/expected.prn") <(od -c "$(cups_job "$1")") | head -20 >&2
        e2e_fail "job $1 differs from the label set and the clean-up"
    }
}

export QM4_LPT1="|lp -h $CUPS_HOST -d dotmatrix -o raw"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Selected: 21"
e2e_send p
expect_job 1
e2e_wait_for "Read disk in drive A" 3
e2e_send p
expect_job 2
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after Quit"
sleep 1
e2e_expect_eq "$(cups_job_count)" 2 "jobs after Quit"
e2e_tmux kill-server

# lp's reason, on the row under the window's message.
expect_refusal() {  # queue, lp's words
    export QM4_LPT1="|lp -h $CUPS_HOST -d $1 -o raw"
    e2e_start "$program"
    e2e_wait_for "Read disk in drive A" 3
    e2e_send r
    e2e_wait_for "Selected: 21"
    e2e_send p
    e2e_wait_for "Printer error 25 (device fault): printing stopped." 12
    e2e_expect_eq "$(e2e_row 13 | python3 -c 'import sys; print(sys.stdin.read()[5:74].strip())')" \
        "$2" "$1: the window's row 13"
    e2e_send x
    e2e_wait_for "Read disk in drive A" 3
    e2e_send q
    e2e_expect_eq "$(e2e_wait_exit)" 0 "$1: exit code after Quit"
    e2e_tmux kill-server
    status=0
    "$program" --batch "$QM4_A" 2> "$E2E_TMP/refused.err" || status=$?
    e2e_expect_eq "$status" 1 "$1: batch exit status"
    # How much of its input lp had read when it gave up varies; its words do not. The run's
    # closing line comes after them.
    grep -q '^quillmark: 1 disk read, 0 labels printed, ' "$E2E_TMP/refused.err" \
        || e2e_fail "$1: batch's closing line: $(cat "$E2E_TMP/refused.err")"
    grep -v '^quillmark: 1 disk read, ' "$E2E_TMP/refused.err" > "$E2E_TMP/refused.msg"
    head=$(tail -n 2 "$E2E_TMP/refused.msg" | head -n 1)
    case $head in
    "quillmark: the print job on the printer on port 1 failed: device fault (printer) (error 25) ("*"); the print command said:") ;;
    *) e2e_fail "$1: batch's message: $head" ;;
    esac
    e2e_expect_eq "$(tail -n 1 "$E2E_TMP/refused.msg")" "  $2" "$1: lp's words in batch's message"
}
expect_refusal NOSUCH "lp: Error - The printer or class does not exist."
cupsreject -h "$CUPS_HOST" dotmatrix || e2e_fail "cupsreject"
expect_refusal dotmatrix "lp: Destination \"dotmatrix\" is not accepting jobs."
e2e_expect_eq "$(cups_job_count)" 2 "jobs after the refusals"
echo PASS
