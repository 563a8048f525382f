#!/bin/sh
# Rebuilds the seed images of fuzz_fat_image and fuzz_fat_tree in fuzz/corpus/fat: small FAT12
# images with every kind of directory entry and a tree of three folder levels with long names, a
# BPB-less 160 KB diskette and a FAT16 volume of 128-byte sectors.
set -e
out="$(cd "$(dirname "$0")" && pwd)/corpus/fat"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
mkdir -p "$out"
cd "$work"
printf 'Read me first.\r\n' > readme
head -c 3000 /dev/zero | tr '\0' 'x' > long

mkfs.fat -C -F 12 -s 1 -r 16 -f 1 small.img 40 >/dev/null
mlabel -i small.img "::MY_DISK LBL"
mcopy -i small.img readme ::README.TXT
mcopy -i small.img readme ::DELETED.TXT
mcopy -i small.img long "::Long File Name.txt"
mmd -i small.img ::DOCS
mcopy -i small.img readme ::DOCS/NOTES.TXT
mcopy -i small.img readme ::HIDDEN.SYS
mattrib -i small.img +h +s ::HIDDEN.SYS
mdel -i small.img ::DELETED.TXT
cp small.img "$out/fat12-entries.img"

mkfs.fat -C -F 12 -s 1 -r 16 -f 1 tree.img 40 >/dev/null
mmd -i tree.img ::GAMES ::GAMES/DOOM "::GAMES/DOOM/Saved Games"
mcopy -i tree.img long ::GAMES/DOOM/DOOM.WAD
mcopy -i tree.img readme "::GAMES/DOOM/Saved Games/slot one.sav"
mcopy -i tree.img readme "::GAMES/abcdefghijklmnopqrstuvwxyz"
mcopy -i tree.img readme "::+"
mcopy -i tree.img readme ::a
cp tree.img "$out/fat12-tree.img"

mkfs.fat -C -F 12 -s 1 -r 64 -R 1 -f 2 -M 0xFE -g 1/8 old.img 160 >/dev/null
mcopy -i old.img long ::COMMAND.COM
dd if=/dev/zero of=old.img bs=512 count=1 conv=notrunc 2>/dev/null
cp old.img "$out/fat12-no-bpb-160k.img"

python3 - "$out/fat16-128byte-sectors.img" <<'PY'
import struct, sys
bps, spc, reserved, fats, root = 128, 1, 1, 1, 16
clusters = 4100
spf = ((clusters + 2) * 2 + bps - 1) // bps
total = reserved + fats * spf + root * 32 // bps + clusters * spc
image = bytearray(total * bps)
image[0:3] = b'\xeb\x3c\x90'
image[3:11] = b'QMFUZZ  '
struct.pack_into('<HBHBHHBHHHI', image, 11, bps, spc, reserved, fats, root, total, 0xF8, spf, 1, 1, 0)
fat = reserved * bps
struct.pack_into('<HH', image, fat, 0xFFF8, 0xFFFF)
# A file of three clusters 2 -> 3 -> 4, and a subdirectory in cluster 5.
struct.pack_into('<HHHH', image, fat + 4, 3, 4, 0xFFFF, 0xFFFF)
rootdir = (reserved + fats * spf) * bps
struct.pack_into('<11sB10xHHHI', image, rootdir, b'DATA    BIN', 0x20, 0x6000, 0x1425, 2, 300)
struct.pack_into('<11sB10xHHHI', image, rootdir + 32, b'SUB        ', 0x10, 0, 0x1425, 5, 0)
data = rootdir + root * 32
sub = data + 3 * bps
struct.pack_into('<11sB10xHHHI', image, sub, b'.          ', 0x10, 0, 0x1425, 5, 0)
struct.pack_into('<11sB10xHHHI', image, sub + 32, b'..         ', 0x10, 0, 0x1425, 0, 0)
open(sys.argv[1], 'wb').write(image)
PY
ls -l "$out"
