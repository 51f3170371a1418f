#!/usr/bin/env bash
# Installs what is missing, builds Quillet and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"

install_missing "${BUILD_PACKAGES[@]}" xvfb xauth

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quillet

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Quillet on a virtual display (Xvfb)."
    exec xvfb-run -a build/src/quillet
fi
exec build/src/quillet
