#!/bin/bash
# A real block device: a loop device holding an mtools image is read as drive A (the catalog of
# the raw image, from the boot sector, one FAT and the root directory read once); then
# `--batch --each` labels a stack: the loop device is detached and attached with a second image,
# which is noticed without a key, the second image attached again asks before labelling it twice,
# and q ends the stack. The labels of the stack are the bytes a batch run over both images prints.
# Last, a user who may not read the device is told so, with the group to join, in batch mode and
# in a window that abandons the Read, the session going on. Needs root for losetup; skipped (77) where it cannot run.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "loop devices need root"
command -v losetup > /dev/null || skip "losetup is not installed"
# Loop devices are the machine's: while this test has detached its device to change the
# "diskette", another run could take the free number and its reads would count here. One run at
# a time on a machine.
exec 8> /tmp/quillmark-loop-device.lock
flock 8
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4"
mkdir -p "$QM4" "$E2E_TMP/files"
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"

make_disk() {  # image, kilobytes, label, files
    mkfs.fat -C -n "$3" "$1" "$2" > /dev/null
    for i in $(seq 1 "$4"); do
        head -c $((i * 999)) /dev/urandom > "$E2E_TMP/files/$3$i.DAT"
        mcopy -i "$1" "$E2E_TMP/files/$3$i.DAT" ::/
    done
    mattrib -i "$1" +h "::/${3}1.DAT"
    mmd -i "$1" ::/SUB
}
first="$E2E_TMP/first.img"
second="$E2E_TMP/second.img"
make_disk "$first" 1440 STACK1 4
make_disk "$second" 720 STACK2 2

loop=$(losetup -f --show "$first" 2> "$E2E_TMP/losetup.err") \
    || skip "no loop device can be made here: $(cat "$E2E_TMP/losetup.err")"
detach() { [ -n "$loop" ] && losetup -d "$loop" 2> /dev/null; }
trap 'detach; e2e_cleanup' EXIT
name=$(basename "$loop")
sectors_read() { awk '{print $3}' "/sys/block/$name/stat"; }

