#!/usr/bin/env bash
# Performance figures of what users run, each min / median / max over several runs with the
# load average beside it: the Release gaugehost on the real modules in dist/ (in-process, through
# the worker process the tools use, against the native build of the same source), the `run`
# time of a long script, `run` of 1,000 radio stack frames beside the in-process engine, the
# same for both modules, a 30-minute session replayed with `run` and `run --expect` and `run --audit`, swept by
# `sweep` and (with one stall, on the unmended ladder fixture) cut down by `shrink`, the world
# behind the radios (a generated nav.dat's load, a tick of flight), and the live panel in
# headless Chromium (its CPU idle, with one page that does nothing, and a page's requests among
# 200 clients that send a byte every few seconds). The README's tables are
# this script's output. BENCH_RUNS (default 5) sets the runs of every figure; BENCH_LONG=0 leaves
# out the ten-minute memory figure of the live panel. BENCH_GAUGEHOST=PATH times another build of
# gaugehost (an older one, to set its figures beside this one's) on the same modules.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${BENCH_RUNS:-5}
gaugehost=${BENCH_GAUGEHOST:-build/release/host/gaugehost}
[[ -x build/release/host/gaugehost && -f dist/Brevanolis.gau && -f dist/TESMORA.gau ]] || scripts/build.sh
[[ -x $gaugehost ]] || { echo "bench.sh: $gaugehost: no such program; set BENCH_GAUGEHOST to a gaugehost" >&2; exit 2; }
source scripts/gauge_list.sh
native=()
for name in "${gauge_names[@]}"; do native+=("${name,,}_native"); done
cmake --build --preset release --target gaugehost "${native[@]}" >/dev/null
# The live panel's figures need chromium, node and playwright-core, as the browser test does.
scripts/setup.sh --browser
[[ -d tests/browser/node_modules/playwright-core ]] ||
    (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)

load() { cut -d' ' -f1 /proc/loadavg; }
# The frames a script runs: its frame steps and one for each advance.
frames_of() { awk '$1 == "frame" { n += ($2 == "" ? 1 : $2) } $1 == "advance" { n++ } END { print n }' "$1"; }
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
echo "# gaugehost figures, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores ($cpu), load average $(load)"
echo "# $("$gaugehost" --version | tail -1)"
echo
"$gaugehost" bench dist/Brevanolis.gau dist/TESMORA.gau --native build/release/modules \
    --frames 20000 --repeat "$runs"

# The whole `run` command on a long script, both modules through their workers.
script=docs/bench-session.txt
frames=$(frames_of "$script")
at_start=$(load)
seconds=()
for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "$gaugehost" run dist/Brevanolis.gau dist/TESMORA.gau "$script" >/dev/null
    end=$(date +%s.%N)
    seconds+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
done
echo "## gaugehost run"
echo
echo "| timed, $runs runs (load average $at_start at the start) | min | median | max |"
echo "|---|---|---|---|"
printf '%s\n' "${seconds[@]}" | sort -g | awk -v what="seconds for $script ($frames frames of both gauges)" \
    '{ v[NR] = $1 } END { printf "| %s | %.2f | %.2f | %.2f |\n", what, v[1], v[int((NR + 1) / 2)], v[NR] }'
echo

