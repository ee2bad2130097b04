#!/usr/bin/env bash
# Builds the two .gau modules (and the preview pictures) into dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh

jobs=$(nproc)
# Native tools first: the artwork generator and the host emulator.
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGAU_DIR="$root/dist" >/dev/null
ninja -C build/native -j "$jobs"

art_dir="$root/build/art"
if [[ -x build/native/art/art_generator ]]; then
    build/native/art/art_generator "$art_dir"
fi

cmake -S . -B build/i686 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-mingw.cmake \
    -DCMAKE_BUILD_TYPE=Release -DART_DIR="$art_dir" >/dev/null
ninja -C build/i686 -j "$jobs"

mkdir -p dist
cp build/i686/*.gau dist/
if [[ -x build/native/host/gaugehost && -x scripts/previews.sh ]]; then
    scripts/previews.sh
fi
ls -l dist
