#!/usr/bin/env bash
# Performance figures of what users run: the Release gaugehost on the real modules in dist/,
# against the native Release build of the same gauge source.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -x build/release/host/gaugehost && -f dist/Brevanolis.gau && -f dist/TESMORA.gau ]] || scripts/build.sh
cmake --build --preset release --target gaugehost brevanolis_native tesmora_native >/dev/null
build/release/host/gaugehost bench dist/Brevanolis.gau dist/TESMORA.gau --native build/release/modules "$@"
