#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (sanitizers on) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
source scripts/build-env.sh
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
cd build/test
# Display tests (label "display") need an X server; everything else runs without one.
ctest -j "$jobs" --output-on-failure --timeout 600 -LE display
# One at a time: display tests share the server's clipboard and selections, and two programs
# that each wait on the other's selection answer would stall.
# grep reads all of ctest's list: with -q it could end first and pipefail would skip the tests.
if ctest -N -L display | grep 'Test *#' >/dev/null; then
    xvfb-run -a ctest -j 1 --output-on-failure --timeout 600 -L display
fi
