#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
  g++ libtsan2 cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  unixodbc unixodbc-dev libsqliteodbc sqlite3
  libssl-dev libsqlite3-dev
  freeradius-utils
  dpkg-dev lintian
  qt6-base-dev fonts-noto-cjk xvfb xauth xdg-utils
  mariadb-server odbc-mariadb postgresql odbc-postgresql
  tdsodbc odbc-mdbtools
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # The database servers are for the tests, which start private ones: the
  # packages must not start (or enable at boot) the system services.
  guard=/usr/sbin/policy-rc.d
  if [ ! -e "$guard" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$guard"
    chmod 755 "$guard"
    trap 'rm -f "$guard"' EXIT
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
  if [ -n "$(trap -p EXIT)" ]; then
    rm -f "$guard"
    trap - EXIT
  fi
fi

# The module keeps its own connection per worker and renews it every few
# seconds, so that a replaced SQLite file is read anew. The driver manager's pool
# ("Pooling = Yes" under [ODBC] of odbcinst.ini, which earlier versions of this
# script set) would hand the renewed connection the old one back: it is turned off.
need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1 (run as root to set it up)" >&2
    exit 1
  fi
}
if ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
  need_root "the SQLite3 ODBC driver is not registered"
  odbcinst -i -d -f "$(dirname "$0")/../packaging/odbcinst-sqlite3.ini" >/dev/null
fi
odbcinst_ini=$(odbcinst -j | awk -F': ' '/^DRIVERS/ {print $2}')

# Debian's PostgreSQL entries turn on the driver's communication log, a file per
# process in /tmp: turned off. Pooling under [ODBC] goes.
settled_ini=$(awk '
  /^[ \t]*\[.*\][ \t]*$/ {
    name = $0
    gsub(/^[ \t]*\[|\][ \t]*$/, "", name)
    in_odbc = name == "ODBC"
    is_postgres = name ~ /^PostgreSQL/
    print
    next
  }
  in_odbc && /^[ \t]*Pooling[ \t]*=/ { next }
  is_postgres && /^[ \t]*CommLog[ \t]*=/ { print "CommLog=0"; next }
  { print }
' "$odbcinst_ini")
if [ "$settled_ini" != "$(cat "$odbcinst_ini")" ]; then
  need_root "$odbcinst_ini pools connections or logs PostgreSQL's traffic"
  printf '%s\n' "$settled_ini" > "$odbcinst_ini"
fi
