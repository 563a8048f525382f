#!/bin/bash
# A real print queue: a cupsd of the test's own with a raw queue whose device is a listener
# standing in for a network printer, and the interactive program printing to it through lp.
# After Read and Print the printer has the job, byte for byte the label set and the clean-up,
# before Quit; a second Print is a second job; Quit sends nothing more.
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
echo PASS
