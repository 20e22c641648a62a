#!/usr/bin/env bash
# Sets up the machine, builds kestrix (or, with the argument kestrixdb, the project file converter) with
# what ships beside it, and starts it. The tests and benchmarks are left to scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:-kestrix}
case "$name" in
    kestrix | kestrixdb) ;;
    *) echo "usage: scripts/run.sh [kestrix|kestrixdb]" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh"
KESTRIX_BUILD_TARGETS=$name "$root/scripts/build.sh"
exec "${KESTRIX_BUILD_DIR:-$root/build}/bin/$name"
