#!/usr/bin/env bash
# Access-Requests per second of the staged daemon at Threads = 1, 2, 4 and 8, on
# the 1,000-user SQLite table of radius_bench.sh and on the same table in a private
# MariaDB server on loopback (a network database, where each worker waits for
# round trips), PAP with four lookups per Access-Accept, radclient -p 32. The
# configurations run interleaved; prints each median and its share of the best on
# the same database, which is what the default Threads is chosen by.
#
#   cmake --build --preset plain --target tolmarad drusket tolmara_standin_module
#   bash bench/radius_threads.sh [RUNS (default 3)] [REPEATS of the 256 requests per run (default 20)]
#
# MariaDB needs root and mariadb-server (scripts/install-deps.sh); without them
# only SQLite is measured.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
repeats=${2:-20}
counts=(1 2 4 8)
source bench/radius_stage.sh

databases=(sqlite)
if [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/mariadbd ]; then
  mariadb_dir="$work/mariadb"
  mariadb_port=$((port + 500))
  while ss -Hltn "sport = :$mariadb_port" | grep -q .; do mariadb_port=$((mariadb_port + 1)); done
  mariadb-install-db --no-defaults --skip-test-db --datadir="$mariadb_dir" --user=root >/dev/null 2>&1
  /usr/sbin/mariadbd --no-defaults --datadir="$mariadb_dir" --socket="$work/mysqld.sock" --port="$mariadb_port" \
    --bind-address=127.0.0.1 --user=root --pid-file="$work/mysqld.pid" --skip-log-bin \
    --character-set-server=utf8mb4 >"$work/mariadbd.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$work/mysqld.sock" ] && break; sleep 0.1; done
  {
    echo "CREATE DATABASE radius;"
    for host in localhost 127.0.0.1; do
      echo "CREATE USER 'radius'@'$host' IDENTIFIED BY 'Rad1us-pw'; GRANT ALL ON radius.* TO 'radius'@'$host';"
    done
    echo "USE radius;"
    users_sql | sed 's/username TEXT PRIMARY KEY/username VARCHAR(64) PRIMARY KEY/'
  } | mariadb --no-defaults -uroot -S "$work/mysqld.sock"
  databases+=(mariadb)
else
  echo "MariaDB not measured: it needs root and mariadb-server" >&2
fi

configs=()
for database in "${databases[@]}"; do
  settings_sed=
  if [ "$database" = mariadb ]; then
    settings_sed="s/^Provider = .*/Provider = MariaDB Unicode/;s/^ConnectionString = .*/ConnectionString = Server=127.0.0.1;Port=$mariadb_port;Database=radius;User=radius;Password=Rad1us-pw/"
  fi
  for threads in "${counts[@]}"; do
    start_daemon "$database-$threads" pap "$threads" "$stage/libdrusket.so"
    configs+=("$database-$threads")
  done
done
settings_sed=
for name in "${configs[@]}"; do wait_ready "$name"; done

declare -A rates
total=$((256 * repeats))
for run in $(seq 1 "$runs"); do
  for name in "${configs[@]}"; do
    began=$EPOCHREALTIME
    summary=$(ask "$name" "$repeats")
    ended=$EPOCHREALTIME
    accepted=$(sed -n 's/.*Accepted *: *//p' <<<"$summary")
    [ "$accepted" = "$total" ] || echo "run $run, $name: $accepted of $total accepted" >&2
    rates[$name]+="$(awk -v n="$total" -v a="$began" -v b="$ended" 'BEGIN { printf "%.0f", n / (b - a) }') "
  done
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Access-Requests per second (PAP, four lookups per accept), median of $runs interleaved runs"
echo "of $total requests; $(nproc) cores; radclient -p 32 on the same machine"
printf '%-8s' database
for threads in "${counts[@]}"; do printf ' %14s' "Threads=$threads"; done
echo
for database in "${databases[@]}"; do
  best=0
  for threads in "${counts[@]}"; do
    m=$(median "${rates[$database-$threads]}")
    best=$(awk -v a="$m" -v b="$best" 'BEGIN { print (a > b) ? a : b }')
  done
  printf '%-8s' "$database"
  for threads in "${counts[@]}"; do
    m=$(median "${rates[$database-$threads]}")
    printf ' %7.0f (%4.2f)' "$m" "$(awk -v a="$m" -v b="$best" 'BEGIN { print a / b }')"
  done
  echo
done
echo "(in brackets: the share of the best on the same database)"
