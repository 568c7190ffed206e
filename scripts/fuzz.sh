#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for SECONDS
# (default 60) on a copy of its seed corpus; a finding fails the script and
# leaves its input under build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(radius config_reader ini_document codecs)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"
mkdir -p build-fuzz/findings
status=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== fuzz_$target for ${seconds}s =="
  # Regression inputs first: each must run clean on its own.
  if compgen -G "fuzz/regressions/$target/*" >/dev/null; then
    build-fuzz/fuzz/fuzz_$target fuzz/regressions/$target/* >/dev/null 2>&1 ||
      { echo "fuzz_$target fails a regression input" >&2; status=1; continue; }
  fi
  if ! build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
      "$corpus" "fuzz/corpus/$target" 2>"build-fuzz/fuzz_$target.log"; then
    tail -40 "build-fuzz/fuzz_$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "build-fuzz/fuzz_$target.log" || true
  fi
done
exit $status
