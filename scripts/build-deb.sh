#!/usr/bin/env bash
# Builds the Debian package in the folder $1 (build-pkg/ by default), as Debian
# builds its own: with its hardening flags, and reproducibly, so that two builds
# of one commit, in any two folders, give the same bytes. File times inside
# come from SOURCE_DATE_EPOCH, by default the time of the last commit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-pkg}")

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake takes no CPPFLAGS of its own: they go in with the compiler flags. The
# source and build folders are named by relative paths in what is compiled.
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$root=. -ffile-prefix-map=$build=." \
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/quentova-stats_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
