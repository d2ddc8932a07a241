#!/usr/bin/env bash
# Builds the release client and takes it the user's way on a private X server without a window
# manager: the File menu, the local-user choice, Return, the guest's house (the same steps as the
# display test app_first_minutes). Run it once before landing a change that touches windows.
# Usage: scripts/try-release-ui.sh [--keep FOLDER] [--desktop]   (--keep writes the screenshots
# there; --desktop runs a window manager and a compositor on that server)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/build-env.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${TESS_JOBS:-$jobs}" --target tessarand tess_settings
exec python3 app/tests/first_minutes.py build/release/app/tessarand build/release/app/tess_settings "$@"
