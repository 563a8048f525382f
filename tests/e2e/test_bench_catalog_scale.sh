#!/bin/sh
# The catalog benchmark's harness on a small data set: every image it makes reads back as FAT
# with mdir and fsck.fat, each search lists exactly the files grep finds in the flat list of the
# same names, every figure is taken (the page's in headless Chromium when it is installed), and
# the data set is gone afterwards. The figures themselves are not checked.
set -eu
program=$1
script="$(dirname "$0")/../../scripts/bench-catalog-scale.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/qm-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$tmp/out" >&2; exit 1; }

"$script" all --disks 150 --batch 20 --probe 20 --verify 150 --runs 1 --page-timeout 60 \
    --quillmark "$program" --dir "$tmp/set" > "$tmp/out" 2>&1 || fail "the benchmark failed"
[ ! -e "$tmp/set" ] || fail "the data set was left behind"
grep -q "^base: 150 images, 150 of them read back with mdir and fsck.fat" "$tmp/out" \
    || fail "the images were not all read back"
grep -q "^Each search listed exactly the files grep finds in the flat list" "$tmp/out" \
    || fail "a search listed other files than the plain match"
for row in "batch of 20 images into a catalog of 150 disks, --no-print" \
           "batch of 20 images into a catalog of 150 disks, printed to /dev/null" \
           "cost of adding a disk at 100 / 150 disks" "catalog file, 150 disks" \
           "--find '\*.EXE' at 150 disks, CPU time" "--find '\*QZ\*' at 150 disks, wall time" \
           "--find 'README.TXT' at 150 disks, wall time" \
           "--catalog-html of 150 disks, made from scratch" \
           "--catalog-html of 150 disks, made again with nothing changed"; do
    grep -q "^| $row | [0-9]" "$tmp/out" || fail "no figure: $row"
done
if command -v chromium > /dev/null || command -v chromium-browser > /dev/null; then
    grep -q "^| first paint in headless Chromium, 150 disks | first contentful paint [0-9.]* m\{0,1\}s, first card [0-9]" \
        "$tmp/out" || fail "no first paint"
    grep -q "^| search \*.EXE in the page, 150 disks | [0-9.]* m\{0,1\}s to the frame" \
        "$tmp/out" || fail "no search in the page"
fi

# A folder that is not a data set is never removed.
mkdir "$tmp/other" && touch "$tmp/other/mine"
"$script" clean --dir "$tmp/other" 2> "$tmp/out" && fail "clean removed another folder"
[ -e "$tmp/other/mine" ] || fail "clean removed another folder's file"
echo PASS
