#!/usr/bin/env bash
# Builds and runs every test: the Debian package, checked by lintian, installed
# and started; the window's placement under a window manager; the window read
# through AT-SPI; the fuzz targets for a bounded time; the Windows program, its
# zip and its installer, cross-built and run under Wine; the suite under
# AddressSanitizer and UndefinedBehaviorSanitizer; the suite itself.
# Temporary files of every step go to one scratch folder, removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh" test

TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
# Icecast, started by a test as root, drops to the user nobody, who must reach its folder.
chmod 711 "$TMPDIR"
# The caches and runtime files of what the checks start (fontconfig, openbox,
# D-Bus, Qt) go there too, not into the home folder.
export XDG_CACHE_HOME="$TMPDIR/cache" XDG_CONFIG_HOME="$TMPDIR/config" XDG_DATA_HOME="$TMPDIR/data"
export XDG_RUNTIME_DIR="$TMPDIR/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATS_BUILD_TESTS=ON
cmake --build "$root/build" -j "$jobs"

bash "$root/scripts/package-check.sh"
bash "$root/scripts/desktop-check.sh" "$root/build/src/stats"
bash "$root/scripts/accessibility-check.sh" "$root/build/src/stats"
bash "$root/scripts/fuzz.sh"
bash "$root/scripts/windows-build.sh"
bash "$root/scripts/windows-check.sh"

cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DSTATS_BUILD_TESTS=ON -DSTATS_SANITIZE=ON
cmake --build "$root/build-sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"

ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
