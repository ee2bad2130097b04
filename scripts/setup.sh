#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those still missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    g++-mingw-w64-i686 binutils-mingw-w64-i686
    libgtest-dev libunicorn-dev libpng-dev libfreetype-dev fonts-liberation2
    libcpp-httplib-dev nlohmann-json3-dev libcli11-dev libcapstone-dev
    python3 python3-junitparser
)
for option in "$@"; do
    case "$option" in
        --browser)
            packages+=(chromium)
            # A Node.js packaged elsewhere (e.g. NodeSource) carries its own npm and conflicts with Debian's.
            if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
                packages+=(nodejs npm)
            fi
            ;;
        # The libFuzzer build: clang, and its runtimes (fuzzer, sanitizers), only recommended by it.
        --fuzz) packages+=(clang libclang-rt-14-dev) ;;
        *) echo "usage: scripts/setup.sh [--browser] [--fuzz]" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
