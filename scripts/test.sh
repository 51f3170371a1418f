#!/usr/bin/env bash
# Installs what is missing, builds Quillet and runs every test: the suite, the Debian
# package, the Windows platform layer under wine, the suite under the sanitizers, and
# fuzzing. Every stage runs even when an earlier one failed; at the end come the rows the
# tests skipped, one line per reason, and a table of the stages. Fails when any stage failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"
use_utf8_locale

# gio and its trash backend (libglib2.0-bin, gvfs) on a session bus of the tests' own (dbus)
# show the trash as a desktop sees it; DejaVu Sans is the wide face the window tests fit
# captions in; a file system with a trash of its own is made with mkfs.ext4 (e2fsprogs) and
# mounted over a loop device (mount).
install_missing "${BUILD_PACKAGES[@]}" fonts-dejavu-core dbus libglib2.0-bin gvfs xauth xvfb \
    desktop-file-utils appstream dpkg-dev lintian man-db python3 e2fsprogs mount
install_clang_with_runtime
# The disks a run is tested on: btrfs and XFS images, exFAT, NTFS and FAT through their FUSE
# drivers (where the kernel has no driver of its own), and a FUSE view of another folder. A
# disk whose tools cannot be had skips its rows, saying why, so these do not stop the tests.
(install_missing btrfs-progs xfsprogs exfatprogs exfat-fuse ntfs-3g dosfstools fusefat bindfs fuse3) \
    || echo "some disk tools could not be installed: the rows of those disks are skipped" >&2
# Qt's GTK platform theme: the window's indicators are checked under GTK's dark Adwaita,
# on a display of Xvfb's. Without it that check is skipped, saying why.
(install_missing zsh fish) \
    || echo "zsh or fish could not be installed: the syntax check of its completion is skipped" >&2
(install_missing qt6-gtk-platformtheme) \
    || echo "Qt's GTK platform theme could not be installed: the check under the GTK theme is skipped" >&2

jobs=$(nproc)
logs=(build/Testing/Temporary/LastTest.log build-windows/Testing/Temporary/LastTest.log
    build-asan/Testing/Temporary/LastTest.log)
# A stage that stops before its tests must not leave the figures of an earlier run behind.
rm -f "${logs[@]}"

suite() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build -j "$jobs"
    local status=0
    ctest --test-dir build --output-on-failure -j "$jobs" || status=$?
    echo "loss check (seeded random runs of the suite; scripts/losscheck.sh for more):"
    grep -h -m 1 '^loss check:' build/Testing/Temporary/LastTest.log || echo "no figure: the loss check did not run"
    return "$status"
}

run_stage "build and test" suite
run_stage "Debian package" "$root/scripts/test-package.sh" "$root/build"
run_stage "Windows platform layer under wine" "$root/scripts/test-windows.sh"
run_stage "test suite under ASan and UBSan" "$root/scripts/test-sanitizers.sh"
run_stage "fuzzing, 30 s per target" "$root/scripts/fuzz.sh" 30

skipped_rows "${logs[@]}"
stage_summary
