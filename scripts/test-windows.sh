#!/usr/bin/env bash
# Builds the whole program for Windows with mingw-w64 against a static Qt for Windows
# (built once from Debian's qt6-base source by build-qt-windows.sh and kept outside the
# tree), and tests it under Wine, each part in a fresh Wine prefix of its own.
#
# Usage: test-windows.sh [PART...]   (all parts when none is named)
#   qt        builds Qt for Windows unless it is built already
#   build     configures and builds build-windows/ (the program, its tests, the package)
#   tests     the tests the tree builds for Windows, under CTest and Wine
#   console   the terminal mode from cmd.exe (tests/windows/console.sh)
#   package   the zip and the installer, installed and uninstalled (tests/windows/installer.sh)
#   window    the window on a display of its own, with screenshots (tests/windows/window-scenario.sh)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"
use_utf8_locale

# Wine's fonts (Tahoma, Marlett, the old bitmap faces), NSIS for the installer, and a
# display with a window manager for the window (Xvfb, openbox, xdotool, ImageMagick's
# import for the screenshots, xdpyinfo to know the display is up).
install_missing cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 fonts-wine googletest nsis unzip \
    python3 xvfb openbox xdotool imagemagick x11-utils util-linux

jobs=$(nproc)
build="$root/build-windows"
# Fixed before the Wine prefixes below give HOME another value.
export QUILLET_CACHE=${QUILLET_CACHE:-$HOME/.cache/quillet}
parts=("$@")
[ ${#parts[@]} -ne 0 ] || parts=(qt build tests console package window)

# A fresh prefix, HOME and data folder on one file system, so Wine's recycle bin (the
# desktop trash below XDG_DATA_HOME) takes files by renaming them.
scratch=""
new_prefix() {
    [ -z "$scratch" ] || { wineserver -k 2>/dev/null || true; rm -rf "$scratch"; }
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillet-wine.XXXXXX")
    mkdir -p "$scratch/home" "$scratch/data"
    export HOME="$scratch/home"
    export XDG_DATA_HOME="$scratch/data"
    export WINEPREFIX="$scratch/prefix"
    # Wine 10 asks for the session's runtime folder and says so on the program's output where
    # there is none (a login without a session, as su gives).
    if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ] || [ ! -O "$XDG_RUNTIME_DIR" ]; then
        mkdir -m 0700 "$scratch/runtime"
        export XDG_RUNTIME_DIR="$scratch/runtime"
    fi
    export WINEDEBUG=-all
    # Without winedbg disabled, a crashing test can end with status 0 in wine's crash debugger.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
    unset DISPLAY WAYLAND_DISPLAY
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # Wine 8 does not load Debian's fonts-wine from /usr/share/wine/fonts: without them in
    # the prefix Qt draws with a serif face and the title bars' buttons with letters.
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
}
cleanup() {
    [ -z "$scratch" ] && return 0
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

qt_prefix() { "$root/scripts/build-qt-windows.sh" --print-prefix | tail -n 1; }

for part in "${parts[@]}"; do
    case $part in
    qt)
        echo "== Qt for Windows"
        "$root/scripts/build-qt-windows.sh" -j "$jobs"
        ;;
    build)
        echo "== build (x86_64-w64-mingw32)"
        qt=$(qt_prefix)
        [ -f "$qt/READY" ] || { echo "Qt for Windows is not built ($qt): run $0 qt" >&2; exit 1; }
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$qt"
        cmake --build "$build" -j "$jobs"
        cmake --build "$build" --target windows_package
        ;;
    tests)
        echo "== tests under wine"
        new_prefix
        # One test at a time: the tests of one prefix share its registry and recycle bin.
        ctest --test-dir "$build" --output-on-failure | tr -d '\r'
        ;;
    console)
        echo "== the terminal mode in cmd.exe"
        new_prefix
        "$root/tests/windows/console.sh" "$build"
        ;;
    package)
        echo "== the zip and the installer"
        new_prefix
        "$root/tests/windows/installer.sh" "$build"
        ;;
    window)
        echo "== the window under wine"
        # Wine 8 (Debian 12) draws the program's windows into Xvfb and takes xdotool's clicks;
        # under Wine 10 (Debian 13) the windows exist but nothing of them is drawn there and
        # clicks reach no control, which is not yet understood. The scenario is not run there
        # rather than fail on what Wine shows.
        wine_major=$(wine --version 2>/dev/null | sed -n 's/^wine-\([0-9]*\).*/\1/p')
        if [ -n "$wine_major" ] && [ "$wine_major" -gt 8 ]; then
            echo "window scenario: skipped: under $(wine --version) the window draws nothing into Xvfb here (Wine 8 runs it)"
        else
            new_prefix
            "$root/tests/windows/window-scenario.sh" "$build" "$build/screenshots"
        fi
        ;;
    *)
        echo "unknown part: $part (qt, build, tests, console, package, window)" >&2
        exit 2
        ;;
    esac
done
