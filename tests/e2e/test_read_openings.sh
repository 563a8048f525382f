#!/bin/bash
# With the collection catalog on, a Read opens the medium once and reads its boot sector, one
# FAT and the root directory once each, and nothing else of it: the interactive Read (R in tmux)
# and a batch run's disk, counted by strace on an image file (image), or by the sectors-read
# counter of a loop device holding the image, as root (device; 77 where it cannot run).
# Usage: test_read_openings.sh QUILLMARK image|device
. "$(dirname "$0")/e2e_lib.sh"
program=$1
mode=${2:-image}
skip() { echo "SKIPPED: $*"; exit 77; }
export MTOOLS_SKIP_CHECK=1
export QM4="$E2E_TMP/qm4" QM4_CATALOG="$E2E_TMP/disks.db"
mkdir -p "$QM4"
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
# A 1.44 MB diskette: the boot sector, two FATs of 9 sectors, a root directory of 14 at sector 19.
image="$E2E_TMP/disk.img"
mkfs.fat -C -n OPENINGS -i 1A2B3C4D "$image" 1440 > /dev/null
for i in 1 2 3 4 5 6; do
    head -c $((i * 4000)) /dev/urandom > "$E2E_TMP/FILE$i.DAT"
    mcopy -i "$image" "$E2E_TMP/FILE$i.DAT" ::/
done

# One interactive Read of drive A (the program run as "$@"), the program ended with Quit.
read_once() {
    e2e_start "$@"
    e2e_wait_for "Read disk in drive A" 3
    e2e_send r
    e2e_wait_for "# Files: 7"
    e2e_send q
    e2e_expect_eq "$(e2e_wait_exit)" 0 "exit status of the interactive run"
}

# The catalog kept the disk of each Read, with the serial number of its boot sector.
expect_recorded() {  # reads
    e2e_expect_eq "$(e2e_sqlite "$QM4_CATALOG" "SELECT printf('%X', volume_serial) || ' ' || times_read || ' ' || (SELECT count(*) FROM entry) FROM disk")" \
        "1A2B3C4D $1 7" "the disk in the catalog"
}

if [ "$mode" = device ]; then
    [ "$(id -u)" = 0 ] || skip "loop devices need root"
    command -v losetup > /dev/null || skip "losetup is not installed"
    exec 8> /tmp/quillmark-loop-device.lock  # one user of loop devices at a time
    flock 8
    loop=$(losetup -f --show "$image" 2> "$E2E_TMP/losetup.err") \
        || skip "no loop device can be made here: $(cat "$E2E_TMP/losetup.err")"
    trap 'losetup -d "$loop"; e2e_cleanup' EXIT
    sectors_read() { awk '{print $3}' "/sys/block/$(basename "$loop")/stat"; }
    export QM4_A="$loop"
    e2e_start "$program"
    e2e_wait_for "Read disk in drive A" 3
    blockdev --flushbufs "$loop"
    before=$(sectors_read)
    e2e_send r
    e2e_wait_for "# Files: 7"
    e2e_expect_eq "$(( $(sectors_read) - before ))" 24 "sectors of the interactive Read (1 + 9 + 14)"
    e2e_send q
    e2e_wait_exit > /dev/null
    blockdev --flushbufs "$loop"
    before=$(sectors_read)
    "$program" --batch --no-print "$loop" 2> "$E2E_TMP/batch.err" || e2e_fail "$(cat "$E2E_TMP/batch.err")"
    e2e_expect_eq "$(( $(sectors_read) - before ))" 24 "sectors of the batch run's disk (1 + 9 + 14)"
    expect_recorded 2
    echo "PASS"
    exit 0
fi

command -v strace > /dev/null || skip "strace is not installed"
strace -o /dev/null true 2> /dev/null || skip "strace cannot trace here"
# LeakSanitizer, in a sanitizer build, does not run under a tracer.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The openings of the image and the reads from each, as "open" and "read OFFSET BYTES" lines.
uses_of_image() {  # trace
    python3 - "$1" "$image" <<'PY'
import re, sys
trace, image = sys.argv[1], sys.argv[2]
open_re = re.compile(r'openat\(AT_FDCWD, "((?:[^"\\]|\\.)*)".*\)\s+=\s+(\d+)$')
pread_re = re.compile(r'pread64\((\d+), "(?:[^"\\]|\\.)*"(?:\.\.\.)?, (\d+), (\d+)\)\s+=\s+(-?\d+)')
close_re = re.compile(r'close\((\d+)\)')
medium = set()
for line in open(trace):
    line = line.strip()
    if m := open_re.search(line):
        if m.group(1) == image:
            medium.add(m.group(2))
            print("open")
        else:
            medium.discard(m.group(2))
    elif m := pread_re.search(line):
        if m.group(1) in medium:
            print("read", m.group(3), m.group(4))
    elif m := close_re.search(line):
        medium.discard(m.group(1))
PY
}
# The boot sector's fields, one FAT (the 12-bit entries of its 2847 clusters) and the 14 sectors
# of the root directory, each once.
expected="open
read 0 64
read 512 4274
read 9728 7168"

export QM4_A="$image"
read_once strace -s 0 -e trace=openat,pread64,close -o "$E2E_TMP/interactive.trace" "$program"
e2e_expect_eq "$(uses_of_image "$E2E_TMP/interactive.trace" | sort -k2n)" "$expected" \
    "the image's opening and reads in the interactive Read"
expect_recorded 1

strace -s 0 -e trace=openat,pread64,close -o "$E2E_TMP/batch.trace" \
    "$program" --batch --no-print "$image" 2> "$E2E_TMP/batch.err" || e2e_fail "$(cat "$E2E_TMP/batch.err")"
e2e_expect_eq "$(uses_of_image "$E2E_TMP/batch.trace" | sort -k2n)" "$expected" \
    "the image's opening and reads in a batch run's disk"
expect_recorded 2
echo "PASS"
