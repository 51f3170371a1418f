#!/usr/bin/env bash
# Runs the loss check for a chosen number of seeds: that many random runs on real folders
# through the real run driver, each checked for a lost file and for an untrue ending.
# Prints the runs and the losses; fails when any run lost a file.
# Usage: scripts/losscheck.sh [runs, default 100000] [first seed, default 0]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"

runs=${1:-100000}
first=${2:-0}
if ! [[ "$runs" =~ ^[0-9]+$ && "$first" =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ]; then
    echo "usage: scripts/losscheck.sh [runs] [first seed]" >&2
    exit 2
fi

install_missing "${BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tst_losscheck
QUILLET_LOSS_RUNS=$runs QUILLET_LOSS_FIRST_SEED=$first QT_QPA_PLATFORM=offscreen \
    build/tests/reliability/tst_losscheck -silent
