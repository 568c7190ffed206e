#!/usr/bin/env bash
# Builds the system and runs the daemon from build/stage/ in the foreground on the
# embedded default settings. Ctrl-C (or its stop event) stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset plain >/dev/null
cmake --build --preset plain
echo "Starting build/stage/tolmarad (UDP port from build/stage/tolmara.ini); press Ctrl-C to stop it."
exec build/stage/tolmarad
