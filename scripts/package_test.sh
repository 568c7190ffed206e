#!/usr/bin/env bash
# Tests the Debian packages on this machine, as root, and leaves it as it found it:
# builds them, checks their contents and metadata, lintian, the unit's hardening;
# installs them, runs the unit's start command as its user (no systemd runs here),
# gets Access-Accept from radtest, edits the settings and adds a user, reinstalls
# and upgrades keeping both byte for byte, removes (stopping the daemon, keeping
# the data) and purges. Skips with a message when it cannot run here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

skip() { echo "package test SKIPPED: $*"; exit 0; }
fail() { echo "package test FAILED: $*" >&2; exit 1; }
step() { echo "== package test: $* =="; }

[ "$(id -u)" -eq 0 ] || skip "it installs packages and needs root"
for tool in dpkg-deb systemd-analyze setpriv radtest sqlite3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
for path in /usr/lib/tolmara /etc/tolmara /var/lib/tolmara /var/log/tolmara; do
  [ ! -e "$path" ] || skip "$path exists: a Tolmara installation is on this machine and the test would change it"
done
for package in tolmara tolmara-console; do
  ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed ||
    skip "the package $package is installed"
done

user_existed=$(getent passwd tolmara >/dev/null && echo yes || echo no)
run_existed=$([ -e /run/tolmara ] && echo yes || echo no)
work=$(mktemp -d /tmp/tolmara-package-test-XXXXXX)
daemon_pid=""
cleanup() {
  [ -z "$daemon_pid" ] || kill "$daemon_pid" 2>/dev/null || true
  # Whatever state a failed step left them in (unpacked, half-configured, ...).
  local left=()
  for package in tolmara-console tolmara; do
    case "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" in
      ""|not-installed) ;;
      *) left+=("$package") ;;
    esac
  done
  [ ${#left[@]} -eq 0 ] || dpkg --purge --force-depends "${left[@]}" >/dev/null 2>&1 || true
  [ "$user_existed" = yes ] || ! getent passwd tolmara >/dev/null || deluser --system --quiet tolmara >/dev/null 2>&1 || true
  ! getent group tolmara >/dev/null || [ "$user_existed" = yes ] || delgroup --system --quiet tolmara >/dev/null 2>&1 || true
  [ "$run_existed" = yes ] || rm -rf /run/tolmara
  rm -rf "$work"
}
trap cleanup EXIT

step "build"
bash scripts/package.sh > "$work/built"
server_deb=$(sed -n '/\/tolmara_[^/]*\.deb$/p' "$work/built")
console_deb=$(sed -n '/\/tolmara-console_[^/]*\.deb$/p' "$work/built")
[ -f "$server_deb" ] && [ -f "$console_deb" ] || fail "package.sh made no packages"
version=$(build/stage/tolmarad --version | cut -d' ' -f2)

step "contents and metadata"
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$server_deb" Version)" = "$version" ] || fail "server version is not $version"
[ "$(field "$console_deb" Version)" = "$version" ] || fail "console version is not $version"
! field "$server_deb" Depends | grep -qi qt || fail "the server depends on Qt: $(field "$server_deb" Depends)"
for need in libodbc2 libsqliteodbc adduser; do
  field "$server_deb" Depends | grep -q "$need" || fail "the server does not depend on $need"
done
field "$server_deb" Suggests | grep -q odbc-mariadb || fail "the server drivers are not suggested"
field "$console_deb" Depends | grep -q "tolmara (= $version)" || fail "the console does not depend on this server"
field "$console_deb" Depends | grep -q libqt6widgets6 || fail "the console does not depend on Qt Widgets"
dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles > "$work/conffiles"
[ "$(cat "$work/conffiles")" = /etc/tolmara/tolmara.ini ] || fail "conffiles: $(cat "$work/conffiles")"
dpkg-deb -c "$server_deb" > "$work/server.list"
dpkg-deb -c "$console_deb" > "$work/console.list"
while read -r list entry; do
  grep -qF -- "$entry" "$work/$list.list" || fail "$list package lacks $entry"
