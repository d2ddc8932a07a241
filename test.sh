#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (sanitizers on) and runs every test.
# Prints the time of each phase at the end, also when a phase fails.
set -euo pipefail
cd "$(dirname "$0")"

phases=()
phase_start=$(date +%s)
run_start=$phase_start
end_phase() {
    local now
    now=$(date +%s)
    phases+=("$1 $((now - phase_start)) s")
    phase_start=$now
}
# Processor time (user + system) of this script's finished children, in whole seconds, into
# $cpu: the build's share stays comparable on a loaded machine, where its wall time does not.
# `times` runs in this shell (a command substitution would be a child with no children yet).
cpu_file=$(mktemp)
children_cpu() {
    times >"$cpu_file"
    cpu=$(tail -1 "$cpu_file" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%d", t }')
}
build_cpu=""
report_phases() {
    local IFS=','
    rm -f "$cpu_file"
    echo "phase times: ${phases[*]}; total $(($(date +%s) - run_start)) s${build_cpu}"
}
trap report_phases EXIT

scripts/install-deps.sh
end_phase install
source scripts/build-env.sh
cmake --preset test >/dev/null
end_phase configure
children_cpu
cpu_before=$cpu
cmake --build --preset test -j "$jobs"
end_phase build
children_cpu
build_cpu="; build processor time $((cpu - cpu_before)) s"
cd build/test
# Display tests (label "display") need an X server; everything else runs without one.
ctest -j "$jobs" --output-on-failure --timeout 900 -LE display
end_phase "unit tests"
# One at a time: display tests share the server's clipboard and selections, and two programs
# that each wait on the other's selection answer would stall.
# grep reads all of ctest's list: with -q it could end first and pipefail would skip the tests.
if ctest -N -L display | grep 'Test *#' >/dev/null; then
    xvfb-run -a ctest -j 1 --output-on-failure --timeout 900 -L display
fi
end_phase "display tests"
