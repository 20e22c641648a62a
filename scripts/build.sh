#!/usr/bin/env bash
# Configures and builds into build/ (or $KESTRIX_BUILD_DIR). Extra arguments go to cmake. Everything is
# built unless $KESTRIX_BUILD_TARGETS names the targets to build (separated by blanks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIX_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KESTRIX_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
targets=()
for target in ${KESTRIX_BUILD_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
