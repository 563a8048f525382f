#!/bin/bash
# Batch comments are the text the Comments editor would hold: a file with é, ½ and ░ prints the
# same bytes as the interactive program after the same comments were typed. A character code
# page 437 lacks (€) is refused with its line and status 2; so, at once, is a named pipe. A
# printer code with a group above 255 is reported and the run goes on.
. "$(dirname "$0")/e2e_lib.sh"
program=$1

export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4/" QM4_A="$E2E_TMP/disk.img"
mkdir -p "$QM4" "$E2E_TMP/files"
mkfs.fat -C -F 12 -n "NOTES" "$QM4_A" 1440 > /dev/null || e2e_fail "mkfs.fat"
for name in MENU.TXT CAFE.DOC; do
    printf 'text\r\n' > "$E2E_TMP/files/$name"
    mcopy -m -i "$QM4_A" "$E2E_TMP/files/$name" ::/ || e2e_fail "mcopy"
done
printf '%s\r\n' 4.0 N A 1 1 1 014 020 015027108001 018 027069 027070 027083001 027084 \
    027051018 027064 > "$QM4/QUILLMRK.CFG"

printf 'Café ½ ░\n^Centred é\n' > "$E2E_TMP/comments.txt"
"$program" --batch --comments "$E2E_TMP/comments.txt" --output "$E2E_TMP/batch.prn" "$QM4_A" \
    2> "$E2E_TMP/batch.err" || e2e_fail "batch labels: $(cat "$E2E_TMP/batch.err")"

export QM4_LPT1="$E2E_TMP/interactive.prn"
e2e_start "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "Selected: 3"
e2e_send c
e2e_wait_for "Comment # 1:"
e2e_type "Café ½ ░"
e2e_send Enter
e2e_type "^Centred é"
e2e_send Enter Enter Enter Enter
e2e_wait_for "Comment # 1: Café ½ ░" 18
e2e_send p
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after Quit"
if ! cmp -s "$E2E_TMP/batch.prn" "$E2E_TMP/interactive.prn"; then
    diff <(od -c "$E2E_TMP/batch.prn") <(od -c "$E2E_TMP/interactive.prn") | head -20 >&2
    e2e_fail "the batch labels differ from the interactive Print of the same typed comments"
fi
grep -q "Caf$(printf '\202') $(printf '\253') $(printf '\260')" "$E2E_TMP/batch.prn" ||
    e2e_fail "é ½ ░ are not code page 437 bytes in the labels"

printf 'fine\nprice 5 €\n' > "$E2E_TMP/euro.txt"
status=0
"$program" --batch --comments "$E2E_TMP/euro.txt" --output "$E2E_TMP/euro.prn" "$QM4_A" \
    2> "$E2E_TMP/euro.err" || status=$?
e2e_expect_eq "$status" 2 "exit status for a character code page 437 lacks"
grep -qF "euro.txt, line 2: \"€\" (U+20AC) has no code page 437 character" "$E2E_TMP/euro.err" ||
    e2e_fail "message for €: $(cat "$E2E_TMP/euro.err")"
[ ! -e "$E2E_TMP/euro.prn" ] || e2e_fail "labels were printed with a refused comments file"

mkfifo "$E2E_TMP/comments.fifo"
status=0
timeout 10 "$program" --batch --comments "$E2E_TMP/comments.fifo" --no-print \
    --catalog "$E2E_TMP/c.csv" "$QM4_A" 2> "$E2E_TMP/fifo.err" || status=$?
e2e_expect_eq "$status" 2 "exit status for a named pipe as the comments file"
grep -qF "comments.fifo is not a regular file" "$E2E_TMP/fifo.err" ||
    e2e_fail "message for a named pipe: $(cat "$E2E_TMP/fifo.err")"

mkdir -p "$E2E_TMP/bad"
printf '%s\r\n' 4.0 N A 1 1 1 014 020 015027108001 018 999069 027070 027083001 027084 \
    027051018 027064 > "$E2E_TMP/bad/QUILLMRK.CFG"
QM4="$E2E_TMP/bad/" "$program" --batch --output "$E2E_TMP/bad.prn" "$QM4_A" 2> "$E2E_TMP/bad.err" ||
    e2e_fail "a code group above 255 ended the run: $(cat "$E2E_TMP/bad.err")"
grep -qF "QUILLMRK.CFG: printer code BOLD has the group 999, which is no byte (000 to 255); the code sends nothing" \
    "$E2E_TMP/bad.err" || e2e_fail "message for a group above 255: $(cat "$E2E_TMP/bad.err")"
echo PASS
