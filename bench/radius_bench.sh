#!/usr/bin/env bash
# Access-Requests per second of the staged daemon, driven by radclient -p 32 with
# 256 distinct requests for a 1,000-user SQLite table (Class and framed address
# on: four lookups per Access-Accept), for PAP and for CHAP, at the default
# Threads (1). In the same run, and interleaved with it, the same load against:
#   - the same daemon at Threads = 2;
#   - a floor: the same daemon with the stand-in module that answers without a
#     database, which is what radclient, loopback and our packet path cost (goal:
#     ours at least 0.65 of it).
# Prints the median rate of each and the ratios, and the daemon's processor time
# per request, which a machine shared with other work disturbs less.
#
#   cmake --build --preset plain --target tolmarad drusket tolmara_standin_module
#   bash bench/radius_bench.sh [RUNS (default 5)] [REPEATS of the 256 requests per run (default 40)]
#
# With BASELINE_STAGE set to the stage of another build (an older commit built in
# a worktree), its daemon at the default Threads runs interleaved as well, and the
# change against it is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
repeats=${2:-40}
source bench/radius_stage.sh

cores=$(nproc)
default_threads=1  # the daemon's default Threads
configs=()
for method in pap chap; do
  start_daemon "$method-ours" "$method" "$default_threads" "$stage/libdrusket.so"
  start_daemon "$method-t2" "$method" 2 "$stage/libdrusket.so"
  start_daemon "$method-floor" "$method" "$default_threads" "$standin"
  configs+=("$method-ours" "$method-t2" "$method-floor")
  if [ -n "${BASELINE_STAGE:-}" ]; then
    start_daemon "$method-base" "$method" "$default_threads" "$BASELINE_STAGE/libdrusket.so" "$BASELINE_STAGE"
    configs+=("$method-base")
  fi
done

for name in "${configs[@]}"; do wait_ready "$name"; done

# The daemon's processor time (user and system, all threads) in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/${pid_of[$1]}/stat"; }
tick_us=$((1000000 / $(getconf CLK_TCK)))

declare -A rates cpu_costs
total=$((256 * repeats))
for run in $(seq 1 "$runs"); do
  for name in "${configs[@]}"; do
    ticks_before=$(cpu_ticks "$name")
    began=$EPOCHREALTIME
    summary=$(ask "$name" "$repeats")
    ended=$EPOCHREALTIME
    ticks_after=$(cpu_ticks "$name")
    accepted=$(sed -n 's/.*Accepted *: *//p' <<<"$summary")
    if [ "$accepted" != "$total" ]; then
      echo "run $run, $name: $accepted of $total accepted" >&2
      echo "$summary" >&2
    fi
    rates[$name]+="$(awk -v n="$total" -v a="$began" -v b="$ended" 'BEGIN { printf "%.0f", n / (b - a) }') "
    cpu_costs[$name]+="$(awk -v n="$total" -v t="$((ticks_after - ticks_before))" -v us="$tick_us" \
      'BEGIN { printf "%.1f", t * us / n }') "
  done
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Access-Requests per second, median of $runs interleaved runs of $total requests each"
echo "(radclient -p 32; $cores cores; default Threads = $default_threads; the machine may be shared)"
printf '%-6s %12s %12s %12s %9s %11s\n' method ours Threads=2 floor T2/ours "ours/floor"
for method in pap chap; do
  ours=$(median "${rates[$method-ours]}")
  t2=$(median "${rates[$method-t2]}")
  floor=$(median "${rates[$method-floor]}")
  ratio=$(awk -v a="$ours" -v b="$floor" 'BEGIN { print a / b }')
  printf '%-6s %12.0f %12.0f %12.0f %9.2f %6.2f %s\n' "$method" "$ours" "$t2" "$floor" \
    "$(awk -v a="$t2" -v b="$ours" 'BEGIN { print a / b }')" "$ratio" \
    "$(awk -v r="$ratio" 'BEGIN { print (r >= 0.65) ? "(goal 0.65 met)" : "(goal 0.65 MISSED)" }')"
done
echo
echo "The daemon's own processor time per Access-Request (microseconds, all threads; a figure"
echo "that a busy machine disturbs less than the rates), median of the same runs"
printf '%-6s %12s %12s %12s %16s\n' method ours Threads=2 floor "ours - floor"
for method in pap chap; do
  ours=$(median "${cpu_costs[$method-ours]}")
  t2=$(median "${cpu_costs[$method-t2]}")
  floor=$(median "${cpu_costs[$method-floor]}")
  printf '%-6s %12.1f %12.1f %12.1f %16.1f\n' "$method" "$ours" "$t2" "$floor" \
    "$(awk -v a="$ours" -v b="$floor" 'BEGIN { print a - b }')"
done
if [ -n "${BASELINE_STAGE:-}" ]; then
  echo
  echo "Against the baseline build in $BASELINE_STAGE (both at Threads = $default_threads)"
  printf '%-6s %12s %12s %9s %14s %14s\n' method "ours /s" "baseline /s" ratio "ours us/req" "baseline us/req"
  for method in pap chap; do
    ours=$(median "${rates[$method-ours]}")
    base=$(median "${rates[$method-base]}")
    printf '%-6s %12.0f %12.0f %9.2f %14.1f %14.1f\n' "$method" "$ours" "$base" \
      "$(awk -v a="$ours" -v b="$base" 'BEGIN { print a / b }')" \
      "$(median "${cpu_costs[$method-ours]}")" "$(median "${cpu_costs[$method-base]}")"
  done
fi
echo
echo "Each run (requests per second):"
for name in "${configs[@]}"; do echo "  $name: ${rates[$name]}"; done
