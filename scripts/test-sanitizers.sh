#!/usr/bin/env bash
# Builds the program and its whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs the suite there. Any report fails the
# run: ASan stops at its first error, UBSan through -fno-sanitize-recover, and LeakSanitizer
# at exit, with the leaks of the system libraries below us suppressed in
# scripts/sanitizer-suppressions/lsan.supp.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
cd "$root"
use_utf8_locale

install_missing "${BUILD_PACKAGES[@]}" dbus xauth xvfb

jobs=$(nproc)
build="$root/build-asan"

echo "== sanitizer build"
# Benchmarks measure the plain build; they are left out here.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_SANITIZE=ON -DQUILLET_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"

echo "== test suite under ASan and UBSan"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_invalid_pointer_pairs=0"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizer-suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
