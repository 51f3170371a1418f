#!/usr/bin/env bash
# Runs the loss check for a chosen number of seeds: that many random runs on real folders
# through the real run driver, each checked for a lost file and for an untrue ending.
# The seeds run in chunks, one test process each, so that no process comes near Qt Test's
# time limit per test function however loaded the machine; each chunk prints its line as
# it ends. Prints the runs and the losses in total; fails when any run lost a file or
# ended untruly.
# Usage: scripts/losscheck.sh [runs, default 100000] [first seed, default 0]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"

runs=${1:-100000}
first=${2:-0}
if ! [[ "$runs" =~ ^[0-9]+$ && "$first" =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ] ||
    [ $((first + runs - 1)) -gt 2147483647 ]; then
    echo "usage: scripts/losscheck.sh [runs] [first seed]" >&2
    exit 2
fi

install_missing "${BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tst_losscheck

# A chunk takes some seconds on a quiet machine; its limit (in ms) leaves room for a
# machine many times slower.
chunk=2000
export QTEST_FUNCTION_TIMEOUT=3600000 QT_QPA_PLATFORM=offscreen

start=$SECONDS
done_runs=0 losses=0 untrue=0 succeeded=0 failed_chunks=0
while [ "$done_runs" -lt "$runs" ]; do
    size=$((runs - done_runs < chunk ? runs - done_runs : chunk))
    seed=$((first + done_runs))
    status=0
    output=$(QUILLET_LOSS_RUNS=$size QUILLET_LOSS_FIRST_SEED=$seed build/tests/reliability/tst_losscheck -silent 2>&1) ||
        status=$?
    line=$(grep '^loss check:' <<<"$output" || true)
    done_runs=$((done_runs + size))
    if [[ "$line" =~ ^loss\ check:\ ([0-9]+)\ runs,\ ([0-9]+)\ losses,\ ([0-9]+)\ untrue\ endings\ \(([0-9]+)\ ended ]]; then
        losses=$((losses + BASH_REMATCH[2]))
        untrue=$((untrue + BASH_REMATCH[3]))
        succeeded=$((succeeded + BASH_REMATCH[4]))
    fi
    printf '[%d/%d runs, %ds] %s\n' "$done_runs" "$runs" $((SECONDS - start)) "${line:-seeds $seed to $((seed + size - 1)): no figure}"
    if [ "$status" -ne 0 ]; then
        failed_chunks=$((failed_chunks + 1))
        echo "---- seeds $seed to $((seed + size - 1)) failed (exit $status):"
        grep -v '^loss check:' <<<"$output" || true
    fi
done

echo "loss check: $runs runs, $losses losses, $untrue untrue endings ($succeeded ended in success;" \
    "seeds $first to $((first + runs - 1))) in $((SECONDS - start)) s"
[ "$failed_chunks" -eq 0 ]
