#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  unixodbc unixodbc-dev libsqliteodbc sqlite3
  libssl-dev libsqlite3-dev
  freeradius-utils
  qt6-base-dev fonts-noto-cjk xvfb xauth
  odbc-postgresql odbc-mariadb tdsodbc odbc-mdbtools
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
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The module opens a connection per lookup and relies on the driver manager's
# pool: unixODBC pools only with "Pooling = Yes" under [ODBC] of odbcinst.ini, and
# only drivers whose entry carries CPTimeout.
need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1 (run as root to set it up)" >&2
    exit 1
  fi
}
if ! odbcinst -q -d -n SQLite3 2>/dev/null | grep -q '^CPTimeout'; then
  need_root "the SQLite3 ODBC driver is not registered for pooling"
  odbcinst -i -d -f "$(dirname "$0")/../packaging/odbcinst-sqlite3.ini" >/dev/null
fi
odbcinst_ini=$(odbcinst -j | awk -F': ' '/^DRIVERS/ {print $2}')
if ! awk '/^\[/ {in_odbc = ($0 == "[ODBC]")} in_odbc && /^[ \t]*Pooling[ \t]*=[ \t]*Yes/ {found = 1} END {exit !found}' \
    "$odbcinst_ini"; then
  need_root "connection pooling is off in $odbcinst_ini"
  if grep -q '^\[ODBC\]' "$odbcinst_ini"; then
    sed -i -e '/^\[ODBC\]/,/^\[/{/^[ \t]*Pooling[ \t]*=/d}' -e '/^\[ODBC\]/a Pooling = Yes' "$odbcinst_ini"
  else
    printf '\n[ODBC]\nPooling = Yes\n' >> "$odbcinst_ini"
  fi
fi
