#!/usr/bin/env bash
# As root: runs the test programs labelled "unprivileged" (tests/CMakeLists.txt says which) once more as the
# unprivileged user nobody, with a home and temporary folder of its own. The clone may lie where nobody
# cannot enter (/root, a mktemp -d folder), so the test programs and the program folder they read are
# copied there; the tests read the program folder only from KESTRIX_TEST_PROGRAM_DIR.
# Argument: the build folder.
set -euo pipefail
build=$1
[ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 || exit 0

mapfile -t programs < <(ctest --test-dir "$build" -N -L unprivileged --show-only=json-v1 \
    | jq -r '.tests[].command[0]' | sort -u)
[ ${#programs[@]} -gt 0 ] || { echo "no test carries the label unprivileged" >&2; exit 1; }
home=$(mktemp -d -p /tmp kestrix-unprivileged.XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir "$home/tests" "$home/program"
cp -a "$build/bin/db" "$build/bin/blog" "$build/bin/template" "$home/program/"
cp "${programs[@]}" "$home/tests/"
chown -R nobody "$home"
chmod 700 "$home"
status=0
for program in "${programs[@]}"; do
    t=$(basename "$program")
    echo "as nobody: $t"
    (cd "$home" && setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$home" KESTRIX_TEST_PROGRAM_DIR="$home/program" \
        QT_QPA_PLATFORM=offscreen "$home/tests/$t" --gtest_brief=1) || status=1
done
[ $status -eq 0 ] || { echo "tests failed as an unprivileged user" >&2; exit 1; }
