#!/usr/bin/env bash
# Builds what the Windows program links against, from Debian's own sources, for
# x86_64-w64-mingw32: a minimal Qt (Core, Gui, Widgets, the windows and
# offscreen platforms, the windowsvista style), libcurl over Schannel (HTTP
# only), SQLite, GoogleTest, and a copy of nlohmann-json's headers; and takes
# Qt's Spanish translation from Debian's package. Each goes into its own prefix
# in the cache, named after its version and a digest of its build options and
# patches, so a later run reuses it and a change rebuilds it.
#
# The cache is STATS_WINDOWS_CACHE, by default /var/cache/quentova-stats-windows.
# Sourced by windows-build.sh, this sets qt_prefix, curl_prefix, sqlite_prefix,
# gtest_prefix and json_prefix, qt_translations_prefix (Qt's Spanish
# translation, qtbase_es.qm, as Debian ships it, with Debian's notice in
# copyright and its version in debian-version), and qt_source, curl_source and
# sqlite_source, the Debian source trees, for the licenses they hold. Run on its
# own, it fills the cache and nothing more.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${STATS_WINDOWS_CACHE:-/var/cache/quentova-stats-windows}
jobs=$(nproc)
mkdir -p "$cache"

qt_version=6.4.2
curl_version=7.88.1
sqlite_version=3.40.1

qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_jpeg=OFF
    -DFEATURE_zstd=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
)
curl_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_ZLIB=OFF
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DENABLE_MANUAL=OFF
)
# The compiler's options for SQLite's one C file: threads may share the
# library, SQLite's advice for new programs (no double-quoted strings as
# literals, no memory statistics, no deprecated, shared-cache or extension
# loading interfaces), and no link time in the DLL's headers.
sqlite_options=(
    -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DQS=0 -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_USE_ALLOCA
    -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_OMIT_LOAD_EXTENSION
    -Wl,--no-insert-timestamp
)
gtest_options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON)

# Names a prefix after what goes into it: the version, the options, the
# toolchain and the patches.
prefix_for() {
    local name=$1 version=$2
    shift 2
    local digest
    digest=$({
        printf '%s\n' "$@"
        cat "$here/mingw-toolchain.cmake"
        cat "$here"/patches/"$name"-*.patch 2>/dev/null || true
    } | sha256sum | cut -c1-12)
    echo "$cache/$name-$version-$digest"
}

