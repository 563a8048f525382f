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
# A newer sample file replaces the demo's copy; a copy changed with Setup, Edit stays.
[ -f "$demo/QUILLMRK.CFG" ] && [ ! "$root/data/EPSON9.CFG" -nt "$demo/QUILLMRK.CFG" ] ||
  cp "$root/data/EPSON9.CFG" "$demo/QUILLMRK.CFG"

# The bytes of printer code line N of the configuration file (groups of three decimal digits).
code_bytes() {
  sed -n "${1}p" "$demo/QUILLMRK.CFG" | tr -d '\r' | fold -w 3 | while read -r group; do
    group=$(echo "$group" | sed 's/^0*//')
    printf "\\$(printf '%03o' "${group:-0}")"
  done
}

size_of() { if [ -f "$1" ]; then wc -c < "$1"; else echo 0; fi; }
before1=$(size_of "$demo/LPT1.PRN")
before2=$(size_of "$demo/LPT2.PRN")

status=0
QM4="$demo" QM4_A="$demo/demo.img" QM4_LPT1="$demo/LPT1.PRN" QM4_LPT2="$demo/LPT2.PRN" \
  "$build/quillmark" "$@" || status=$?

# What this run added to a printer file is labels unless it is nothing or only the printer
# clean-up (CONDENSED OFF, SUBSCRIPT OFF, RESET), which Quit sends.
{ code_bytes 10; code_bytes 14; code_bytes 16; } > "$demo/clean-up.bin"
printed=0
for port in 1 2; do
  file="$demo/LPT$port.PRN"
  eval before=\$before$port
  [ -f "$file" ] || continue
  tail -c +$((before + 1)) "$file" > "$demo/added.bin"
  if [ -s "$demo/added.bin" ] && ! cmp -s "$demo/added.bin" "$demo/clean-up.bin"; then
    echo "The labels printed on LPT$port went to $file"
    echo "  preview them: $build/quillmark-render $file -o labels.pdf"
    printed=1
  fi
done
rm -f "$demo/added.bin" "$demo/clean-up.bin"
[ "$printed" = 1 ] || echo "Nothing was printed; Print sends the labels to $demo/LPT1.PRN"
exit $status
