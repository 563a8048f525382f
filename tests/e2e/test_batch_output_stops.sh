#!/bin/bash
# Batch output that goes away or stops taking bytes ends the printing, not the run: a pipe closed
# by its reader (| head -c 100) is said once ("the output closed"), a named pipe whose reader
# stops reading gets printer error 24 after the printer's time-out; either way every disk is
# read, the whole --catalog written, and the status is 1. The labels of four disks in nine copies
# are far more than a pipe holds.
. "$(dirname "$0")/e2e_lib.sh"
program=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
export QM4="$E2E_TMP/qm4"
mkdir -p "$QM4" "$E2E_TMP/files"
cd "$E2E_TMP" || exit 1
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
for i in $(seq 1 120); do echo "$i" > "files/FILE$i.TXT"; done
for n in 1 2 3 4; do
    mkfs.fat -C -n "SHELF$n" "disk$n.img" 1440 > /dev/null
    mcopy -i "disk$n.img" files/* ::/
done
"$program" --batch --no-print --catalog all.csv disk?.img || e2e_fail "the catalog of the disks"

# A named pipe whose reader reads the first bytes, then keeps it open and reads no more. The run
# waits out the printer's time-out meanwhile, while the closed pipe is tried.
mkfifo labels.fifo
python3 - labels.fifo <<'PY' &
import os, select, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
open("reading", "w").close()
got = b""
while len(got) < 100:
    select.select([fd], [], [], 1)
    try:
        got += os.read(fd, 100 - len(got))
    except BlockingIOError:
        pass
open("stalled", "w").close()
while not os.path.exists("release"):
    time.sleep(0.05)
PY
reader=$!
for _ in $(seq 200); do [ -e reading ] && break; sleep 0.05; done
[ -e reading ] || e2e_fail "the reader of the named pipe did not start"
"$program" --batch --copies 9 --output labels.fifo --catalog stalled.csv disk?.img \
    2> stalled.err &
stalled_run=$!

"$program" --batch --copies 9 --catalog closed.csv --output /dev/stdout disk?.img 2> closed.err \
    | head -c 100 > head.out
e2e_expect_eq "${PIPESTATUS[0]}" 1 "exit status when the pipe closed"
e2e_expect_eq "$(wc -c < head.out)" 100 "bytes the pipe's reader took"
expect_one_message() {  # file of the messages, the message after the disk's name
    e2e_expect_eq "$(wc -l < "$1")" 2 "messages: $(cat "$1")"
    tail -n 1 "$1" | grep -q '^quillmark: 4 disks read, .* written$' || e2e_fail "the closing line: $(cat "$1")"
    grep -qxF "quillmark: printing the labels of $(grep -o 'disk[1-4]\.img' "$1") to $2" "$1" \
        || e2e_fail "the message: $(cat "$1")"
}
expect_one_message closed.err "/dev/stdout failed: the output closed; nothing more is printed"
cmp all.csv closed.csv || e2e_fail "the catalog written after the pipe closed differs"

wait "$stalled_run"
e2e_expect_eq "$?" 1 "exit status when the named pipe stopped taking bytes"
[ -e stalled ] || e2e_fail "the reader never had its first bytes"
touch release
wait "$reader"
expect_one_message stalled.err \
    "labels.fifo failed: device timeout (printer) (error 24); nothing more is printed"
cmp all.csv stalled.csv || e2e_fail "the catalog written after the named pipe stalled differs"
echo PASS
