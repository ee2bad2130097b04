#!/usr/bin/env bash
# Builds the .gau modules gauges.txt lists (and the preview pictures) into dist/, each with
# its names file, and the Release tools users run: build/release/host/gaugehost and the
# artwork generator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/gauge_list.sh
native=()
for name in "${gauge_names[@]}"; do native+=("${name,,}_native"); done

# Release tools first: the artwork generator feeds the modules, gaugehost draws the previews.
cmake --preset release >/dev/null
cmake --build --preset release --target art_generator gaugehost "${native[@]}"

art_dir=build/art
build/release/art/art_generator "$art_dir"

cmake --preset i686 >/dev/null
cmake --build --preset i686

mkdir -p dist
for name in "${gauge_names[@]}"; do cp "build/i686/$name.gau" "build/i686/$name.names" dist/; done
scripts/previews.sh
ls -l dist
