#!/bin/sh
# Batch labels over a shelf of 1.44 MB images: images per second, and how much of the run is
# spent in reading the images (which should be boot sector, FAT and root directory only).
# Usage: bench-batch.sh QUILLMARK [COUNT]
set -eu
qm=${1:?usage: bench-batch.sh QUILLMARK [COUNT]}
count=${2:-500}
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/qm4" "$work/disks" "$work/files"
cp "$(dirname "$0")/../data/EPSON9.CFG" "$work/qm4/QUILLMRK.CFG"

for t in 1 2 3 4 5; do
  mkfs.fat -C -F 12 -n "SHELF $t" "$work/template$t.img" 1440 > /dev/null
  for i in $(seq 1 $((t * 8))); do
    head -c $((i * 1500 + t)) /dev/urandom > "$work/files/F$t$i.DAT"
    mcopy -i "$work/template$t.img" "$work/files/F$t$i.DAT" ::/
  done
done
for n in $(seq 1 "$count"); do cp "$work/template$((n % 5 + 1)).img" "$work/disks/disk$n.img"; done

run() {  # label, then the batch arguments
  label=$1; shift
  start=$(date +%s.%N)
  QM4="$work/qm4" "$qm" --batch "$@" "$work"/disks/*.img
  end=$(date +%s.%N)
  echo "$label: $(echo "$end - $start" | bc) s"
}
echo "$count images of 1.44 MB"
run "read and print" --output "$work/out.prn" > "$work/print.txt"; cat "$work/print.txt"
run "read only     " --no-print --catalog "$work/c.csv" > "$work/read.txt"; cat "$work/read.txt"
t=$(sed 's/.*: \(.*\) s/\1/' "$work/print.txt")
echo "images per second (read and print): $(echo "$count / $t" | bc)"
echo "label output: $(stat -c %s "$work/out.prn") bytes"

# Where the time goes, and what is read from the images.
QM4="$work/qm4" strace -f -c -o "$work/strace.txt" "$qm" --batch --output "$work/out2.prn" \
  "$work"/disks/*.img > /dev/null
sed -n 1,14p "$work/strace.txt"
QM4="$work/qm4" strace -f -e trace=openat,pread64,read -o "$work/reads.txt" \
  "$qm" --batch --output "$work/out3.prn" "$work/disks/disk1.img" > /dev/null
python3 - "$work/reads.txt" "$work/disks/disk1.img" <<'PY'
import re, sys
fds, total = {}, 0
for line in open(sys.argv[1]):
    m = re.search(r'openat\(.*"([^"]+)".*= (\d+)$', line)
    if m: fds[m.group(2)] = m.group(1); continue
    m = re.search(r'(pread64|read)\((\d+),.*= (\d+)$', line)
    if m and fds.get(m.group(2)) == sys.argv[2]: total += int(m.group(3))
print(f"bytes read from one image per batch run: {total} of 1474560 ({100*total/1474560:.2f}%)")
PY
