#!/usr/bin/env bash
# Builds the Debian packages from the plain build's stage:
#   build/packages/tolmara_<version>_<arch>.deb          the server (no Qt)
#   build/packages/tolmara-console_<version>_<arch>.deb  the console and its autostart unit
# The version is the project's one version (CMakeLists.txt), as tolmarad --version says it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
umask 022
bash scripts/install-deps.sh
cmake --preset plain >/dev/null
cmake --build --preset plain --target tolmara_stage_all

stage=$root/build/stage
defaults=$root/build/defaults
source_dir=$root/packaging/debian
out=$root/build/packages
work=$root/build/deb
version=$("$stage/tolmarad" --version | cut -d' ' -f2)
arch=$(dpkg --print-architecture)
date=$(git log -1 --format=%aD 2>/dev/null || date -R)
lib=usr/lib/tolmara
rm -rf "$work" && mkdir -p "$work" "$out"

filled() {  # filled PACKAGE FILE: FILE with the @ fields filled in
  sed -e "s/@PACKAGE@/$1/g" -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" "$2"
}

# copyright, changelog and a manual page for PACKAGE in TREE
add_docs() {
  local package=$1 tree=$2 page=$3 section=$4
  install -d "$tree/usr/share/doc/$package" "$tree/usr/share/man/man$section"
  install -m 0644 "$source_dir/copyright" "$tree/usr/share/doc/$package/copyright"
  filled "$package" "$source_dir/changelog.in" | gzip -9n > "$tree/usr/share/doc/$package/changelog.gz"
  filled "$package" "$source_dir/$page.$section" | gzip -9n > "$tree/usr/share/man/man$section/$page.$section.gz"
}

add_programs() {  # add_programs TREE FILE...: stripped, into /usr/lib/tolmara
  local tree=$1; shift
  install -d "$tree/$lib"
  for file in "$@"; do
    case $file in
      *.so) install -m 0644 "$stage/$file" "$tree/$lib/$file"
            strip --strip-unneeded --remove-section=.comment --remove-section=.note "$tree/$lib/$file" ;;
      *) install -m 0755 "$stage/$file" "$tree/$lib/$file"
         strip --remove-section=.comment --remove-section=.note "$tree/$lib/$file" ;;
    esac
  done
}

# The libraries the ELF files of TREE need, as Debian names their packages.
shared_library_depends() {
  local tree=$1 files
  mkdir -p "$work/shlibs/debian"
  printf 'Source: tolmara\n\nPackage: tolmara\nArchitecture: any\n' > "$work/shlibs/debian/control"
  files=$(find "$tree/$lib" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print)
  (cd "$work/shlibs" && dpkg-shlibdeps -O --ignore-missing-info -l"$work/tolmara/$lib" -xtolmara $files 2>/dev/null) |
    sed -n 's/^shlibs:Depends=//p'
}

finish() {  # finish PACKAGE TREE DEPENDS: control, md5sums, the .deb
  local package=$1 tree=$2 depends=$3
  install -d "$tree/DEBIAN"
  for script in postinst prerm postrm; do
    [ -e "$source_dir/$package.$script" ] && install -m 0755 "$source_dir/$package.$script" "$tree/DEBIAN/$script"
  done
  local size
  size=$(du -sk --exclude=DEBIAN "$tree" | cut -f1)
  filled "$package" "$source_dir/control.in" |
    sed -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$(printf '%s' "$depends" | sed 's/[&/\]/\\&/g; s/$/\\/' | sed '$ s/\\$//')/" |
    sed -e "/@DESCRIPTION@/{r $source_dir/description.$package" -e 'd}' > "$tree/DEBIAN/control"
  (cd "$tree" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) > "$tree/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$out/${package}_${version}_${arch}.deb" >/dev/null
  echo "$out/${package}_${version}_${arch}.deb"
}

# The server: daemon, module, runtime, keeper, settings, table, unit.
server=$work/tolmara
add_programs "$server" tolmarad Tolmara_Keeper libvantrel.so libdrusket.so
install -m 0644 "$stage/AdoCfgTemp.ini" "$server/$lib/AdoCfgTemp.ini"
echo tolmarad.service > "$server/$lib/service-unit"
# The programs find their settings, table and log beside them, as links into
# the places Debian keeps them.
ln -s /etc/tolmara/tolmara.ini "$server/$lib/tolmara.ini"
ln -s /var/lib/tolmara/db/users.db "$server/$lib/users.db"
ln -s /var/log/tolmara "$server/$lib/log"
install -d "$server/usr/sbin" "$server/etc/tolmara" "$server/lib/systemd/system" "$server/usr/share/tolmara"
ln -s ../lib/tolmara/tolmarad "$server/usr/sbin/tolmarad"
# No secret is shipped: the daemon is not to answer with a known one. Only this
# machine is listed as a client until the operator lists the network's devices.
sed 's/^ShareSecret = .*/ShareSecret = /' "$defaults/tolmara.ini" > "$server/etc/tolmara/tolmara.ini"
printf '\n[Clients]\n; one line per RADIUS client: a name, then an IPv4 or IPv6 address or range\nlocalhost = 127.0.0.1\n' \
  >> "$server/etc/tolmara/tolmara.ini"
chmod 0644 "$server/etc/tolmara/tolmara.ini"
install -m 0644 "$source_dir/tolmarad.service" "$server/lib/systemd/system/tolmarad.service"
sed -n '/^CREATE TABLE/,/);/p' packaging/demo_users.sql | sqlite3 -bail "$server/usr/share/tolmara/users.db"
chmod 0644 "$server/usr/share/tolmara/users.db"
install -m 0644 packaging/demo_users.sql "$server/usr/share/tolmara/demo_users.sql"
add_docs tolmara "$server" tolmarad 8
install -d "$server/DEBIAN"
echo /etc/tolmara/tolmara.ini > "$server/DEBIAN/conffiles"
server_libs=$(shared_library_depends "$server")
finish tolmara "$server" "Depends: $server_libs, adduser, libsqliteodbc
Suggests: odbc-mariadb, odbc-postgresql, tdsodbc, odbc-mdbtools"

# The console: TolmaraConf and the autostart service, on the server package.
console=$work/tolmara-console
add_programs "$console" TolmaraConf TolmaraAutoRun
install -d "$console/usr/bin" "$console/lib/systemd/system"
ln -s ../lib/tolmara/TolmaraConf "$console/usr/bin/TolmaraConf"
install -m 0644 "$source_dir/TolmaraAutoRun.service" "$console/lib/systemd/system/TolmaraAutoRun.service"
add_docs tolmara-console "$console" TolmaraConf 1
console_libs=$(shared_library_depends "$console")
finish tolmara-console "$console" "Depends: tolmara (= $version), $console_libs
Recommends: xdg-utils"