# `run` of SCRIPT through the modules' workers beside the in-process engine's frames of the same
# modules (`bench`, each emulated in this process, their times per frame added), taken in turns
# so that the machine's load falls on both. WHAT names the frame, OF_WHAT the engine, in the table.
run_beside_engine() {
    local script=$1 what=$2 of_what=$3
    shift 3
    local frames at_start start end each=""
    (($# > 1)) && each="each "
    local -a run_ms=() engine_ms=()
    frames=$(frames_of "$script")
    at_start=$(load)
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s.%N)
        "$gaugehost" run "$@" "$script" >/dev/null
        end=$(date +%s.%N)
        run_ms+=("$(awk -v a="$start" -v b="$end" -v n="$frames" 'BEGIN { print 1000 * (b - a) / n }')")
        engine_ms+=("$("$gaugehost" bench "$@" --frames "$frames" --runs 1 |
            awk -F'|' '$2 ~ /emulated frames per second, in-process/ { ms += 1000 / ($3 + 0) } END { print ms }')")
    done
    echo "| ms per $what, $runs runs in turns (load average $at_start at the start) | min | median | max |"
    echo "|---|---|---|---|"
    echo "| \`gaugehost run $* $script\` ($frames frames), the whole command | $(printf '%s\n' "${run_ms[@]}" | spread) |"
    echo "| the in-process engine$of_what (\`gaugehost bench\`, ${each}emulated in this process) | $(printf '%s\n' "${engine_ms[@]}" | spread) |"
    awk -v r="$(printf '%s\n' "${run_ms[@]}" | median)" -v e="$(printf '%s\n' "${engine_ms[@]}" | median)" -v of="$of_what" \
        'BEGIN { printf "| run / in-process engine%s, medians | %.2f | | |\n", of, r / e }'
    echo
}
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f | %.3f | %.3f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# 1,000 Brevanolis frames, then 1,000 frames of both modules: the frame goes to both workers at
# once, so the ratio of both stays near one gauge's.
run_beside_engine docs/bench-radio.txt "Brevanolis frame" "" dist/Brevanolis.gau
run_beside_engine docs/bench-session.txt "frame of both gauges" " of both" dist/Brevanolis.gau dist/TESMORA.gau

# A 30-minute session of both gauges (32,400 frames, a click every 2 s; scripts/bench_half_hour.sh
# writes it), replayed with `run`, with `run --expect` of the output the first run saved, and
# audited (`run --audit`, and `--audit-json` beside the run's own output), all in turns.
script=docs/bench-half-hour.txt
saved=$(mktemp)
audit_json=$(mktemp)
trap 'rm -f "$saved" "$audit_json"' EXIT
"$gaugehost" run dist/Brevanolis.gau dist/TESMORA.gau "$script" >"$saved"
at_start=$(load)
plain=()
expect=()
audit=()
audit_json_s=()
# Seconds `gaugehost run` takes with ARGS after the modules and the script.
timed_run() {
    local start end
    start=$(date +%s.%N)
    "$gaugehost" run dist/Brevanolis.gau dist/TESMORA.gau "$script" "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
for ((i = 0; i < runs; i++)); do
    plain+=("$(timed_run)")
    expect+=("$(timed_run --expect "$saved")")
    audit+=("$(timed_run --audit)")
    audit_json_s+=("$(timed_run --audit-json "$audit_json")")
done
echo "| seconds for $script (32,400 frames of both gauges), $runs runs (load average $at_start at the start) | min | median | max |"
echo "|---|---|---|---|"
echo "| \`gaugehost run\` | $(printf '%s\n' "${plain[@]}" | spread) |"
echo "| \`gaugehost run --expect\` of its own saved output | $(printf '%s\n' "${expect[@]}" | spread) |"
echo "| \`gaugehost run --audit\` (the audit's table instead of the element lines) | $(printf '%s\n' "${audit[@]}" | spread) |"
echo "| \`gaugehost run --audit-json FILE\` (the element lines and the JSON) | $(printf '%s\n' "${audit_json_s[@]}" | spread) |"
awk -v p="$(printf '%s\n' "${plain[@]}" | median)" -v a="$(printf '%s\n' "${audit[@]}" | median)" \
    -v j="$(printf '%s\n' "${audit_json_s[@]}" | median)" \
    'BEGIN { printf "| run --audit / run, medians | %.2f | | |\n| run --audit-json / run, medians | %.2f | | |\n", a / p, j / p }'
echo "(load average $(load) at the end)"
echo

# The same session swept in 6 variants (2x to 16x spacing, seeded random drops, one 40-tick stall),
# and shrunk: one 40-tick stall in a late self-test of the transponder, run on the build without
# the mend of its threshold ladder (tests/fixtures/gauges/tesmora_ladder) against the output of
# the real one, cut down until the same first difference remains.
ladder=build/i686/fixtures/TesmoraLadder.gau
[[ -f $ladder ]] || cmake --build --preset i686 --target tesmoraladder >/dev/null
stalled=$(mktemp)
stalled_saved=$(mktemp)
shrunk=$(mktemp)
trap 'rm -f "$saved" "$audit_json" "$stalled" "$stalled_saved" "$shrunk"' EXIT
awk -v want=189 '
    skip && $0 == "advance 1" { n++; if (n >= 20 && n < 60) { if (n == 20) print "advance 40"; next } }
    { print }
    $0 == "click gauge01 380 155" && ++ons == want { skip = 1 }' "$script" >"$stalled"
"$gaugehost" run dist/Brevanolis.gau dist/TESMORA.gau "$stalled" >"$stalled_saved"
at_start=$(load)
sweep=()
shrink=()
for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "$gaugehost" sweep "$script" dist/Brevanolis.gau dist/TESMORA.gau --spacing 1,2,4,8,16 --drop 0.25 --seed 1 \
        --stall 40 --stalls 1 >/dev/null 2>&1
    middle=$(date +%s.%N)
    "$gaugehost" shrink "$stalled" dist/Brevanolis.gau "$ladder" --until expect --expect "$stalled_saved" \
        -o "$shrunk" >/dev/null 2>&1
    end=$(date +%s.%N)
    sweep+=("$(awk -v a="$start" -v b="$middle" 'BEGIN { print b - a }')")
    shrink+=("$(awk -v a="$middle" -v b="$end" 'BEGIN { print b - a }')")
done
echo "| seconds for $script, $runs runs (load average $at_start at the start) | min | median | max |"
echo "|---|---|---|---|"
echo "| \`gaugehost sweep\` in 6 variants (2x, 4x, 8x, 16x, 25% dropped, one 40-tick stall) | $(printf '%s\n' "${sweep[@]}" | spread) |"
echo "| \`gaugehost shrink --until expect\` of it with one stall, on the unmended ladder ($(grep -cv '^#' "$shrunk") steps left) | $(printf '%s\n' "${shrink[@]}" | spread) |"
echo

# The world behind the radios (run --world): loads of generated nav.dat files and a tick of flight.
echo "## World (run --world), load average $(load) at the start"
echo
cmake --build --preset release --target world_bench >/dev/null
build/release/host/world/world_bench "${TMPDIR:-/tmp}" "$runs"
echo

echo "## Live panel (gaugehost serve, headless Chromium)"
echo
node tests/browser/live_panel_bench.mjs --gaugehost "$gaugehost" --gau-dir dist --runs "$runs"

# The live page's map under serve --world: frames drawn a second beside the ticks.
echo
echo "## Live page with the world (gaugehost serve --world demo, headless Chromium)"
echo
node tests/browser/world_page_bench.mjs --gaugehost "$gaugehost" --gau-dir dist --runs "$runs"

# What ten minutes of use leave behind: a hold every 30 s, then the page closed. One run
# (ten minutes); BENCH_LONG=0 leaves it out.
if [[ ${BENCH_LONG:-1} != 0 ]]; then
    echo
    echo "## Live panel after ten minutes of holds"
    echo
    HOLDS=20 HOLD_EVERY_MS=30000 node tests/browser/live_panel_bench.mjs --gaugehost "$gaugehost" \
        --gau-dir dist --runs 1 --only holds
fi
