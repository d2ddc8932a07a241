#!/usr/bin/env bash
# Fuzzes one target with libFuzzer (clang) for a while: ./fuzz.sh TARGET [SECONDS]
# New inputs land in build/fuzz/corpus/TARGET; copy the small interesting ones into fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")"
if [[ $# -lt 1 ]]; then
    echo "usage: ./fuzz.sh TARGET [SECONDS]" >&2
    ls fuzz/corpus >&2
    exit 2
fi
target=$1
seconds=${2:-60}
scripts/install-deps.sh fuzz
source scripts/build-env.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "fuzz_$target"
work=build/fuzz/corpus/$target
mkdir -p "$work"
exec build/fuzz/fuzz/"fuzz_$target" -max_total_time="$seconds" "$work" "fuzz/corpus/$target"
