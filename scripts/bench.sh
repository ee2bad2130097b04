#!/usr/bin/env bash
# Performance figures: builds the host and the native modules without sanitizers
# (build/bench), then runs `gaugehost bench` on the real modules in dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f dist/Brevanolis.gau && -f dist/TESMORA.gau ]] || scripts/build.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAUGE_SANITIZE=OFF \
    -DGAU_DIR="$PWD/dist" >/dev/null
ninja -C build/bench gaugehost brevanolis_native tesmora_native >/dev/null
build/bench/host/gaugehost bench dist/Brevanolis.gau dist/TESMORA.gau --native build/bench/modules "$@"
