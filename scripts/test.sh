#!/usr/bin/env bash
# Builds everything, then runs every test against the native build and the real modules.
set -euo pipefail
cd "$(dirname "$0")/.."
# The browser test needs chromium and node, and playwright-core as tests/browser's lock file pins it.
scripts/setup.sh --browser
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
scripts/build.sh
ctest --test-dir build/native --output-on-failure -j "$(nproc)" --timeout 1200
