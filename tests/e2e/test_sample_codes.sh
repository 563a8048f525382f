#!/bin/bash
# The sample printer codes make bytes 128 to 159 printable: a diskette with a file named with
# 8Ah (è) prints with EPSON9.CFG and EPSON24.CFG as one label that quillmark-render draws
# without a warning, while the same codes without ESC 6 feed a line there.
. "$(dirname "$0")/e2e_lib.sh"
program=$1 render=$2
root=$(cd "$(dirname "$0")/../.." && pwd)

export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 QM4="$E2E_TMP/qm4/"
mkdir -p "$QM4"
image="$E2E_TMP/disk.img"
mkfs.fat -C -F 12 -n "ACCENTS" "$image" 1440 > /dev/null || e2e_fail "mkfs.fat"
printf 'menu\r\n' > "$E2E_TMP/CAFE.TXT"
mcopy -m -i "$image" "$E2E_TMP/CAFE.TXT" ::/ || e2e_fail "mcopy"
# CAFE.TXT becomes CAFè.TXT: the name byte 8Ah, as DOS code page 437 writes it.
python3 - "$image" <<'PY' || e2e_fail "patching the name"
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"CAFE    TXT")
data[at + 3] = 0x8A
open(sys.argv[1], "wb").write(data)
PY

for sample in EPSON9 EPSON24; do
    tr -d '\r' < "$root/data/$sample.CFG" | sed -n 7p | grep -qx '027054...' ||
        e2e_fail "$sample.CFG: EXPAND does not begin with ESC 6"
    cp "$root/data/$sample.CFG" "$QM4/QUILLMRK.CFG"
    "$program" --batch --output "$E2E_TMP/$sample.prn" "$image" 2> "$E2E_TMP/batch.err" ||
        e2e_fail "batch labels with $sample.CFG: $(cat "$E2E_TMP/batch.err")"
    "$render" "$E2E_TMP/$sample.prn" -o "$E2E_TMP/$sample.pdf" > "$E2E_TMP/render.out" 2>&1 ||
        e2e_fail "quillmark-render: $(cat "$E2E_TMP/render.out")"
    ! grep -q "warning" "$E2E_TMP/render.out" || e2e_fail "$sample.CFG: $(cat "$E2E_TMP/render.out")"
    grep -q "1 label of size 1" "$E2E_TMP/render.out" || e2e_fail "$sample.CFG: $(cat "$E2E_TMP/render.out")"
done

# The same codes with EXPAND as plain SO: the byte acts as a line feed.
sed 's/^027054014\r$/014\r/' "$root/data/EPSON9.CFG" > "$QM4/QUILLMRK.CFG"
"$program" --batch --output "$E2E_TMP/plain.prn" "$image" 2> /dev/null || e2e_fail "batch labels"
"$render" "$E2E_TMP/plain.prn" -o "$E2E_TMP/plain.pdf" > "$E2E_TMP/render.out" 2>&1
grep -q 'byte 8Ah ("è") is a printer command, line feed' "$E2E_TMP/render.out" ||
    e2e_fail "no warning without ESC 6: $(cat "$E2E_TMP/render.out")"
echo PASS
