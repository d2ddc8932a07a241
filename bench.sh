#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark; a benchmark with a reference
# prints the ratio against it. Extra arguments go to each benchmark program. Then the start-ups
# of trolm and the client are timed against Lua's, the client's start to its first idle event
# against a minimal wxWidgets program's (under xvfb-run without a display), and the script
# programs of bench/scripts run with trolm beside their Lua twins (under lua5.4 and
# `luajit -joff`), with the ratios of the CPU times.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
source scripts/build-env.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target benchmarks
for b in build/release/bench/bench_*; do
    [[ -x "$b" ]] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
echo "== start-up against Lua and a minimal wxWidgets program"
python3 bench/startup.py build/release/tools/trolm/trolm --tessarand build/release/app/tessarand
echo "== script programs against lua5.4 and luajit -joff"
python3 bench/run-scripts.py build/release/tools/trolm/trolm
