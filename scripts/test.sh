#!/usr/bin/env bash
# Builds plainly and with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# every test in both; builds the threaded parts (daemon, module, runtime, keeper)
# with ThreadSanitizer and runs their tests; then runs every fuzz target briefly
# on its corpus and its regression inputs. Installs the packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for preset in plain sanitize tsan; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done
echo "== fuzz targets =="
bash scripts/fuzz.sh 20
