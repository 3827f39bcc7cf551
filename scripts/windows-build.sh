#!/usr/bin/env bash
# Cross-builds the monitor for 64-bit Windows on Debian 12, as root: installs
# the Windows package set, builds Qt, libcurl, SQLite and GoogleTest for
# Windows once into a cache outside the clone (windows/build-deps.sh), builds
# stats.exe and the test programs in build-windows/, and writes there
# - quentova-stats-1.0.1-windows-x64.zip: one folder holding stats.exe,
#   exactly the DLLs and plugins it loads, Qt's Spanish translation in
#   translations\, LICENSE.txt, and in licenses\ the notices of what it ships;
# - quentova-stats-1.0.1-setup.exe: a per-user installer of the same files.
#
# Another build folder may be given as $1; STATS_WINDOWS_TESTS=OFF leaves the
# test programs out, STATS_WINDOWS_BENCH=ON adds the soak run. STATS_WINDOWS_CACHE names the cache (default
# /var/cache/quentova-stats-windows). The files are reproducible: two builds of
# one commit give the same bytes, with every file time SOURCE_DATE_EPOCH, by
# default the time of the last commit. With STATS_SIGN_PKCS12 and
# STATS_SIGN_PASSWORD_FILE set, stats.exe, the installer and the uninstaller it
# writes are signed (windows/sign.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
build=$(realpath -m "${1:-$root/build-windows}")
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
sign="$root/windows/sign.sh"

bash "$root/scripts/install-deps.sh" windows
source "$root/windows/build-deps.sh"

prefixes="$qt_prefix;$curl_prefix;$gtest_prefix;$json_prefix"
# SQLite has no CMake package: CMake's module keeps the header and library it
# found in the build folder's cache, so they are named at every run, and a new
# prefix takes the place of the one before.
cmake -G Ninja -S "$root" -B "$build" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-toolchain.cmake" \
    -DCMAKE_PREFIX_PATH="$prefixes" -DCMAKE_FIND_ROOT_PATH="$prefixes" \
    -DSQLite3_INCLUDE_DIR="$sqlite_prefix/include" -DSQLite3_LIBRARY="$sqlite_prefix/lib/libsqlite3.dll.a" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DSTATS_BUILD_TESTS="${STATS_WINDOWS_TESTS:-ON}" \
    -DSTATS_BUILD_BENCH="${STATS_WINDOWS_BENCH:-OFF}"
cmake --build "$build" -j "$(nproc)"
version=$(project_version "$build")
# The test programs find Qt's Spanish translation beside them, as stats.exe does.
mkdir -p "$build/tests/translations"
cp "$qt_translations_prefix/qtbase_es.qm" "$build/tests/translations/"

# Where the DLLs that stats.exe and the tests load are found: Qt's, libcurl's,
# SQLite's and the MinGW runtime's. Any other DLL an import names is Windows' own.
mingw_runtime_dirs=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
dll_dirs=("$qt_prefix/bin" "$curl_prefix/bin" "$sqlite_prefix/bin" "${mingw_runtime_dirs[@]}")
printf '%s\n' "${dll_dirs[@]}" >"$build/dll-dirs.txt"

imported_dlls() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'
}

