#!/usr/bin/env bash
# Builds plainly and with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# every test in both; builds the threaded parts (daemon, module, runtime, keeper)
# with ThreadSanitizer and runs their tests; then runs every fuzz target briefly
# on its corpus and its regression inputs; builds, installs and purges the Debian
# packages (as root). Installs the packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# ThreadSanitizer's memory layout does not fit kernels that randomise mmap with
# more than 28 bits; its tests then run without address randomisation.
tsan_launcher=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then
  tsan_launcher=(setarch "$(uname -m)" -R)
fi

for preset in plain sanitize tsan; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  launcher=()
  [ "$preset" = tsan ] && launcher=("${tsan_launcher[@]}")
  "${launcher[@]}" ctest --preset "$preset" -j "$(nproc)"
done
echo "== Debian packages (as root; skipped otherwise) =="
bash scripts/package_test.sh
echo "== fuzz targets =="
bash scripts/fuzz.sh 20
