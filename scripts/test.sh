#!/usr/bin/env bash
# Builds plainly and with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# every test in both. Installs the packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for preset in plain sanitize; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done