done <<'LIST'
server ./usr/lib/tolmara/tolmarad
server ./usr/lib/tolmara/Tolmara_Keeper
server ./usr/lib/tolmara/libvantrel.so
server ./usr/lib/tolmara/libdrusket.so
server ./usr/lib/tolmara/AdoCfgTemp.ini
server ./usr/lib/tolmara/service-unit
server ./usr/lib/tolmara/tolmara.ini -> /etc/tolmara/tolmara.ini
server ./usr/lib/tolmara/users.db -> /var/lib/tolmara/db/users.db
server ./usr/lib/tolmara/log -> /var/log/tolmara
server ./usr/sbin/tolmarad -> ../lib/tolmara/tolmarad
server ./etc/tolmara/tolmara.ini
server ./lib/systemd/system/tolmarad.service
server ./usr/share/tolmara/users.db
server ./usr/share/man/man8/tolmarad.8.gz
server ./usr/share/doc/tolmara/copyright
console ./usr/lib/tolmara/TolmaraConf
console ./usr/lib/tolmara/TolmaraAutoRun
console ./usr/bin/TolmaraConf -> ../lib/tolmara/TolmaraConf
console ./lib/systemd/system/TolmaraAutoRun.service
console ./usr/share/man/man1/TolmaraConf.1.gz
LIST
! grep -q "TolmaraConf\|libQt" "$work/server.list" || fail "the server package holds console files"
! awk '{print $2}' "$work/server.list" "$work/console.list" | grep -qv '^root/root$' || fail "a file not owned by root"

step "lintian"
lintian --fail-on error,warning "$server_deb" "$console_deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error,warning "$server_deb" "$console_deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"

step "the unit's hardening"
dpkg-deb -x "$server_deb" "$work/tree"
security=$(systemd-analyze security --offline=true "$work/tree/lib/systemd/system/tolmarad.service" 2>&1 | tail -1)
echo "$security"
score=$(echo "$security" | sed -n 's/.*: \([0-9.]*\) .*/\1/p')
[ -n "$score" ] && awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' || fail "exposure $score is above 2.0"

step "install"
dpkg -i "$server_deb" "$console_deb" >/dev/null
getent passwd tolmara >/dev/null || fail "no user tolmara"
[ "$(stat -c '%a %U:%G' /etc/tolmara/tolmara.ini)" = "640 root:tolmara" ] || fail "settings: $(stat -c '%a %U:%G' /etc/tolmara/tolmara.ini)"
[ "$(stat -c '%U:%G' /var/lib/tolmara/db/users.db)" = tolmara:tolmara ] || fail "the table is not the daemon's"
# Root's registry lives in /var/lib/tolmara: the daemon's user may not rename things there.
[ "$(stat -c '%a %U:%G' /var/lib/tolmara)" = "755 root:root" ] || fail "/var/lib/tolmara is not root's"
[ "$(stat -c '%U:%G' /var/log/tolmara)" = tolmara:tolmara ] || fail "the log directory is not the daemon's"
! ls /etc/systemd/system/*.wants/tolmarad.service /etc/systemd/system/*.wants/TolmaraAutoRun.service 2>/dev/null ||
  fail "a unit was enabled"
! pgrep -f /usr/lib/tolmara/tolmarad >/dev/null || fail "the install started the daemon"
# Its own look at Documentation= would format the pages into man's cache: the pages are looked up here.
systemd-analyze verify --man=no /lib/systemd/system/tolmarad.service /lib/systemd/system/TolmaraAutoRun.service ||
  fail "systemd-analyze verify"
man -w tolmarad.8 TolmaraConf.1 >/dev/null || fail "the manual pages are not found"
[ "$(tolmarad --version)" = "tolmarad $version" ] || fail "tolmarad --version"
as_daemon() { setpriv --reuid=tolmara --regid=tolmara --init-groups "$@"; }
as_daemon tolmarad --check > "$work/check" 2>&1 && fail "the check passes without a secret"
grep -q "Radius/ShareSecret = (empty)" "$work/check" || fail "the check does not show the empty secret"

step "set the secret, choose a port, add a user"
port=$((20000 + RANDOM % 20000))
while ss -Hlun "sport = :$port" | grep -q .; do port=$((port + 1)); done
stored=$(echo "package-test-secret" | tolmarad --protect-secret)
sed -i -e "s/^ShareSecret = .*/ShareSecret = $stored/" -e "s/^Port = .*/Port = $port/" /etc/tolmara/tolmara.ini
sqlite3 /var/lib/tolmara/db/users.db "INSERT INTO users (username, password) VALUES ('pkguser', 'pkg-password');"
as_daemon tolmarad --check --user pkguser > "$work/check" 2>&1 || { cat "$work/check"; fail "the check of the edited settings"; }

