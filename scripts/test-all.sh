#!/usr/bin/env bash
# Builds and runs every test, in this order: every C and C++ source checked
# against .clang-format; the suite, plainly and under AddressSanitizer and
# UndefinedBehaviorSanitizer; the Debian package, checked by lintian, installed
# and started; the window under the window managers of Linux desktops (and
# there its off-air notifications and its chart of a day of listener
# history), as a native Wayland client of weston and of mutter, and
# on weston's two outputs; the window read through AT-SPI; the fuzz targets
# for a bounded time; the Windows program, its zip and its installer,
# cross-built (their dependencies building in the background from the start)
# and signed with a throwaway certificate, while the suite and the Debian
# package are checked on Debian 13, its desktops' Wayland compositors
# included; the Windows files run under Wine, while the packages are built a
# second time and compared; one version and its date in every artifact; the
# release command. Temporary files of every step go to one scratch folder,
# removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
source "$root/scripts/common.sh"

TMPDIR=$(mktemp -d)
export TMPDIR
# Icecast, started by a test as root, drops to the user nobody, who must reach its folder.
chmod 711 "$TMPDIR"
background=()
end_run() {
    local group
    for group in "${background[@]}"; do
        kill -- "-$group" 2>/dev/null || true
    done
    rm -rf "$TMPDIR"
}
trap end_run EXIT
trap 'exit 143' TERM INT HUP

# in_background NICENESS LOG COMMAND...: starts COMMAND with that nice value,
# its output in LOG, as a process group of its own (set -m) that the end of the
# run ends; $! is its PID. The group stays in the run's session: a session of
# its own would be an autogroup of the scheduler's, as heavy as the run's
# whatever its nice value.
in_background() {
    local niceness=$1 log=$2
    shift 2
    set -m
    nice -n "$niceness" "$@" </dev/null >"$log" 2>&1 &
    set +m
    background+=("$!")
}

# waited PID LOG: waits for the background command PID, prints its output, and
# returns its status.
waited() {
    local status=0
    wait "$1" || status=$?
    cat "$2"
    return "$status"
}

# Qt, libcurl, SQLite and GoogleTest for Windows, built once into a cache, take
# most of a first run: they build in the background from the start, at the
# lowest priority, so that the suites and checks below keep the processor when
# they need it and the build takes what they leave (installing packages, waiting
# on windows, a fuzzer on one core). It fetches Debian's sources through an apt
# configuration of its own, so packages install beside it.
bash "$root/scripts/install-deps.sh" windows
in_background 19 "$TMPDIR/windows-deps.log" bash "$root/windows/build-deps.sh"
windows_deps=$!
bash "$root/scripts/install-deps.sh" test
# Every C and C++ source is formatted as .clang-format says.
git -C "$root" ls-files -z '*.cpp' '*.h' '*.c' | (cd "$root" && xargs -0 clang-format --dry-run --Werror) ||
    fail "the C and C++ sources above are not formatted: clang-format -i formats them"
# The caches and runtime files of what the checks start (fontconfig, openbox,
# D-Bus, Qt) go to the scratch folder too, not into the home folder.
export XDG_CACHE_HOME="$TMPDIR/cache" XDG_CONFIG_HOME="$TMPDIR/config" XDG_DATA_HOME="$TMPDIR/data"
export XDG_RUNTIME_DIR="$TMPDIR/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Every file time in what is built is the commit's.
export SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATS_BUILD_TESTS=ON
cmake --build "$root/build" -j "$jobs"

# The suites first, plainly and under the sanitizers: they take minutes, and
# a fault they find shows before the long checks run.
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DSTATS_BUILD_TESTS=ON -DSTATS_SANITIZE=ON
cmake --build "$root/build-sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"

bash "$root/tests/checks/package-check.sh"
# One check takes the program by a relative path, as a newcomer would give it.
(cd "$root" && bash tests/checks/desktop-check.sh build/src/stats)
bash "$root/tests/checks/accessibility-check.sh" "$root/build/src/stats"
bash "$root/scripts/fuzz.sh"

# A throwaway code-signing certificate, so that the Windows files are signed
# and verified as a signed release's are. Its key lives only in the scratch folder.
signing="$TMPDIR/signing"
mkdir -m 700 "$signing"
openssl rand -base64 24 >"$signing/password"
openssl req -x509 -newkey rsa:3072 -nodes -keyout "$signing/key.pem" -out "$signing/certificate.pem" -days 2 \
    -subj "/CN=QUENTOVA test signing" -addext "extendedKeyUsage=codeSigning" \
    -addext "keyUsage=critical,digitalSignature" 2>/dev/null
openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/certificate.pem" -out "$signing/signing.p12" \
    -passout "file:$signing/password"
rm "$signing/key.pem" "$signing/certificate.pem"
export STATS_SIGN_PKCS12="$signing/signing.p12" STATS_SIGN_PASSWORD_FILE="$signing/password"

# The Debian 13 check waits mostly on the archive and on unpacking, the Windows
# build on the compiler: they run side by side, the check's output printed
# after. The Windows dependencies, if still building, are what the rest of the
# run waits for: they go back to the common priority (or have ended already).
renice -n 0 -g "$windows_deps" >/dev/null 2>&1 || true
in_background 0 "$TMPDIR/debian13.log" bash "$root/tests/checks/debian13-check.sh"
debian13=$!
windows_status=0
windows_deps_status=0
waited "$windows_deps" "$TMPDIR/windows-deps.log" || windows_deps_status=$?
if ((windows_deps_status == 0)); then
    bash "$root/scripts/windows-build.sh" || windows_status=$?
fi
debian13_status=0
waited "$debian13" "$TMPDIR/debian13.log" || debian13_status=$?
((debian13_status == 0)) || fail "the Debian 13 check failed"
((windows_deps_status == 0)) || fail "building Qt, libcurl, SQLite and GoogleTest for Windows failed"
((windows_status == 0)) || fail "the Windows build failed"

# The second builds of the reproducibility check take the processor that the
# Windows check leaves while Wine starts and windows are waited for; at the
# lowest priority, so that Wine has it first.
in_background 19 "$TMPDIR/reproducible.log" bash "$root/tests/checks/reproducible-check.sh"
reproducible=$!
windows_check_status=0
bash "$root/tests/checks/windows-check.sh" || windows_check_status=$?
reproducible_status=0
waited "$reproducible" "$TMPDIR/reproducible.log" || reproducible_status=$?
((windows_check_status == 0)) || fail "the Windows check failed"
((reproducible_status == 0)) || fail "the reproducibility check failed"
bash "$root/tests/checks/version-check.sh"
bash "$root/tests/checks/release-check.sh"
