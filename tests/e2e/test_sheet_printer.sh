#!/bin/bash
# Label sheets on a laser printer: the interactive program prints through quillmark-render with
# --continue into lp, to a raw queue of a cupsd of the test's own, with a state folder of the
# test's own. Two Prints of a 3-label set are two PDF jobs; the first has its labels at positions
# 1-3 of the sheet, the second at 4-6, read from the PDFs' text positions (pdftotext -bbox).
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/cups_lib.sh"
program=$1
render=$2

cups_start || exit $?
cups_add_queue laser

export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4/" QM4_A="$E2E_TMP/disk.img" XDG_STATE_HOME="$E2E_TMP/state"
mkdir -p "$QM4" "$E2E_TMP/files"
mkfs.fat -C -F 12 -n "SHEETS" "$QM4_A" 1440 > /dev/null || e2e_fail "mkfs.fat"
# 50 files and the volume label in format 1 on size 3 (one per line, 22 lines a label): three
# labels.
for i in $(seq 1 50); do
    head -c $((i * 97)) /dev/zero > "$E2E_TMP/files/NOTE$i.TXT"
done
mcopy -m -i "$QM4_A" "$E2E_TMP/files"/*.TXT ::/ || e2e_fail "mcopy"
printf '%s\r\n' 4.0 N A 1 3 1 014 020 015027108001 018 027069 027070 027083001 027084 \
    027051018 027064 > "$QM4/QUILLMRK.CFG"

# The avery-5196 positions (across, then down) of the volume name in each label's heading (in
# double width at full height, unlike the volume label's entry in the file list), page by page.
positions() {
    pdftotext -bbox "$1" - | python3 -c '
import re, sys
pages = []
word = re.compile(r"<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" "
                  r"yMax=\"([0-9.]+)\">SHEETS</word>")
for line in sys.stdin:
    if "<page " in line:
        pages.append([])
    m = word.search(line)
    if m and float(m.group(3)) - float(m.group(2)) > 8:
        x, y = float(m.group(1)) / 72, float(m.group(2)) / 72
        pages[-1].append(int((y - 0.5) // 3) * 3 + int((x - 0.125) // 2.75) + 1)
print(";".join(" ".join(map(str, p)) for p in pages))'
}

expect_job() {  # job number, positions
    cups_wait_jobs "$1"
    local job
    job=$(cups_job "$1")
    [ "$(head -c 5 "$job")" = "%PDF-" ] || e2e_fail "job $1 is no PDF: $(head -c 40 "$job" | od -c | head -2)"
    e2e_expect_eq "$(positions "$job")" "$2" "label positions of job $1"
}

export QM4_LPT1="|$render --sheet avery-5196 --continue - | lp -h $CUPS_HOST -d laser -o raw"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Selected: 51"  # the files and the volume label
e2e_wait_for "# Labels: 3"
e2e_send p
expect_job 1 "1 2 3"
e2e_wait_for "Read disk in drive A" 3
e2e_send p
expect_job 2 "4 5 6"
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after Quit"
e2e_expect_eq "$(sed -n 's/^next //p' "$XDG_STATE_HOME/quillmark/avery-5196.state")" 7 \
    "next position kept"
sleep 1
e2e_expect_eq "$(cups_job_count)" 2 "jobs after Quit"
echo PASS
