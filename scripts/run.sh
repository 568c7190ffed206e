#!/usr/bin/env bash
# Builds the system and runs the daemon from build/stage/ in the foreground, its
# log lines on the terminal too. Ctrl-C (or its stop event) stops it.
# build/stage/tolmara.ini and build/stage/users.db are the operator's: a rebuild
# puts the shipped ones there only where none exist (delete one to get it back).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset plain >/dev/null
cmake --build --preset plain
echo "Starting build/stage/tolmarad (UDP port from build/stage/tolmara.ini); press Ctrl-C to stop it."
exec build/stage/tolmarad --foreground
