#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test; then runs the bad-input tests again
# in an AddressSanitizer/UndefinedBehaviorSanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build=${KESTRIX_BUILD_DIR:-$root/build}
KESTRIX_BUILD_DIR=$build "$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600

# The embedded database keeps lock files and working copies per user: as root, run its tests again as
# an unprivileged user with a home and temporary folder of its own. So do the tests of files and folders that
# root could read or write whatever their mode.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    home=$(mktemp -d)
    chown nobody "$home"
    chmod 700 "$home"
    status=0
    for t in platform_test_FbDatabase engine_test_Tldbdb engine_test_Tfileutility engine_test_TMemIniFile \
        engine_test_Tblogconfig engine_test_Ttemplatemanager; do
        setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
            env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$home" "$build/tests/$t" --gtest_brief=1 || status=1
    done
    rm -rf "$home"
    [ $status -eq 0 ] || { echo "database tests failed as an unprivileged user" >&2; exit 1; }
fi

asan=${KESTRIX_ASAN_BUILD_DIR:-$root/build-asan}
KESTRIX_BUILD_DIR=$asan KESTRIX_BUILD_TYPE=Debug "$root/scripts/build.sh" -DKESTRIX_SANITIZE=ON -DKESTRIX_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$asan" --output-on-failure --parallel "$(nproc)" --timeout 1200 -L fuzz \
    --no-tests=ignore