# The unit's start command with its environment, as its user (systemd would make /run/tolmara).
start_daemon() {
  local unit=/lib/systemd/system/tolmarad.service exec_start environment
  exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
  environment=$(sed -n 's/^Environment=//p' "$unit")
  if [ "$run_existed" = yes ]; then  # someone else's named objects: the daemon gets its own
    environment="TOLMARA_OBJECT_DIR=$work/objects"
    install -d -o tolmara -g tolmara -m 0750 "$work/objects"
  else
    install -d -o tolmara -g tolmara -m 0750 /run/tolmara
  fi
  # shellcheck disable=SC2086
  setpriv --reuid=tolmara --regid=tolmara --init-groups env $environment $exec_start </dev/null >"$work/daemon.out" 2>&1 &
  daemon_pid=$!
  for _ in $(seq 50); do
    ss -Hlun "sport = :$port" | grep -q . && return 0
    sleep 0.1
  done
  cat "$work/daemon.out"
  fail "the daemon does not listen on $port"
}
answers() {
  radtest pkguser pkg-password "127.0.0.1:$port" 0 package-test-secret > "$work/radtest" 2>&1 || true
  grep -q "Received Access-Accept" "$work/radtest"
}

step "run the unit's start command as tolmara and ask radtest"
start_daemon
[ "$(ps -o user= -p "$daemon_pid")" = tolmara ] || { ps -o user,pid,args -p "$daemon_pid"; cat "$work/daemon.out"; fail "the daemon does not run as tolmara"; }
answers || { cat "$work/radtest"; fail "no Access-Accept"; }
grep -q "Access-Accept for pkguser" /var/log/tolmara/*.log || fail "the log in /var/log/tolmara has no answer"
[ "$(stat -c '%U' /var/log/tolmara/"$(date +%Y%m%d)".log)" = tolmara ] || fail "the log file is not the daemon's"
kill "$daemon_pid"; wait "$daemon_pid" || true; daemon_pid=""

step "reinstall and upgrade keep the settings and the table"
sha256sum /etc/tolmara/tolmara.ini /var/lib/tolmara/db/users.db > "$work/kept"
newer="$version+packagetest"
for deb in "$server_deb" "$console_deb"; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -R "$deb" "$work/repack-$name"
  sed -i -e "s/^Version: .*/Version: $newer/" -e "s/tolmara (= $version)/tolmara (= $newer)/" \
    "$work/repack-$name/DEBIAN/control"
  dpkg-deb --root-owner-group -b "$work/repack-$name" "$work/${name}_newer.deb" >/dev/null
done
dpkg -i "$server_deb" "$console_deb" >/dev/null
sha256sum --quiet -c "$work/kept" || fail "a reinstall changed the settings or the table"
dpkg -i "$work/tolmara_newer.deb" "$work/tolmara-console_newer.deb" >/dev/null
[ "$(dpkg-query -W -f='${Version}' tolmara)" = "$newer" ] || fail "the upgrade did not happen"
sha256sum --quiet -c "$work/kept" || fail "an upgrade changed the settings or the table"
[ "$(stat -c '%a %U:%G' /etc/tolmara/tolmara.ini)" = "640 root:tolmara" ] || fail "the upgrade changed the settings' mode"
start_daemon
answers || { cat "$work/radtest"; fail "no Access-Accept after the upgrade"; }

step "remove stops the daemon and keeps the data"
dpkg -r tolmara-console tolmara >/dev/null
for _ in $(seq 50); do kill -0 "$daemon_pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$daemon_pid" 2>/dev/null || fail "the removal left the daemon running"
wait "$daemon_pid" || true; daemon_pid=""
[ ! -e /usr/lib/tolmara ] || fail "/usr/lib/tolmara is left after removal"
sha256sum --quiet -c "$work/kept" || fail "the removal changed the settings or the table"
[ -d /var/log/tolmara ] || fail "the removal took the logs"

step "purge takes settings, table and logs"
dpkg -P tolmara-console tolmara >/dev/null
for path in /etc/tolmara /var/lib/tolmara /var/log/tolmara /usr/lib/tolmara /usr/sbin/tolmarad /usr/bin/TolmaraConf \
    /lib/systemd/system/tolmarad.service /lib/systemd/system/TolmaraAutoRun.service /usr/share/tolmara \
    /usr/share/doc/tolmara /usr/share/doc/tolmara-console; do
  [ ! -e "$path" ] || fail "$path is left after purge"
done
! dpkg-statoverride --list /etc/tolmara/tolmara.ini >/dev/null || fail "the settings' override is left"
left=$(find /etc /lib/systemd /usr /var -iname '*tolmara*' 2>/dev/null | grep -v "^$root/" || true)
[ -z "$left" ] || fail "left after purge: $left"
echo "package test passed: $(basename "$server_deb") and $(basename "$console_deb"), exposure $score"
