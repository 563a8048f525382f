#!/bin/bash
# Read a diskette image made with mtools, type two disk comments, set two copies, print through
# QM4_LPT1 and quit: the printer gets the two label sets byte for byte, then the clean-up. Once
# with a file as the printer, once with a print command (a pipe).
. "$(dirname "$0")/e2e_lib.sh"
program=$1

export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4/" QM4_A="$E2E_TMP/disk.img"
mkdir -p "$QM4" "$E2E_TMP/files"

# The diskette: three files with their dates, a directory and a volume label.
mkfs.fat -C -F 12 -n "LABEL TEST" -i 19901221 "$QM4_A" 1440 > /dev/null || e2e_fail "mkfs.fat"
while read -r name size stamp; do
    head -c "$size" /dev/zero > "$E2E_TMP/files/$name"
    touch -d "$stamp" "$E2E_TMP/files/$name"
    mcopy -m -i "$QM4_A" "$E2E_TMP/files/$name" "::/$name" || e2e_fail "mcopy $name"
done <<'LIST'
README.TXT 7 1991-06-02T18:44:10
BUDGET90.WK1 24576 1990-12-21T11:59:58
AUTOEXEC.BAT 412 1989-03-14T09:12:40
LIST
mmd -i "$QM4_A" ::/PROJECTS || e2e_fail "mmd"
free=$(mdir -i "$QM4_A" ::/ | sed -n 's/ bytes free//p' | tr -d ' ')
[ -n "$free" ] || e2e_fail "no free space from mdir"

# Format 1 (Name/Size/Date), size 1, port 1, no volume prompt, the ESC/P codes of a 9-pin printer.
printf '%s\r\n' 4.0 N A 1 1 1 014 020 015027108001 018 027069 027070 027083001 027084 \
    027051018 027064 > "$QM4/QUILLMRK.CFG"

# One session: Read, comments, two copies, Print, Quit.
print_two_copies() {
    export QM4_LPT1=$1
    e2e_start "$program"
    e2e_wait_for " Quillmark v4.0 " 1
    e2e_send r
    e2e_wait_for "Selected: 5"
    e2e_send c
    e2e_wait_for "Comment # 1:"
    e2e_type "Backup of the label test disk"
    e2e_send Enter
    e2e_type "^Centred"
    e2e_send Enter Enter Enter Enter
    e2e_wait_for "Comment # 2:                        Centred" 19
    e2e_send s
    e2e_wait_for "Set label format style"
    e2e_send c
    e2e_wait_for "Number Copies"
    e2e_send 2
    e2e_wait_for "# Copies: 2"
    e2e_send Escape
    e2e_wait_for "Read disk in drive A" 3
    e2e_send p
    e2e_send q
    e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after Quit"
    e2e_wait_for "Thanks for using Quillmark!"
    e2e_tmux kill-server 2>/dev/null
    rm -f "$E2E_TMP/exit-code" "$E2E_TMP/started"
}

today=$(date +%m/%d/%Y)

# One label of 12 lines, written with the control bytes by name; a newline follows each <CR><LF>.
free_text=$(printf '%10s' "$(echo "$free" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta')")
comment1=$(printf '%-54s' "Backup of the label test disk")
comment2=$(printf '%-54s' "$(printf '%23s' '')Centred")
label="<ESC>3<DC2><ESC>S<SOH><SI><ESC>l<SOH><ESC>E${today}      ${free_text} Avail<CR><LF>
Files:   5       1,457,664 Total <ESC>T<SO>  LABEL TE.ST<DC4><CR><LF>
-----------------------------------------------------------<CR><LF>
<DC4><ESC>S<SOH><ESC>F<ESC>E* ${comment1}  *<ESC>F<CR><LF>
<ESC>E* ${comment2}  *<ESC>F<CR><LF>
AUTOEXEC.BAT    412  3-14-89   BUDGET90.WK1  24576 12-21-90   <CR><LF>
LABEL TE.ST   <LT>VOL>            PROJECTS      <LT>DIR>            <CR><LF>
README.TXT        7  6-02-91   <CR><LF>
<CR><LF>
<CR><LF>
<ESC>E    ---- Quillmark v4.0  Diskette Labels  (c) 2026 ----<ESC>F<CR><LF>
<CR><LF>
"
decode() {
    perl -0777 -pe 's/\n//g; my %b = (ESC => 27, SO => 14, SI => 15, DC2 => 18, DC4 => 20,
        SOH => 1, CR => 13, LF => 10, LT => 60); s/<([A-Z0-9]+)>/chr($b{$1})/ge'
}
printf '%s%s<DC2><ESC>T<ESC>@' "$label" "$label" | decode > "$E2E_TMP/expected.prn"

print_two_copies "$E2E_TMP/lpt1.prn"
print_two_copies "|cat > '$E2E_TMP/pipe.prn'"
for printed in "$E2E_TMP/lpt1.prn" "$E2E_TMP/pipe.prn"; do
    [ -f "$printed" ] || e2e_fail "nothing was printed to $printed"
    if ! cmp -s "$E2E_TMP/expected.prn" "$printed"; then
        diff <(od -c "$E2E_TMP/expected.prn") <(od -c "$printed") >&2
        e2e_fail "$printed differs from the two label sets and the clean-up"
    fi
done
echo PASS