# Writes in the cache's folder $1 an apt configuration of our own, whose
# entries of type $2 (deb-src or deb) copy the machine's deb entries, and
# updates its lists; the machine's own apt configuration is left as it is.
# Sets apt_options, the options that name it.
apt_configure() {
    local apt=$1 type=$2
    rm -rf "$apt/parts" "$apt/lists"
    mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/archives/partial"
    local list
    for list in /etc/apt/sources.list.d/*.sources; do
        [[ -e $list ]] && sed "s/^Types:.*\bdeb\b.*$/Types: $type/" "$list" > "$apt/parts/$(basename "$list")"
    done
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -e $list ]] && sed -n "s/^deb\s/$type /p" "$list" >> "$apt/parts/legacy.list"
    done
    apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/parts"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt" -o APT::Sandbox::User=root)
    apt-get "${apt_options[@]}" update -qq
}

# Debian's source packages $@, unpacked in the cache's apt folder.
apt_source() {
    apt_configure "$cache/apt" deb-src
    (cd "$cache/apt" && apt-get "${apt_options[@]}" source -qq "$@")
}

# The unpacked source folder of a Debian source package, fetched on first use.
source_dir() {
    local package=$1 pattern=$2
    local found
    found=$(find "$cache/apt" -maxdepth 1 -type d -name "$pattern" 2>/dev/null | head -n1)
    if [[ -z $found ]]; then
        apt_source "$package" >&2
        found=$(find "$cache/apt" -maxdepth 1 -type d -name "$pattern" | head -n1)
    fi
    echo "$found"
}

# cmake_build NAME SOURCE PREFIX OPTIONS...: configures, builds and installs
# into PREFIX through a scratch build folder, and marks PREFIX complete.
cmake_build() {
    local name=$1 source=$2 prefix=$3
    shift 3
    local build="$cache/build-$name"
    rm -rf "$build" "$prefix"
    cmake -G Ninja -S "$source" -B "$build" -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    cmake --build "$build" -j "$jobs"
    cmake --install "$build"
    rm -rf "$build"
    touch "$prefix/.complete"
}

qt_prefix=$(prefix_for qtbase "$qt_version" "${qt_options[@]}")
qt_source=$(source_dir qt6-base "qt6-base-$qt_version*")
if [[ ! -e $qt_prefix/.complete ]]; then
    echo "Building Qt $qt_version for Windows into $qt_prefix (about 35 minutes on 2 cores)"
    # A fresh copy, so that our patches apply to Debian's tree as shipped.
    rm -rf "$cache/src-qtbase"
    cp -a "$qt_source" "$cache/src-qtbase"
    for patch in "$here"/patches/qtbase-*.patch; do
        patch -d "$cache/src-qtbase" -p1 --forward --quiet < "$patch"
    done
    cmake_build qtbase "$cache/src-qtbase" "$qt_prefix" "${qt_options[@]}"
    rm -rf "$cache/src-qtbase"
fi

# Qt's Spanish translation of its own words (qtbase_es.qm), from Debian's
# binary package of Qt's translations, whose files are the same on every
# architecture: the bytes Debian ships, with its notice and its version.
qt_translations_prefix="$cache/qt-translations-$qt_version"
if [[ ! -e $qt_translations_prefix/.complete ]]; then
    echo "Fetching Qt's Spanish translation $qt_version into $qt_translations_prefix"
    download="$cache/apt-deb/download"
    apt_configure "$cache/apt-deb" deb
    rm -rf "$download" "$qt_translations_prefix"
    mkdir -p "$download" "$qt_translations_prefix"
    (cd "$download" && apt-get "${apt_options[@]}" download -qq qt6-translations-l10n)
    translations_deb=$(find "$download" -name "qt6-translations-l10n_$qt_version-*_all.deb")
    [[ -n $translations_deb ]] || {
        echo "Debian's qt6-translations-l10n is not of Qt $qt_version: $(ls "$download")" >&2
        exit 1
    }
    dpkg-deb -x "$translations_deb" "$download/unpacked"
    cp "$download/unpacked/usr/share/qt6/translations/qtbase_es.qm" "$qt_translations_prefix/"
    cp "$download/unpacked/usr/share/doc/qt6-translations-l10n/copyright" "$qt_translations_prefix/"
    dpkg-deb --field "$translations_deb" Version >"$qt_translations_prefix/debian-version"
    rm -rf "$download"
    touch "$qt_translations_prefix/.complete"
fi

curl_prefix=$(prefix_for curl "$curl_version" "${curl_options[@]}")
curl_source=$(source_dir curl "curl-$curl_version")
if [[ ! -e $curl_prefix/.complete ]]; then
    echo "Building libcurl $curl_version for Windows into $curl_prefix"
    cmake_build curl "$curl_source" "$curl_prefix" "${curl_options[@]}"
fi

# SQLite's tree makes its one C file and header (the amalgamation) with
# tclsh and small tools built for this machine; the cross compiler makes the
# DLL and its import library from those alone. The linker bases the DLL's
# address on the name it writes, so that name is the same in every build.
# sqlite_build SOURCE PREFIX: builds into PREFIX and marks it complete.
sqlite_build() {
    local source=$1 prefix=$2
    local build="$cache/build-sqlite3"
    rm -rf "$build" "$prefix"
    mkdir -p "$build" "$prefix/bin" "$prefix/lib" "$prefix/include"
    (cd "$build" && "$source/configure" --quiet --disable-tcl && make -j "$jobs" sqlite3.c &&
        x86_64-w64-mingw32-gcc-posix "${sqlite_options[@]}" -DSQLITE_API='__declspec(dllexport)' \
            -shared sqlite3.c -o sqlite3.dll -Wl,--out-implib,libsqlite3.dll.a)
    cp "$build/sqlite3.dll" "$prefix/bin/"
    cp "$build/libsqlite3.dll.a" "$prefix/lib/"
    cp "$build/sqlite3.h" "$prefix/include/"
    rm -rf "$build"
    touch "$prefix/.complete"
}

sqlite_prefix=$(prefix_for sqlite3 "$sqlite_version" "${sqlite_options[@]}")
sqlite_source=$(source_dir sqlite3 "sqlite3-$sqlite_version")
if [[ ! -e $sqlite_prefix/.complete ]]; then
    echo "Building SQLite $sqlite_version for Windows into $sqlite_prefix"
    sqlite_build "$sqlite_source" "$sqlite_prefix"
fi

gtest_version=$(dpkg-query -W -f='${Version}' googletest | cut -d- -f1)
gtest_prefix=$(prefix_for googletest "$gtest_version" "${gtest_options[@]}")
if [[ ! -e $gtest_prefix/.complete ]]; then
    echo "Building GoogleTest $gtest_version for Windows into $gtest_prefix"
    cmake_build googletest /usr/src/googletest "$gtest_prefix" "${gtest_options[@]}"
fi

# nlohmann-json is headers only, but its package in /usr/share/cmake would put
# the host's /usr/include, glibc's headers, on the cross build's include path.
json_version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev | cut -d- -f1)
json_prefix="$cache/nlohmann-json-$json_version"
if [[ ! -e $json_prefix/.complete ]]; then
    rm -rf "$json_prefix"
    mkdir -p "$json_prefix/include" "$json_prefix/share/cmake"
    cp -a /usr/include/nlohmann "$json_prefix/include/"
    cp -a /usr/share/cmake/nlohmann_json "$json_prefix/share/cmake/"
    touch "$json_prefix/.complete"
fi
