#!/usr/bin/env bash
# As root: runs the tests of the embedded database (its lock files and working copies are per user) and
# of files and folders that root could read or write whatever their mode once more as the unprivileged
# user nobody, with a home and temporary folder of its own. The clone may lie where nobody cannot enter
# (/root, a mktemp -d folder), so the test programs and the program folder they read are copied there.
# Argument: the build folder.
set -euo pipefail
build=$1
[ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 || exit 0

tests=(platform_test_FbDatabase engine_test_Tldbdb engine_test_Tfileutility engine_test_TMemIniFile
    engine_test_Tblogconfig engine_test_Ttemplatemanager ui_test_UnitFormMain)
home=$(mktemp -d -p /tmp kestrix-unprivileged.XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir "$home/tests" "$home/program"
cp -a "$build/bin/db" "$build/bin/blog" "$build/bin/template" "$home/program/"
for t in "${tests[@]}"; do
    cp "$build/tests/$t" "$home/tests/"
done
chown -R nobody "$home"
chmod 700 "$home"
status=0
for t in "${tests[@]}"; do
    (cd "$home" && setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$home" KESTRIX_TEST_PROGRAM_DIR="$home/program" \
        QT_QPA_PLATFORM=offscreen "$home/tests/$t" --gtest_brief=1) || status=1
done
[ $status -eq 0 ] || { echo "tests failed as an unprivileged user" >&2; exit 1; }
