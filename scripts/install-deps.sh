#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  unixodbc unixodbc-dev libsqliteodbc sqlite3
  libssl-dev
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

# The driver manager pools connections to a driver only when its entry carries
# CPTimeout; the module opens a connection per lookup and relies on the pool.
if ! odbcinst -q -d -n SQLite3 2>/dev/null | grep -q '^CPTimeout'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "the SQLite3 ODBC driver is not registered for pooling (run as root to register it)" >&2
    exit 1
  fi
  odbcinst -i -d -f "$(dirname "$0")/../packaging/odbcinst-sqlite3.ini" >/dev/null
fi
