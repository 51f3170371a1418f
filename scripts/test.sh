#!/usr/bin/env bash
# Installs what is missing, builds Quillet and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"

# gio and its trash backend (libglib2.0-bin, gvfs) on a session bus of the tests' own (dbus)
# show the trash as a desktop sees it; a file system with a trash of its own is made with
# mkfs.ext4 (e2fsprogs) and mounted over a loop device (mount).
install_missing "${BUILD_PACKAGES[@]}" dbus libglib2.0-bin gvfs xauth xvfb desktop-file-utils appstream clang \
    libclang-rt-14-dev dpkg-dev lintian man-db python3 e2fsprogs mount

jobs=$(nproc)

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
echo "== loss check (seeded random runs of the suite; scripts/losscheck.sh for more)"
grep -h '^loss check:' build/Testing/Temporary/LastTest.log

echo "== Debian package"
"$root/scripts/test-package.sh" "$root/build"

echo "== Windows platform layer under Wine"
"$root/scripts/test-windows.sh"

echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
"$root/scripts/test-sanitizers.sh"

echo "== fuzzing, 30 s per target"
"$root/scripts/fuzz.sh" 30
