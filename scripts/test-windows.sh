#!/usr/bin/env bash
# Builds the Windows platform layer and its tests with mingw-w64 and runs them under wine,
# in a fresh wine prefix of its own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"
use_utf8_locale

install_missing cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest

jobs=$(nproc)
build="$root/build-windows"

echo "== build (x86_64-w64-mingw32)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
cmake --build "$build" -j "$jobs"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillet-wine.XXXXXX")
# The prefix, HOME and the data folder share one file system, so wine's recycle bin (the
# desktop trash below XDG_DATA_HOME) takes files by renaming them.
mkdir -p "$scratch/home" "$scratch/data"
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
# Without winedbg disabled, a crashing test can end with status 0 in wine's crash debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY

cleanup() {
    wineserver -k || true
    rm -rf "$scratch"
}
trap cleanup EXIT

echo "== wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w

echo "== test under wine"
# One test at a time: the tests of one prefix share its registry and recycle bin.
ctest --test-dir "$build" --output-on-failure | tr -d '\r'
