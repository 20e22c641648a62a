#!/usr/bin/env bash
# Sets up the machine, builds everything and starts kestrix (or, with the argument kestrixdb, the
# project file converter).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:-kestrix}
case "$name" in
    kestrix | kestrixdb) ;;
    *) echo "usage: scripts/run.sh [kestrix|kestrixdb]" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
program=${KESTRIX_BUILD_DIR:-$root/build}/bin/$name
if [ -x "$program" ]; then
    exec "$program"
fi
echo "Built the engine and the tests; $name has no window yet, so there is nothing to start."
