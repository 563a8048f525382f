#!/bin/sh
# Every measurement of the project, one after another. Usage: run-benchmarks.sh BUILD_DIR
# BENCH_CATALOG_DISKS sets the size of the catalog benchmark (default 10000; make bench
# BENCH_CATALOG_DISKS=100000 takes the figures at 100,000 disks).
set -e
build=${1:-build}
cd "$(dirname "$0")/.."
echo "== Label generation (bench_labels)"; "$build/bench/bench_labels"
echo "== Drives (bench-drives.sh)"; ./scripts/bench-drives.sh "$build"
echo "== Read of a 240-entry 2.88 MB image (bench_read)"; "$build/bench/bench_read"
echo "== Read of a 1.44 MB diskette in each image format (bench_formats)"; "$build/bench/bench_formats"
echo "== The collection catalog: Read with it on and off, --find over 10,000 disks (bench_collection)"
"$build/bench/bench_collection" "$build/quillmark"
echo "== The whole tree of a disk for the catalog, with and without fingerprints (bench_tree)"
"$build/bench/bench_tree"
echo "== The collection catalog at ${BENCH_CATALOG_DISKS:-10000} disks beside plocate, sqlite3 and grep (bench-catalog-scale.sh)"
./scripts/bench-catalog-scale.sh all --disks "${BENCH_CATALOG_DISKS:-10000}" --quillmark "$build/quillmark" \
  --dir "$build/catalog-scale"
echo "== Sectors read from a device (bench-device-reads.sh)"; ./scripts/bench-device-reads.sh "$build/quillmark"
echo "== Sectors read with the whole tree recorded (bench-tree-reads.sh)"; ./scripts/bench-tree-reads.sh "$build/quillmark"
echo "== Batch over 500 images (bench-batch.sh)"; ./scripts/bench-batch.sh "$build/quillmark" 500
echo "== Terminal (bench-terminal.py)"; python3 scripts/bench-terminal.py "$build/quillmark"
echo "== View pick list (bench-pick-list.py)"; python3 scripts/bench-pick-list.py "$build/quillmark"
echo "== A Print to label sheets through quillmark-render (bench-sheet-print.py)"; python3 scripts/bench-sheet-print.py "$build"
