#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang (-fsanitize=fuzzer,address,undefined)
# in build-fuzz/ and runs all of them at once, each for a bounded time, starting from the
# seed corpus in fuzz/corpus/<target>/. Fails when any target finds a crash, a leak, a
# sanitizer report, a broken property or an input that hangs.
# Usage: scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"

seconds=${1:-30}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: scripts/fuzz.sh [seconds per target]" >&2
    exit 2
fi

install_missing cmake ninja-build pkg-config qt6-base-dev libglib2.0-dev libacl1-dev libexiv2-dev
install_clang_with_runtime

build="$root/build-fuzz"
echo "== fuzz targets"
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

targets=(fuzz_settingscipher fuzz_splitkeypath fuzz_filter fuzz_namegeneration fuzz_registryreader fuzz_journal)
runs="$build/runs"
rm -rf "$runs"
mkdir -p "$runs"

echo "== fuzzing each target for ${seconds} s"
pids=()
for target in "${targets[@]}"; do
    # New inputs go to a corpus of this run; the seeds in the repository stay as they are.
    mkdir -p "$runs/$target/corpus"
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$runs/$target/" "$runs/$target/corpus" "$root/fuzz/corpus/$target" \
        >"$runs/$target/log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$target/log" | tail -n 1)
    artifacts=$(find "$runs/$target" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
    printf '%-22s %10s executions  exit %d\n' "$target" "${executions:-?}" "$status"
    if [ "$status" -ne 0 ] || [ "$artifacts" -ne 0 ]; then
        failed=1
        echo "---- $target found a problem; its log ($runs/$target/log) ends:"
        tail -n 60 "$runs/$target/log"
        find "$runs/$target" -maxdepth 1 -type f -name '*-*' ! -name log -print
    fi
done
exit "$failed"