# Copies into $1 each DLL that the programs $2... import, and the DLLs those
# import in turn, from the folders above.
copy_imported_dlls() {
    local folder=$1
    shift
    local pending=("$@") dll dir
    while ((${#pending[@]})); do
        local program=${pending[0]}
        pending=("${pending[@]:1}")
        while read -r dll; do
            [[ -e $folder/$dll ]] && continue
            for dir in "${dll_dirs[@]}"; do
                if [[ -e $dir/$dll ]]; then
                    cp "$dir/$dll" "$folder/"
                    pending+=("$folder/$dll")
                    break
                fi
            done
        done < <(imported_dlls "$program")
    done
}

name=quentova-stats-$version-windows-x64
stage="$build/$name"
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage/platforms" "$stage/styles"
cp "$build/src/stats.exe" "$stage/"
# The plugins Qt loads for a window on Windows: the platform and its native style.
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
copy_imported_dlls "$stage" "$stage/stats.exe" "$stage/platforms/qwindows.dll" "$stage/styles/qwindowsvistastyle.dll"
# Qt's words in its dialogs and menus, in Spanish like the window's.
mkdir -p "$stage/translations"
cp "$qt_translations_prefix/qtbase_es.qm" "$stage/translations/"
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
bash "$sign" "$stage/stats.exe"
cp "$root/LICENSE" "$stage/LICENSE.txt"

# The notices of what the folder ships, beside our own license.
licenses="$stage/licenses"
mkdir -p "$licenses"
qt_debian_version=$(dpkg-parsechangelog -l "$qt_source/debian/changelog" -S Version)
patches=$(cd "$root/windows/patches" && ls qtbase-*.patch)
cp "$root"/windows/patches/qtbase-*.patch "$licenses/"
cp "$qt_source/LICENSES/LGPL-3.0-only.txt" "$licenses/Qt-LGPL-3.0.txt"
cp "$qt_source/LICENSES/GPL-3.0-only.txt" "$licenses/GPL-3.0.txt"
/usr/bin/python3 "$root/windows/qt-notices.py" "$qt_source" "$licenses/Qt-third-party.txt"
cat >"$licenses/Qt.txt" <<NOTICE
This program uses the Qt libraries, version $qt_version: Qt Core, Qt GUI and
Qt Widgets, with the windows platform plugin and the windowsvista style plugin.
Copyright (C) The Qt Company Ltd. and other contributors.

Qt is used under the GNU Lesser General Public License version 3
(Qt-LGPL-3.0.txt, which builds on the GNU General Public License version 3 in
GPL-3.0.txt). The Qt DLLs in this folder may be replaced with your own build
of the same Qt version. The third-party code built into them is listed, with
its licenses, in Qt-third-party.txt.

Source: Debian's source package qt6-base, version $qt_debian_version
("apt-get source qt6-base=$qt_debian_version" on Debian 12), with these
patches from this folder applied:
$patches

Built as shared libraries for x86_64-w64-mingw32 with Debian's MinGW-w64
GCC (POSIX threads) and these CMake options:
$(printf '  %s\n' "${qt_options[@]}")
NOTICE
qt_translations_debian_version=$(cat "$qt_translations_prefix/debian-version")
cat - "$qt_translations_prefix/copyright" >"$licenses/Qt-translations.txt" <<NOTICE
This program uses Qt's Spanish translation of Qt's own texts, version
$qt_version: translations\qtbase_es.qm, as Debian builds it, from Debian's
binary package qt6-translations-l10n, version $qt_translations_debian_version.
Copyright (C) The Qt Company Ltd. and other contributors.

It is used under the GNU General Public License version 3 (GPL-3.0.txt) with
The Qt Company GPL Exception 1.0, which Debian's notice below gives in full.

Source: Debian's source package qt6-translations, version $qt_translations_debian_version
("apt-get source qt6-translations=$qt_translations_debian_version" on Debian 12).

NOTICE
cp "$curl_source/COPYING" "$licenses/curl.txt"
sqlite_debian_version=$(dpkg-parsechangelog -l "$sqlite_source/debian/changelog" -S Version)
cat - "$sqlite_source/LICENSE.md" >"$licenses/SQLite.txt" <<NOTICE
This program uses SQLite, version $sqlite_version, from Debian's source package
sqlite3, version $sqlite_debian_version. SQLite is in the public domain; its
authors' notice follows.

NOTICE
cp /usr/share/doc/nlohmann-json3-dev/copyright "$licenses/nlohmann-json.txt"
# libstdc++ and libgcc: GPL-3 with the GCC Runtime Library Exception; winpthreads.
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$licenses/MinGW-GCC-runtime.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$licenses/MinGW-w64-runtime.txt"

# The same bytes from every build: the commit's time on every file, and the
# files in one order, with times in UTC.
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$build" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$name.zip")
echo "Windows program: $build/$name.zip ($(du -k "$build/$name.zip" | cut -f1) KiB)"

# The installer takes the same files, listed one by one so that uninstalling
# removes those and nothing else.
installer_files="$build/installer"
rm -rf "$installer_files"
mkdir -p "$installer_files"
cp "$build/windows/stats.ico" "$installer_files/"
/usr/bin/python3 "$root/windows/installer-lists.py" "$stage" "$installer_files"
installer="$build/quentova-stats-$version-setup.exe"
find "$installer_files" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
makensis -V2 -DVERSION="$version" -DOUTFILE="$installer" -DFILES_DIR="$installer_files" -DSIGN="bash $sign" \
    "$root/windows/installer.nsi"
bash "$sign" "$installer"
echo "Windows installer: $installer ($(du -k "$installer" | cut -f1) KiB)"
