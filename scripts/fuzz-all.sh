#!/usr/bin/env bash
# Builds the fuzz targets in one fuzz build (clang, libFuzzer, sanitizers) and runs each for a
# while: scripts/fuzz-all.sh [SECONDS] [TARGET...], every target of fuzz/CMakeLists.txt when none
# is named, 30 seconds each by default. Prints a table of the runs, the coverage each run added
# and its findings; a finding's input is kept in build/fuzz/findings/TARGET/ and the run's output
# in build/fuzz/logs/TARGET.log. New inputs land in build/fuzz/corpus/TARGET; copy the small
# interesting ones, and every finding once mended, into fuzz/corpus/TARGET. Exits 1 when a target
# found something. FUZZ_JOBS sets the build's jobs, FUZZ_TIMEOUT the seconds one input may take.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
if [[ $# -gt 0 ]]; then
    targets=("$@")
else
    mapfile -t targets < <(sed -n 's/^tess_fuzz_target(\([a-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt)
fi
for t in "${targets[@]}"; do
    if [[ ! -d fuzz/corpus/$t ]]; then
        echo "fuzz-all: no target '$t' (no fuzz/corpus/$t)" >&2
        exit 2
    fi
done

scripts/install-deps.sh fuzz
source scripts/build-env.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_JOBS:-$jobs}" --target "${targets[@]/#/fuzz_}"

mkdir -p build/fuzz/logs
rows=()
failed=0
for t in "${targets[@]}"; do
    work=build/fuzz/corpus/$t
    findings=build/fuzz/findings/$t
    log=build/fuzz/logs/$t.log
    mkdir -p "$work" "$findings"
    rm -f "$findings"/*
    status=0
    build/fuzz/fuzz/"fuzz_$t" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-25}" \
        -artifact_prefix="$findings/" -print_final_stats=1 "$work" "fuzz/corpus/$t" \
        >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    if [[ -z $runs ]]; then
        runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    fi
    cov_start=$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log" | head -n 1)
    cov_end=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' "$log" | tail -n 1)
    gained=-
    if [[ -n $cov_start && -n $cov_end ]]; then
        gained=$((cov_end - cov_start))
    fi
    found=$(find "$findings" -type f | wc -l)
    if [[ $status -ne 0 && $found -eq 0 ]]; then
        found="exit $status"
    fi
    if [[ $status -ne 0 || $found != 0 ]]; then
        failed=1
    fi
    rows+=("$(printf '%-28s %12s %10s %10s  %s' "$t" "${runs:-0}" "${cov_end:--}" "$gained" "$found")")
    echo "fuzz-all: $t: ${runs:-0} runs, coverage ${cov_end:--} (+$gained), findings: $found"
done

echo
printf '%-28s %12s %10s %10s  %s\n' target runs coverage new findings
printf '%s\n' "${rows[@]}"
exit $failed
