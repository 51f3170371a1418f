#!/usr/bin/env bash
# Builds Quillet in Release (in build-bench/) and runs its benchmark: whole runs through the
# main window and as one command-line process, against cp, ls and gio trash on the same
# files, and the plan of every new name against the run; a table of the ratios.
# Arguments go to the benchmark: --runs N, --large-runs N, --dir FOLDER, --only SCENARIO.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"

# gio (for the trash baseline) comes with libglib2.0-bin.
install_missing "${BUILD_PACKAGES[@]}" libglib2.0-bin

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF > /dev/null
cmake --build build-bench -j "$(nproc)" --target quillet_bench
exec build-bench/bench/quillet_bench "$@"
