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
exec "${KESTRIX_BUILD_DIR:-$root/build}/bin/$name"
