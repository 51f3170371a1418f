#!/usr/bin/env bash
# Builds Quillet in Release (in build-bench/) and runs its benchmark: whole runs through the
# main window and as one command-line process, on the disk and in memory (tmpfs), against cp,
# ls and gio trash on the same files and against the safe ordered floor (bench/floor.c: what a
# safe run promises, done as plainly as C allows, on 1 and 4 workers, and its variant that
# also trashes the originals in order; the unordered floor that promises nothing is a row of
# its own), one file as a whole process, the refusal of 100,000 files,
# the plan of every new name against the run, and 9,999 files to exFAT through FUSE (with
# the undo after it) against cp -r to the same mount, in pairs, with a table of the ratios and
# every target met or not. Arguments go to the benchmark: --pairs N, --large-pairs N,
# --slow-pairs N, --one-pairs N, --dir FOLDER, --only ROW (for a short trial:
# --pairs 1 --large-pairs 1 --slow-pairs 1). The slow-disk row needs root (a loop device and
# a control group), the exFAT row root, the tmpfs rows root or a tmpfs at /dev/shm; elsewhere
# they say why they were skipped.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"

# gio (for the trash baseline) comes with libglib2.0-bin; the slow disk needs mkfs.ext4
# (e2fsprogs) and losetup and mount (mount).
install_missing "${BUILD_PACKAGES[@]}" libglib2.0-bin e2fsprogs mount
# The exFAT row: an image made by exfatprogs, mounted through exfat-fuse.
(install_missing exfatprogs exfat-fuse) || echo "exfatprogs or exfat-fuse could not be installed: the exFAT row is skipped" >&2

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF > /dev/null
cmake --build build-bench -j "$(nproc)" --target quillet_bench
exec build-bench/bench/quillet_bench "$@"
