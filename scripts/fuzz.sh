#!/usr/bin/env bash
# Runs every libFuzzer target (tests/fuzz/targets) for SECONDS each (default 60), as many at
# once as there are CPUs, from its seeds in tests/fuzz/corpus/<target>/ and what earlier runs
# kept. What they find stays in fuzz-findings/<target>/ (git ignores it): corpus/ the inputs that
# reached new code, crash-*, timeout-*, leak-* and oom-* the inputs that failed, log the run.
# Exit 1 when a target failed. A kept input worth keeping for good goes into the seeds by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if [[ ! "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz.sh [SECONDS]" >&2
    exit 2
fi
scripts/setup.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

findings=fuzz-findings
targets=()
for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done

run() {
    local t=$1 dir=$findings/$1
    mkdir -p "$dir/corpus"
    rm -f "$dir/status"
    # A hang of 30 s is a finding, not a wait; the seeds are only read.
    local rc=0
    build/fuzz/tests/fuzz/targets/fuzz_"$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$dir/" "$dir/corpus" "tests/fuzz/corpus/$t" >"$dir/log" 2>&1 || rc=$?
    echo "$rc" >"$dir/status"
}

echo "fuzzing ${#targets[@]} targets for $seconds s each, $(nproc) at a time; findings in $findings/"
running=0
for t in "${targets[@]}"; do
    if ((running >= $(nproc))); then
        wait -n || true
        running=$((running - 1))
    fi
    run "$t" &
    running=$((running + 1))
done

wait
status=0
stat_of() { grep -m1 "^stat::$2:" "$findings/$1/log" | awk '{print $2}'; }
printf '%-14s %12s %10s %10s %8s  %s\n' target executions "per s" "new units" "rss MB" result
for t in "${targets[@]}"; do
    result=ok
    if [[ "$(cat "$findings/$t/status" 2>/dev/null)" != 0 ]]; then
        result="FAILED: $(ls -t "$findings/$t" | grep -E '^(crash|timeout|leak|oom)-' | head -1 || true) (see $findings/$t/log)"
        status=1
    fi
    printf '%-14s %12s %10s %10s %8s  %s\n' "$t" "$(stat_of "$t" number_of_executed_units)" \
        "$(stat_of "$t" average_exec_per_sec)" "$(stat_of "$t" new_units_added)" "$(stat_of "$t" peak_rss_mb)" "$result"
done
uptime
exit $status
