#!/usr/bin/env bash
# Where the staged daemon's processor time goes under radclient -p 32 (the load of
# radius_bench.sh: 1,000 users, four lookups per Access-Accept): perf samples of
# the daemon with call graphs, each put in the first group that its stack shows
# from the innermost frame out, and the share of samples inside a lock.
#
#   cmake --build --preset plain --target tolmarad drusket tolmara_standin_module
#   bash bench/radius_profile.sh [THREADS (default 1)] [pap|chap (default pap)] [SECONDS (default 4)]
set -euo pipefail
cd "$(dirname "$0")/.."

threads=${1:-1}
method=${2:-pap}
seconds=${3:-4}
for tool in perf python3; do
  command -v "$tool" >/dev/null || { echo "$tool missing (linux-perf, python3)" >&2; exit 1; }
done
source bench/radius_stage.sh

start_daemon profiled "$method" "$threads" "$stage/libdrusket.so"
wait_ready profiled
ask profiled 100000 >/dev/null &
pids+=($!)
sleep 0.5
perf record -q -F 700 --call-graph dwarf,16384 -p "${pid_of[profiled]}" -o "$work/perf.data" -- sleep "$seconds" \
  >/dev/null 2>&1
perf script -i "$work/perf.data" 2>/dev/null >"$work/perf.script"

echo "tolmarad, Threads = $threads, $method: share of $(grep -c '^tolmarad' "$work/perf.script" || true) samples"
python3 - "$work/perf.script" <<'PY'
import collections, sys
groups = [  # (group, a text in a frame's symbol), most specific first
    ("SQLite: prepare (SQLPrepare)", "sqlite3_prepare"), ("SQLite: run (SQLExecute)", "sqlite3_step"),
    ("SQLite: finalize", "sqlite3_finalize"), ("driver manager: connect from the pool", "SQLDriverConnect"),
    ("driver manager: disconnect to the pool", "SQLDisconnect"), ("driver manager: statement handles", "AllocateStatement"),
    ("driver manager: statement handles", "Recordset::Close"), ("driver manager: other calls", "SQL"),
    ("text log", "txtlog"), ("duplicate cache", "DuplicateCache"), ("send", "sendto"), ("receive", "recv"),
    ("MD5 and HMAC", "Md5"), ("MD5 and HMAC", "Hmac")]
shares, locked, total = collections.Counter(), 0, 0
for sample in open(sys.argv[1]).read().split("\n\n"):
    frames = [line.strip().split(" ", 1)[-1].split("+")[0] for line in sample.strip().split("\n")[1:]]
    if not frames:
        continue
    total += 1
    locked += any("lll_lock" in f or "pthread_mutex" in f or "futex" in f for f in frames)
    group = next((g for f in frames for g, key in groups if key in f), "the rest: scheduling, packet path, ...")
    shares[group] += 1
for group, count in shares.most_common():
    print(f"{100 * count / total:6.1f}%  {group}")
print(f"{100 * locked / total:6.1f}%  of all samples are inside a lock (counted in the groups above too)")
PY
