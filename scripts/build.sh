#!/usr/bin/env bash
# Builds the two .gau modules (and the preview pictures) into dist/, and the Release tools
# users run: build/release/host/gaugehost and the artwork generator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# Release tools first: the artwork generator feeds the modules, gaugehost draws the previews.
cmake --preset release >/dev/null
cmake --build --preset release --target art_generator gaugehost brevanolis_native tesmora_native

art_dir=build/art
build/release/art/art_generator "$art_dir"

cmake --preset i686 >/dev/null
cmake --build --preset i686

mkdir -p dist
cp build/i686/*.gau dist/
scripts/previews.sh
ls -l dist
