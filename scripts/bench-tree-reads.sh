#!/bin/bash
# Sectors a Read takes from a block device with the collection catalog recording the disk's whole
# tree: a 1.44 MB image of 3 folder levels on a loop device, the sectors-read counter of its sysfs
# stat after `blockdev --flushbufs`, for one disk of a batch run without and with --checksums and
# for one interactive Read (tmux, R pressed; QM4_CHECKSUMS=1 for the second). The floor: the boot
# sector, one FAT, the root directory and each folder's clusters once; with fingerprints each
# data cluster of every file once more. Needs root; says so and does nothing otherwise.
# Usage: scripts/bench-tree-reads.sh [quillmark]
program=$(realpath "${1:-build/quillmark}")
cd "$(dirname "$0")/.."
if [ "$(id -u)" != 0 ] || ! command -v losetup > /dev/null; then
    echo "tree reads: skipped (loop devices need root and losetup)"
    exit 0
fi
. tests/e2e/e2e_lib.sh
exec 8> /tmp/quillmark-loop-device.lock  # one user of loop devices at a time, as the tests
flock 8
export MTOOLS_SKIP_CHECK=1 QM4="$E2E_TMP"
printf '4.0\r\nN\r\nA\r\n1\r\n1\r\n1\r\n014\r\n020\r\n015027108001\r\n018\r\n027069\r\n027070\r\n027083001\r\n027084\r\n027051018\r\n027064\r\n' \
    > "$QM4/QUILLMRK.CFG"
image="$E2E_TMP/disk.img"
mkfs.fat -C -n TREE "$image" 1440 > /dev/null
folders=(GAMES GAMES/DOOM GAMES/DOOM/MAPS DOCS "DOCS/Old letters")
for f in "${folders[@]}"; do mmd -i "$image" "::$f"; done
n=0
files=()
for f in "" "${folders[@]}"; do
    for i in 1 2 3 4 5 6; do
        n=$((n + 1))
        head -c $((n * 1700)) /dev/urandom > "$E2E_TMP/one"
        mcopy -i "$image" "$E2E_TMP/one" "::$f/File number $n.dat"
        files+=("$f/File number $n.dat")
    done
done
clusters() { mshowfat -i "$image" "::$1" | grep -o '<[0-9-]*>' | awk -F'[<>-]' '{n += ($3 == "" ? 1 : $3 - $2 + 1)} END {print n}'; }
folder_sectors=0
for f in "${folders[@]}"; do folder_sectors=$((folder_sectors + $(clusters "$f"))); done
data_sectors=0
for f in "${files[@]}"; do data_sectors=$((data_sectors + $(clusters "$f"))); done
floor=$((24 + folder_sectors))
loop=$(losetup -f --show "$image") || { echo "tree reads: skipped (no loop device)"; exit 0; }
trap 'losetup -d "$loop"; e2e_cleanup' EXIT
stat_file="/sys/block/$(basename "$loop")/stat"
sectors() { awk '{print $3}' "$stat_file"; }

batch() {  # options...
    rm -f "$E2E_TMP/disks.db"*
    blockdev --flushbufs "$loop"
    local before
    before=$(sectors)
    QM4_CATALOG="$E2E_TMP/disks.db" "$program" --batch --no-print "$@" "$loop" 2> /dev/null || exit 1
    echo $(( $(sectors) - before ))
}
interactive() {  # QM4_CHECKSUMS; the count in $read (tmux's session stays in this shell)
    rm -f "$E2E_TMP/disks.db"*
    QM4_A="$loop" QM4_CATALOG="$E2E_TMP/disks.db" QM4_CHECKSUMS=$1 e2e_start "$program"
    e2e_wait_for "Read disk in drive A" 3
    blockdev --flushbufs "$loop"
    local before
    before=$(sectors)
    e2e_send r
    e2e_wait_for "# Files: 9"
    sleep 0.5
    read=$(( $(sectors) - before ))
    e2e_send q
    e2e_wait_exit > /dev/null
    e2e_tmux kill-session -t e2e
}
plain=$(batch)
summed=$(batch --checksums)
interactive 0
read_plain=$read
interactive 1
read_summed=$read
echo "sectors read from a 1.44 MB diskette of ${#folders[@]} folders and $n files on $loop, tree recorded:"
echo "  floor: boot 1 + one FAT 9 + root 14 + folders $folder_sectors = $floor;" \
     "with fingerprints + data $data_sectors = $((floor + data_sectors))"
echo "  batch, per disk:            $plain sectors (floor $floor)"
echo "  batch --checksums:          $summed sectors (floor $((floor + data_sectors)))"
echo "  interactive Read:           $read_plain sectors"
echo "  interactive, QM4_CHECKSUMS: $read_summed sectors"
