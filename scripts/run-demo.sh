#!/bin/sh
# Runs Quillmark on the demo diskette, with its configuration and a printer file.
# Usage: run-demo.sh BUILD_DIR
set -e
build=${1:-build}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/demo"
build=$(cd "$build" && pwd)
demo="$build/demo"
if [ ! -f "$demo/demo.img" ] || [ "$root/scripts/make-demo-disk.sh" -nt "$demo/demo.img" ]; then
  "$root/scripts/make-demo-disk.sh" "$demo/demo.img"
fi
[ -f "$demo/QUILLMRK.CFG" ] || cp "$root/data/EPSON9.CFG" "$demo/QUILLMRK.CFG"

status=0
QM4="$demo" QM4_A="$demo/demo.img" QM4_LPT1="$demo/LPT1.PRN" QM4_LPT2="$demo/LPT2.PRN" \
  "$build/quillmark" "$@" || status=$?

for port in 1 2; do
  if [ -s "$demo/LPT$port.PRN" ]; then
    echo "The labels printed on LPT$port went to $demo/LPT$port.PRN"
    echo "  preview them: $build/quillmark-render $demo/LPT$port.PRN -o labels.pdf"
  fi
done
[ -s "$demo/LPT1.PRN" ] || [ -s "$demo/LPT2.PRN" ] || \
  echo "Nothing was printed; Print sends the labels to $demo/LPT1.PRN"
exit $status
