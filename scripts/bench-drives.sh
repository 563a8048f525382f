#!/bin/sh
# Drive figures: free space of a 2.88 MB image and a 240-entry root scan, beside mdir, all
# measured in one run of bench_fat. Usage: scripts/bench-drives.sh [build-dir]
set -e
build="${1:-build}"
cd "$(dirname "$0")/.."
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_fat -j "$(nproc)" >/dev/null
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$build/bench/bench_fat" --benchmark_format=json --benchmark_min_time=0.5 >"$json" 2>/dev/null
python3 - "$json" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def us(name): return runs[name]["real_time"]
free, mdir_free = us("BM_OpenAndFreeSpace"), us("BM_MdirFreeSpace")
scan, mdir_full, mdir_empty = us("BM_RootScan240"), us("BM_MdirRoot240"), us("BM_MdirEmpty")
mdir_scan = mdir_full - mdir_empty
print("2.88 MB image, open + free space:  %9.1f us  (mdir -a: %9.1f us, %.0fx)  bytes read %d"
      % (free, mdir_free, mdir_free / free, runs["BM_OpenAndFreeSpace"]["bytes_read"]))
print("root scan of 240 entries:          %9.1f us  (mdir full - empty: %.1f - %.1f = %.1f us, %.0fx)  bytes read %d"
      % (scan, mdir_full, mdir_empty, mdir_scan, mdir_scan / scan if scan else 0,
         runs["BM_RootScan240"]["bytes_read"]))
PY
