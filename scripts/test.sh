#!/usr/bin/env bash
# Builds everything, then runs every test under the sanitizers (build/sanitize) and again
# without them on the Release build users run (build/release), so that no code path is only
# ever tested with the sanitizers on; last the libFuzzer targets (build/fuzz), each for a
# fixed number of inputs from its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
# The browser test needs chromium and node, and playwright-core as tests/browser's lock file pins it;
# the fuzz targets clang.
scripts/setup.sh --browser --fuzz
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
scripts/build.sh

jobs=$(nproc)
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
cmake --build --preset release -j "$jobs"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

status=0
echo "== Release build (build/release), no sanitizers"
ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 1200 || status=1
echo "== Sanitizer build (build/sanitize): AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs" --timeout 1200 || status=1
echo "== libFuzzer targets (build/fuzz): a fixed number of inputs each from tests/fuzz/corpus"
ctest --test-dir build/fuzz --output-on-failure -j "$jobs" --timeout 1200 || status=1
exit $status
