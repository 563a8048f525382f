#!/bin/sh
# Rebuilds the seeds of fuzz_archival_image in fuzz/corpus/archival: a 160 KB diskette made with
# mtools, as ImageDisk and Teledisk images written by libdsk's dsktrans, the ImageDisk image
# squeezed by dsktrans and gzip-compressed. Each seed starts with the selector byte of the target
# (2: the bytes as they are, 3: behind a gzip header; 4 more: the decoding process confined by its
# filter alone, as on a kernel without Landlock).
set -e
out="$(cd "$(dirname "$0")" && pwd)/corpus/archival"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
mkdir -p "$out"
cd "$work"
mkfs.fat -C -n SEED disk.img 160 >/dev/null
printf 'Read me first.\r\n' > readme
mcopy -i disk.img readme ::README.TXT
mmd -i disk.img ::DOCS
for format in imd tele; do
    dsktrans -otype "$format" disk.img "disk.$format" >/dev/null 2>&1
    { printf '\002'; cat "disk.$format"; } > "$out/seed.$format"
done
dsktrans -otype imd -ocomp sq disk.img disk.sq >/dev/null 2>&1
{ printf '\002'; cat disk.sq; } > "$out/seed.sq.imd"
{ printf '\006'; cat disk.sq; } > "$out/seed.sq.imd.filter"
# Selector 3 puts a gzip header before the rest: the ImageDisk image's deflate stream and trailer.
gzip -n -c disk.imd | tail -c +11 > disk.deflate
{ printf '\003'; cat disk.deflate; } > "$out/seed.imd.gz"

# The seeds of fuzz_archival_sectors in fuzz/corpus/archival_sectors: the 160 KB diskette as the
# decoding process hands it over (512-byte sectors, 320 of them, 7 before the data area, no
# sector failing), its first 16 sectors given (boot sector, FATs, root directory, the files: the
# sectors past the input are those not decoded), as they are and gzip-compressed.
sectors="$(dirname "$out")/archival_sectors"
mkdir -p "$sectors"
header() { printf '\002\100\001\000\007\000\000'"$1"; }
head -c 8192 disk.img > start.img
{ header '\000'; cat start.img; } > "$sectors/seed.img"
{ header '\001'; gzip -n -c start.img; } > "$sectors/seed.img.gz"
