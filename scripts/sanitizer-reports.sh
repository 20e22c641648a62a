#!/usr/bin/env bash
# Reads the sanitizer reports that a pass wrote into a folder (log_path) and fails on any that comes from
# our own code. Crashes inside the database engine or libmdb are the damaged files that the check and the
# reader run in a child process for; such a child's end is already what the tests look at.
# Argument: the folder.
set -euo pipefail
folder=$1
status=0
for report in "$folder"/*; do
    [ -e "$report" ] || continue
    # The first frame that is neither the sanitizer's own nor the C or C++ runtime's is where it happened.
    where=$(grep -E '^ *#[0-9]+ ' "$report" \
        | grep -v -E 'libasan|libubsan|sanitizer_common|asan_|__interceptor_|/libc\.so|libstdc\+\+|libgcc_s' \
        | head -n 1 || true)
    if [[ "$where" =~ libEngine12\.so|libmdb\.so ]]; then
        continue
    fi
    echo "sanitizer report from our own code ($report):" >&2
    cat "$report" >&2
    status=1
done
exit $status
