#!/bin/sh
# A short run of one libFuzzer target, as `make fuzz-smoke` does it. Prints one line with the
# executions and their rate (and how long 10^7 would take), also kept in ARTIFACTS/../NAME.rate
# for `make fuzz-smoke` to show, and fails when the target crashed or left any artifact (crash-,
# oom-, timeout-, leak- files) in ARTIFACTS, which is emptied first.
# Usage: run_smoke.sh TARGET SECONDS ARTIFACTS [libFuzzer options and corpus folders...]
set -u
target=${1:?usage: run_smoke.sh TARGET SECONDS ARTIFACTS [OPTIONS] CORPUS...}
seconds=${2:?}
artifacts=${3:?}
shift 3
name=$(basename "$target")
rm -rf "$artifacts" && mkdir -p "$artifacts"
log="$artifacts/../$name.log"
rate_file="$artifacts/../$name.rate"
rm -f "$rate_file"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" > "$log" 2>&1
status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
if [ -n "$runs" ] && [ -n "$rate" ] && [ "$rate" -gt 0 ]; then
    whole=$((10000000 / rate))
    echo "$name: $runs executions in $seconds s, $rate exec/s (10^7 executions in" \
        "$((whole / 3600))h$(((whole % 3600) / 60))m$((whole % 60))s)" | tee "$rate_file"
fi
if [ "$status" -ne 0 ]; then
    tail -40 "$log"
    echo "$name: the target failed (status $status); the whole output is in $log"
    exit 1
fi
if [ -n "$(ls -A "$artifacts")" ]; then
    ls -l "$artifacts"
    echo "$name: the run left the artifacts above in $artifacts"
    exit 1
fi
