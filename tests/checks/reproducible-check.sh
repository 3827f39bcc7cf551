#!/usr/bin/env bash
# Builds the Debian package and the Windows zip and installer a second time,
# each in a folder of its own, and compares them byte for byte with those that
# the test command built in build-pkg/ and build-windows/: two builds of one
# commit must give the same files. Names every file inside that differs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
again=$(mktemp -d)
trap 'rm -rf "$again"' EXIT
source "$root/scripts/common.sh"
version=$(project_version "$root/build-pkg")

# same FIRST SECOND UNPACK: fails, naming the files that differ inside them once
# unpacked by the command UNPACK FILE FOLDER, when the two differ.
same() {
    cmp -s "$1" "$2" && return
    mkdir -p "$again/first" "$again/second"
    "$3" "$1" "$again/first" && "$3" "$2" "$again/second"
    fail "two builds of $(basename "$1") differ: $(diff -rq "$again/first" "$again/second" | head -n 20)"
}
unpack_deb() { dpkg-deb -R "$1" "$2"; }
unpack_zip() { unzip -q "$1" -d "$2"; }
unpack_none() { :; }

bash "$root/scripts/build-deb.sh" "$again/deb"
deb=quentova-stats_${version}_amd64.deb
same "$root/build-pkg/$deb" "$again/deb/$deb" unpack_deb
echo "ok: the Debian package built twice, in two folders, is the same to the byte"

STATS_WINDOWS_TESTS=OFF bash "$root/scripts/windows-build.sh" "$again/windows" >/dev/null
zip=quentova-stats-$version-windows-x64.zip
installer=quentova-stats-$version-setup.exe
same "$root/build-windows/$zip" "$again/windows/$zip" unpack_zip
same "$root/build-windows/$installer" "$again/windows/$installer" unpack_none
echo "ok: the Windows zip and installer built twice, in two folders, are the same to the byte"
