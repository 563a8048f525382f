#!/bin/bash
# Sectors a Read takes from a block device: a 1.44 MB mtools image on a loop device, the
# sectors-read counter of its sysfs stat after `blockdev --flushbufs`, for one interactive Read
# (the program in tmux, R pressed) and for one disk of a batch run, each with the collection
# catalog off and on (QM4_CATALOG). The boot sector, one FAT of 9 sectors and a root directory of
# 14 make 24. Needs root; says so and does nothing otherwise.
# Usage: scripts/bench-device-reads.sh [quillmark]
program=$(realpath "${1:-build/quillmark}")
cd "$(dirname "$0")/.."
if [ "$(id -u)" != 0 ] || ! command -v losetup > /dev/null; then
    echo "device reads: skipped (loop devices need root and losetup)"
    exit 0
fi
. tests/e2e/e2e_lib.sh
exec 8> /tmp/quillmark-loop-device.lock  # one user of loop devices at a time, as the tests
flock 8
export MTOOLS_SKIP_CHECK=1 QM4="$E2E_TMP"
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
image="$E2E_TMP/disk.img"
mkfs.fat -C -n DEVICE "$image" 1440 > /dev/null
for i in 1 2 3 4 5 6; do
    head -c $((i * 4000)) /dev/urandom > "$E2E_TMP/FILE$i.DAT"
    mcopy -i "$image" "$E2E_TMP/FILE$i.DAT" ::/
done
loop=$(losetup -f --show "$image") || { echo "device reads: skipped (no loop device)"; exit 0; }
trap 'losetup -d "$loop"; e2e_cleanup' EXIT
stat_file="/sys/block/$(basename "$loop")/stat"
sectors() { awk '{print $3}' "$stat_file"; }

export QM4_A="$loop"
# One interactive Read, its sectors in $taken.
interactive_read() {
    e2e_start "$program"
    e2e_wait_for "Read disk in drive A" 3
    blockdev --flushbufs "$loop"
    local before
    before=$(sectors)
    e2e_send r
    e2e_wait_for "# Files: 7"
    taken=$(( $(sectors) - before ))
    e2e_send q
    e2e_wait_exit > /dev/null
    e2e_tmux kill-session -t e2e
}
# One disk of a batch run, its sectors in $taken.
batch_read() {
    blockdev --flushbufs "$loop"
    local before
    before=$(sectors)
    "$program" --batch --no-print --catalog "$E2E_TMP/catalog.json" "$loop" 2> /dev/null || exit 1
    taken=$(( $(sectors) - before ))
}
interactive_read; interactive=$taken
batch_read; batch=$taken
export QM4_CATALOG="$E2E_TMP/disks.db"
interactive_read; interactive_catalog=$taken
batch_read; batch_catalog=$taken
unset QM4_CATALOG
echo "sectors read from a 1.44 MB diskette on $loop (boot 1 + one FAT 9 + root 14 = 24):"
echo "  interactive Read:              $interactive sectors ($((interactive * 512)) bytes)"
echo "  batch, per disk:               $batch sectors ($((batch * 512)) bytes)"
echo "  interactive Read, catalog on:  $interactive_catalog sectors ($((interactive_catalog * 512)) bytes)"
echo "  batch, per disk, catalog on:   $batch_catalog sectors ($((batch_catalog * 512)) bytes)"
