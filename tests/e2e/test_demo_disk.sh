#!/bin/sh
# The demo diskette behind `make run`: mdir reads it, it holds what the README promises (dozens of
# files over several years, a subdirectory, a hidden and a read-only file, a volume label), and
# Quillmark reads the same entries.
# Usage: test_demo_disk.sh QUILLMARK
set -eu
qm=${1:?usage: test_demo_disk.sh QUILLMARK}
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
export MTOOLS_SKIP_CHECK=1
"$root/scripts/make-demo-disk.sh" "$tmp/demo.img"

listing=$(mdir -a -i "$tmp/demo.img" ::)
echo "$listing" | grep -q "Volume in drive : is WORKDISK" || { echo "no volume label"; exit 1; }
files=$(echo "$listing" | sed -n 's/^ *\([0-9]*\) files.*/\1/p')
[ "$files" -ge 24 ] || { echo "only $files files"; exit 1; }
echo "$listing" | grep -q "^PROJECTS *<DIR>" || { echo "no subdirectory"; exit 1; }
years=$(echo "$listing" | grep -o ' 19[89][0-9]-' | sort -u | wc -l)
[ "$years" -ge 5 ] || { echo "dates over only $years years"; exit 1; }
mattrib -i "$tmp/demo.img" ::/HISCORE.DAT | grep -q "^  *H\|H  *::" || { echo "HISCORE.DAT not hidden"; exit 1; }
mattrib -i "$tmp/demo.img" ::/README.TXT | grep -q "R" || { echo "README.TXT not read-only"; exit 1; }

cp "$root/data/EPSON9.CFG" "$tmp/QUILLMRK.CFG"
QM4="$tmp" "$qm" --batch --no-print --catalog "$tmp/demo.csv" "$tmp/demo.img"
grep -q ',HISCORE.DAT,512,512,8-20-1995,8:20:20pm,_H___A' "$tmp/demo.csv" || { cat "$tmp/demo.csv"; exit 1; }
grep -q ',README.TXT,5321,5321,6-02-1991,6:44:10pm,R____A' "$tmp/demo.csv" || { cat "$tmp/demo.csv"; exit 1; }
rows=$(($(wc -l < "$tmp/demo.csv") - 1))
# mdir counts the subdirectory among its files; the catalog adds the volume label.
[ "$rows" -eq $((files + 1)) ] || { echo "$rows catalog rows for $files entries and a label"; exit 1; }
echo "ok: demo diskette with $files files over $years years"
