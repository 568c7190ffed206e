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
  qt6-base-dev fonts-noto-cjk xvfb xauth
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

# Every installed driver gets pooled (a CPTimeout above 0; an operator's own
# value stays). Debian's PostgreSQL entries turn on the driver's communication
# log, a file per process in /tmp: turned off.
pooled_ini=$(awk '
  function close_section() {
    if (is_driver && !pooled) print "CPTimeout=120"
    for (; blanks > 0; blanks--) print ""
  }
  /^[ \t]*\[.*\][ \t]*$/ {
    close_section()
    name = $0
    gsub(/^[ \t]*\[|\][ \t]*$/, "", name)
    is_driver = name != "ODBC"
    is_postgres = name ~ /^PostgreSQL/
    pooled = 0
    print
    next
  }
  /^[ \t]*$/ { blanks++; next }
  { for (; blanks > 0; blanks--) print "" }
  is_driver && /^[ \t]*CPTimeout[ \t]*=/ {
    if ($0 ~ /=[ \t]*[1-9][0-9]*[ \t]*$/) pooled = 1
    else next
  }
  is_postgres && /^[ \t]*CommLog[ \t]*=/ { print "CommLog=0"; next }
  { print }
  END { close_section() }
' "$odbcinst_ini")
if [ "$pooled_ini" != "$(cat "$odbcinst_ini")" ]; then
  need_root "some ODBC drivers in $odbcinst_ini are not registered for pooling"
  printf '%s\n' "$pooled_ini" > "$odbcinst_ini"
fi