catalog_of() { python3 -c '
import json, sys
disks = json.load(open(sys.argv[1]))
for d in disks: d.pop("source")
print(json.dumps(disks, sort_keys=True))' "$1"; }

# Drive A as the loop device reads as the image does, taking 24 sectors: the boot sector, the
# 9 sectors of one FAT and the 14 of the root directory.
"$program" --batch --no-print --catalog "$E2E_TMP/image.json" "$first" || e2e_fail "batch of the image"
blockdev --flushbufs "$loop"
before=$(sectors_read)
"$program" --batch --no-print --catalog "$E2E_TMP/device.json" "$loop" \
    || e2e_fail "batch of the loop device failed"
e2e_expect_eq "$(catalog_of "$E2E_TMP/device.json")" "$(catalog_of "$E2E_TMP/image.json")" \
    "catalog of the loop device"
e2e_expect_eq "$(( $(sectors_read) - before ))" 24 "sectors read for one disk"

# The same two disks as a batch over the images: the bytes the stack must print.
"$program" --batch --output "$E2E_TMP/expected.prn" "$first" "$second" 2> "$E2E_TMP/expected.err" \
    || e2e_fail "batch of both"

# The stack: answers come through a pipe held open by the test.
mkfifo "$E2E_TMP/answers"
exec 3<> "$E2E_TMP/answers"
"$program" --batch --each "$loop" --output "$E2E_TMP/stack.prn" --catalog "$E2E_TMP/stack.json" \
    < "$E2E_TMP/answers" 2> "$E2E_TMP/stack.err" &
stack=$!
wait_for_err() {  # text, count
    for _ in $(seq 100); do
        [ "$(grep -cF -- "$1" "$E2E_TMP/stack.err")" -ge "$2" ] && return 0
        sleep 0.1
    done
    e2e_fail "no \"$1\" ($2) from the stack: $(cat "$E2E_TMP/stack.err")"
}
wait_for_err "Insert the next diskette and press Enter (q to finish)" 1
[ "$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$E2E_TMP/stack.json")" = 1 ] \
    || e2e_fail "the catalog is not written after the first disk"
# Taking the diskette out and putting the next one in is enough.
losetup -d "$loop"
sleep 1
losetup "$loop" "$second" || e2e_fail "the loop device cannot be attached again"
wait_for_err "disk 2: $loop" 1
wait_for_err "Insert the next diskette and press Enter (q to finish)" 2
# The same diskette again: asked, and not labelled on "n".
losetup -d "$loop"
sleep 1
losetup "$loop" "$second"
wait_for_err "looks like the last one (label STACK2, serial number" 1
echo n >&3
wait_for_err "Insert the next diskette and press Enter (q to finish)" 3
echo q >&3
wait "$stack"
e2e_expect_eq "$?" 0 "exit status of the stack"
exec 3>&-
e2e_expect_eq "$(python3 -c '
import json, sys
print(" ".join(d["volume"] for d in json.load(open(sys.argv[1]))))' "$E2E_TMP/stack.json")" \
    "STACK1 STACK2" "volumes in the catalog of the stack"
cmp "$E2E_TMP/expected.prn" "$E2E_TMP/stack.prn" \
    || e2e_fail "the stack's labels differ from a batch run's over the same disks"
# Its closing line: three diskettes read, the one refused skipped, the labels of the batch run.
labels=$(tail -n 1 "$E2E_TMP/expected.err" | sed -n 's/^quillmark: 2 disks read, \([0-9]*\) labels printed.*/\1/p')
[ -n "$labels" ] || e2e_fail "the batch run's closing line: $(cat "$E2E_TMP/expected.err")"
entries=$(python3 -c 'import json,sys; print(sum(len(d["entries"]) for d in json.load(open(sys.argv[1]))))' "$E2E_TMP/stack.json")
# (The answers come through a pipe, not echoed: the line follows the last question.)
e2e_expect_eq "$(tail -n 1 "$E2E_TMP/stack.err" | sed 's/.*quillmark: /quillmark: /')" \
    "quillmark: 3 disks read, $labels labels printed, 1 disk skipped, $entries catalog entries written" \
    "the stack's closing line"

# No permission to read the device: the words and the fix, not "disk not found".
chgrp disk "$loop" && chmod 0660 "$loop" || e2e_fail "cannot change the device's permissions"
command -v setpriv > /dev/null || skip "setpriv is not installed"
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
as_nobody true 2> /dev/null || skip "cannot drop privileges here"
chmod 0755 "$E2E_TMP" "$QM4" && chmod 0644 "$QM4/QUILLMRK.CFG"
mkdir -m 0777 "$E2E_TMP/nobody"
status=0
as_nobody "$program" --batch --no-print --catalog "$E2E_TMP/nobody/catalog.json" "$loop" \
    2> "$E2E_TMP/nobody.err" || status=$?
e2e_expect_eq "$status" 1 "exit status without permission"
[ "$(grep -c . "$E2E_TMP/nobody.err")" = 2 ] || e2e_fail "more than the permission: $(cat "$E2E_TMP/nobody.err")"
e2e_expect_eq "$(tail -n 1 "$E2E_TMP/nobody.err")" \
    "quillmark: 0 disks read, 0 labels printed, 1 disk skipped, 0 catalog entries written" \
    "the closing line without permission"
grep -qF "no permission to read $loop: the device belongs to the group disk; add yourself with \"sudo adduser nobody disk\"" \
    "$E2E_TMP/nobody.err" || e2e_fail "no permission message: $(cat "$E2E_TMP/nobody.err")"

# On the screen the Read is abandoned with the same words, and the session goes on.
export QM4_A="$loop"
e2e_start setpriv --reuid=nobody --regid=nogroup --clear-groups "$program"
e2e_wait_for "Read disk in drive A" 3
e2e_send r
e2e_wait_for "The Read is abandoned.  Any key to continue..."
# The window's lines of the reason, columns 5 to 76 of rows 11 to 13, joined.
reason=$(e2e_screen | sed -n '11,13p' | python3 -c '
import sys
print(" ".join(line.rstrip("\n")[4:76].strip() for line in sys.stdin))')
e2e_expect_eq "$reason" "Error 70: no permission to read $loop: the device belongs to the group disk; add yourself with \"sudo adduser nobody disk\" and log in again" \
    "the reason in the window"
e2e_send x
e2e_wait_for " Current Status " 10
e2e_wait_for "Read disk in drive A" 3
e2e_send q
e2e_expect_eq "$(e2e_wait_exit)" 0 "exit code after Quit"
echo "ok"
