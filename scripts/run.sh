#!/usr/bin/env bash
# Sets up the machine, builds everything and starts kestrix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
program=${KESTRIX_BUILD_DIR:-$root/build}/bin/kestrix
if [ -x "$program" ]; then
    exec "$program"
fi
echo "Built the engine and the tests; kestrix has no window yet, so there is nothing to start."
