# Sourced by the RADIUS benchmarks: a scratch directory with a 1,000-user SQLite
# table and 256 distinct requests per method, and copies of the stage whose
# daemons it starts, asks and stops again on exit.
#   start_daemon NAME METHOD THREADS MODULE; wait_ready NAME; ask NAME COUNT
stage=build/stage
standin=build/lib/libtolmara_standin_module.so
for need in "$stage/tolmarad" "$stage/libdrusket.so" "$standin"; do
  [ -e "$need" ] || { echo "missing $need: build with the plain preset first (see the top of $0)" >&2; exit 1; }
done
command -v radclient >/dev/null || { echo "radclient missing (freeradius-utils)" >&2; exit 1; }

work=$(mktemp -d /tmp/tolmara-radius-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One user table for every daemon: user0001..user1000, password "<user>-secret"
# (the stand-in's rule, so both answer the same requests alike).
users_sql() {
  echo "CREATE TABLE users (username TEXT PRIMARY KEY, password TEXT, class TEXT, reply TEXT,"
  echo "  challenge TEXT, mobile INTEGER, ipaddr TEXT, ipmask TEXT);"
  echo "BEGIN;"
  for n in $(seq 1 1000); do
    user=$(printf 'user%04d' "$n")
    echo "INSERT INTO users VALUES ('$user', '$user-secret', 'class-$user', NULL, NULL, NULL,"
    echo "  '10.$((n / 256)).$((n % 256)).1', '255.255.255.0');"
  done
  echo "COMMIT;"
}
users_sql | sqlite3 "$work/users.db"

# 256 distinct requests, users spread over the table; PAP and CHAP files.
for request_method in pap chap; do
  attribute=$([ "$request_method" = pap ] && echo User-Password || echo CHAP-Password)
  for n in $(seq 0 255); do
    user=$(printf 'user%04d' $(((n * 389) % 1000 + 1)))
    printf 'User-Name = "%s", %s = "%s-secret"\n\n' "$user" "$attribute" "$user"
  done >"$work/requests-$request_method"
done

port=$((20000 + RANDOM % 20000))
declare -A port_of pid_of method_of
# Lays out a copy of a stage (build/stage unless FROM) and starts its daemon:
# NAME METHOD THREADS MODULE [FROM]
start_daemon() {
  local name=$1 method=$2 threads=$3 module=$4 from=${5:-$stage} dir="$work/$1"
  mkdir -p "$dir" "$work/objects-$name"
  cp "$from/tolmarad" "$from/libvantrel.so" "$dir/"
  cp "$from/../defaults/tolmara.ini" "$dir/"  # as shipped: the staged one is the operator's
  cp "$module" "$dir/libdrusket.so"
  cp "$work/users.db" "$dir/users.db"
  while ss -Hlun "sport = :$port" | grep -q .; do port=$((port + 1)); done
  sed -i -e "s/^Port = .*/Port = $port/" -e "s/^AuthMethod = .*/AuthMethod = $method/" \
    -e "s/^EnableClass = .*/EnableClass = 1/" -e "s/^EnableIPAddr = .*/EnableIPAddr = 1/" \
    -e "s/^\[Radius\]$/[Radius]\nThreads = $threads/" "$dir/tolmara.ini"
  # A caller's own changes to the settings (another database), as sed expressions.
  [ -z "${settings_sed:-}" ] || sed -i -e "$settings_sed" "$dir/tolmara.ini"
  TOLMARA_OBJECT_DIR="$work/objects-$name" "$dir/tolmarad" >"$work/$name.out" 2>&1 &
  pids+=($!)
  pid_of[$name]=$!
  port_of[$name]=$port
  method_of[$name]=$method
  port=$((port + 1))
}

# radclient's summary of COUNT rounds of the method's 256 requests to daemon NAME.
ask() {
  radclient -q -s -p 32 -c "$2" -t 2 -r 3 -f "$work/requests-${method_of[$1]}" "127.0.0.1:${port_of[$1]}" auth \
    testing123 2>&1 || true
}

# Ready, and warmed: the connection pool filled and the table in the page cache.
wait_ready() {
  for _ in $(seq 50); do
    ask "$1" 1 | grep -q 'Accepted *: 256' && return
    sleep 0.2
  done
  echo "daemon $1 did not answer: $(cat "$work/$1.out")" >&2
  exit 1
}
