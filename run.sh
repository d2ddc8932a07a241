#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the client.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
source scripts/build-env.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target tessarand
exec build/release/app/tessarand "$@"
