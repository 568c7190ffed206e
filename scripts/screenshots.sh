#!/usr/bin/env bash
# Runs the console on a private Xvfb display: the staged TolmaraConf from a copy of
# the stage (starting the daemon and the keeper, a second start leaving one
# window), then one PNG per page of the sheet into docs/screenshots/. The same
# settings every time, so that a second run changes no picture.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset plain >/dev/null
cmake --build --preset plain --target tolmara_stage_all console_screenshots >/dev/null
root=$(pwd)
out="$root/docs/screenshots"
mkdir -p "$out"

work=$(mktemp -d /tmp/tolmara-screens-XXXXXX)
xvfb_pid=""
console_pid=""
cleanup() {
  [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null || true
  "$root/build/bin/console_screenshots" stop 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -r build/stage "$work/install"
cp build/defaults/tolmara.ini build/defaults/users.db "$work/install/"  # the staged ones are the operator's
# The default settings as they ship, port 1812 included, so that every run
# gives the same pictures: the Radius page shows the port.
port=$(sed -n 's/^Port = //p' "$work/install/tolmara.ini")
if ss -Hlun "sport = :$port" | grep -q .; then
  echo "UDP port $port is taken; the screenshots show the shipped settings and need it free" >&2
  exit 1
fi
export TOLMARA_OBJECT_DIR="$work/objects" TOLMARA_REGISTRY_DIR="$work/registry"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8
mkdir -p "$TOLMARA_OBJECT_DIR" "$TOLMARA_REGISTRY_DIR"

# A display of our own: Xvfb writes the number it took to the descriptor given.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 display <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

wait_for() {  # wait_for SECONDS COMMAND...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
mutexes_up() {
  [ -e "$TOLMARA_OBJECT_DIR/QUELTO_MUTEX_TOLMARAD_26581944.mutex" ] &&
    [ -e "$TOLMARA_OBJECT_DIR/QUELTO_MUTEX_TOLMARA_KEEPER_26581944.mutex" ]
}
server_down() { ! ps -eo args | grep -q "^$work/install/\(tolmarad\|Tolmara_Keeper\)"; }

"$work/install/TolmaraConf" 2>"$work/console.log" &
console_pid=$!
wait_for 20 mutexes_up || { echo "the console did not start the server" >&2; cat "$work/console.log" >&2; exit 1; }
echo "TolmaraConf runs on $DISPLAY and has started tolmarad and Tolmara_Keeper"
sleep 1
"$work/install/TolmaraConf" && echo "a second start ended at once (code 0); one console remains"
"$root/build/bin/console_screenshots" screen "$out/0-desktop.png"
kill "$console_pid"
wait "$console_pid" 2>/dev/null || true
console_pid=""
"$root/build/bin/console_screenshots" stop
wait_for 10 server_down

"$root/build/bin/console_screenshots" pages "$work/install" "$out"
echo "screenshots in $out:"
ls "$out"
