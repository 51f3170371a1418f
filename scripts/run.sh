#!/usr/bin/env bash
# Installs what is missing, builds Quillet and starts its window. With no display to show
# the window on, says how to use the program in the terminal instead and ends.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
caller=$PWD
root=$(repo_root)
cd "$root"

install_missing "${BUILD_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The program and what installing it needs besides (the compressed manual page and changelog).
cmake --build build -j "$(nproc)" --target quillet quillet_compressed_docs

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # The path as the caller types it: relative when called from the project's folder.
    program="$root/build/src/quillet"
    [ "$caller" = "$root" ] && program=build/src/quillet
    cat >&2 <<MESSAGE
No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): the window cannot open here.
Quillet is built; use it in this terminal instead, for example:
  $program --help
  $program --from FOLDER-OF-YOUR-FILES --to FOLDER-FOR-THE-COPIES --prefix "Trip " --dry-run
(the README's "Rename in a terminal" has two sample files to try it on, and its undo)
MESSAGE
    exit 1
fi
exec build/src/quillet
