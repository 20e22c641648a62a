#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test; then runs the bad-input tests again
# in an AddressSanitizer/UndefinedBehaviorSanitizer build, where no report may come from our own code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build=${KESTRIX_BUILD_DIR:-$root/build}
KESTRIX_BUILD_DIR=$build "$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600

"$root/scripts/test-unprivileged.sh" "$build"

asan=${KESTRIX_ASAN_BUILD_DIR:-$root/build-asan}
KESTRIX_BUILD_DIR=$asan KESTRIX_BUILD_TYPE=Debug "$root/scripts/build.sh" -DKESTRIX_SANITIZE=ON -DKESTRIX_BUILD_BENCH=OFF
# The reports go to files, so that those of our child processes (whose errors go nowhere) are seen too.
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
if ! ASAN_OPTIONS=detect_leaks=0:log_path=$reports/asan UBSAN_OPTIONS=print_stacktrace=1:log_path=$reports/ubsan \
    ctest --test-dir "$asan" --output-on-failure --parallel "$(nproc)" --timeout 1200 -L fuzz --no-tests=ignore; then
    cat "$reports"/* 2>/dev/null >&2 || true
    exit 1
fi
"$root/scripts/sanitizer-reports.sh" "$reports"
