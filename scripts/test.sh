#!/usr/bin/env bash
# Builds everything, then runs every test against the native build and the real modules.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build/native --output-on-failure -j "$(nproc)" --timeout 1200
