#!/usr/bin/env bash
# Checks the monitor on Debian 13 ("trixie"), in minimal chroots made with
# debootstrap from the Debian archive that this machine's apt uses:
# - in a chroot with what the suite needs, builds the work tree with the tests
#   and runs ctest;
# - in fresh copies of two Debian 13s, one with GNOME's and weston's
#   compositors and the X11 window managers of Xfce and openbox, one with KDE
#   Plasma's, installs the Debian package that the test command built here
#   (build-pkg/) as a user's apt does, with what it recommends (Qt's Wayland
#   platform among them where Qt was not there before), starts the installed
#   `stats` under Xvfb and waits for its window (leaving a screenshot in
#   build-pkg/), then runs it as a native Wayland client of GNOME's mutter,
#   KDE Plasma's kwin_wayland and weston, each drawing into an Xvfb, on the
#   platform Qt chooses itself (tests/checks/desktop/compositor.sh), and on
#   Xvfb under the X11 window managers of KDE Plasma, Xfce and openbox
#   (tests/checks/desktop/window-manager.sh); their pictures are left in
#   build-pkg/window-under-*-debian13.png.
# The chroots are kept in a cache outside the clone,
# /var/cache/quentova-stats-debian13 (another folder with STATS_DEBIAN13_CACHE=...). Every mount is made in a
# private mount namespace, so it ends with its step, on success and on failure.
# Only apt reaches the network, and only the Debian archive; the builds, the
# tests and the program run in a network namespace with loopback alone.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
cache=${STATS_DEBIAN13_CACHE:-/var/cache/quentova-stats-debian13}
package=$(realpath "$(ls "$root"/build-pkg/quentova-stats_*.deb)")
suite=trixie
start=$SECONDS

bash "$root/scripts/install-deps.sh" test

archive=$(debian_archive)
[[ -n $archive ]] || fail "no Debian archive found in this machine's apt sources"

mkdir -p "$cache/archives/partial"
run_dir=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$run_dir"' EXIT

# in_chroot [--offline] DIR COMMAND...: runs COMMAND as root in the chroot DIR,
# with /proc, /dev and the shared package cache mounted, and a clean
# environment; --offline gives it a network namespace of its own, loopback only.
in_chroot() {
    local network=()
    if [[ $1 == --offline ]]; then
        network=(--net)
        shift
    fi
    local dir=$1
    shift
    cp /etc/resolv.conf "$dir/etc/resolv.conf"
    # A PID namespace too: whatever the command leaves running ends with it.
    unshare --mount --propagation private --pid --fork "${network[@]}" -- /bin/bash -euc '
        dir=$1 archives=$2
        shift 2
        mount -t proc proc "$dir/proc"
        mount --rbind /dev "$dir/dev"
        mount --bind "$archives" "$dir/var/cache/apt/archives"
        ip link set lo up
        exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb \
            DEBIAN_FRONTEND=noninteractive chroot "$dir" "$@"
    ' in_chroot "$dir" "$cache/archives" "$@"
}

# A minimal Debian 13, made once. Services that packages install are not
# started inside it (policy-rc.d).
plain="$cache/plain"
if [[ ! -e $plain/.complete ]]; then
    echo "Making a minimal Debian 13 in $plain from $archive"
    rm -rf "$plain"
    debootstrap --variant=minbase --cache-dir="$cache/archives" "$suite" "$plain" "$archive" >"$run_dir/debootstrap.log" ||
        { tail -n 20 "$run_dir/debootstrap.log" >&2; exit 1; }
    printf '#!/bin/sh\nexit 101\n' >"$plain/usr/sbin/policy-rc.d"
    chmod 755 "$plain/usr/sbin/policy-rc.d"
    touch "$plain/.complete"
fi

echo "== the test suite on Debian 13"
tests="$cache/tests"
if [[ ! -e $tests/.complete ]]; then
    rm -rf "$tests"
    cp -a "$plain" "$tests"
fi
rm -rf "$tests/src"
mkdir "$tests/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -c) | tar -x -C "$tests/src"
in_chroot "$tests" bash /src/scripts/install-deps.sh suite
touch "$tests/.complete"
in_chroot "$tests" sh -c 'gcc --version | head -n 1; dpkg-query -W -f="Qt \${Version}\n" qt6-base-dev'
in_chroot --offline "$tests" sh -c 'cmake -S /src -B /src/build -DSTATS_BUILD_TESTS=ON >/dev/null &&
    cmake --build /src/build -j "$(nproc)" >/dev/null && ctest --test-dir /src/build --output-on-failure -j "$(nproc)"'
rm -rf "$tests/src"

echo "== the Debian 12 package installed on Debian 13"
# Debian 13s with what the checks of the installed program need, each made
# once and again whenever its list changes: Xvfb, the X tools and the
# accessibility bus to read the window, and the desktops' own programs. The
# package is installed into a fresh copy of each as a user's apt installs it,
# with what it recommends. GNOME's and weston's copy holds no Qt before the
# package, so Qt comes with its own recommendations, its Wayland platform
# among them; KDE Plasma's compositor brings Qt without them, and a Plasma
# desktop has Qt's Wayland platform from its own packages (plasma-workspace
# depends on qt6-wayland), so that copy has it from the list.
check_tools=(xvfb xauth x11-utils x11-apps x11-xserver-utils xserver-xephyr xdotool wmctrl procps
    dbus at-spi2-core python3-pyatspi imagemagick)
gnome_packages=("${check_tools[@]}" mutter xwayland weston openbox xfwm4)
plasma_packages=("${check_tools[@]}" kwin-wayland kwin-x11 kwin-style-breeze qt6-wayland)

# installed_desktop NAME PACKAGES...: prints a fresh copy, in the run's
# folder, of the cached Debian 13 NAME with PACKAGES, the package installed.
installed_desktop() {
    local name=$1
    shift
    local cached="$cache/desktop-$name" copy="$run_dir/$name"
    if [[ $(cat "$cached/.complete" 2>/dev/null) != "$*" ]]; then
        rm -rf "$cached"
        cp -a "$plain" "$cached"
        in_chroot "$cached" sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends $* >/dev/null" >&2
        printf '%s' "$*" >"$cached/.complete"
    fi
    cp -a "$cached" "$copy"
    cp "$package" "$copy/tmp/"
    in_chroot "$copy" sh -c "apt-get update -qq && apt-get install -y -qq /tmp/$(basename "$package") >/dev/null" >&2
    # The scripts of the checks, which leave their pictures in the copy's build/.
    mkdir -p "$copy/tmp/src/build" "$copy/tmp/runtime"
    chmod 700 "$copy/tmp/runtime"
    (cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -c) | tar -x -C "$copy/tmp/src"
    echo "$copy"
}

# in_desktop DIR COMPOSITORS -- WINDOW_MANAGERS: runs the compositor check as
# a native Wayland client, and the window manager check on X11, under each.
in_desktop() {
    local dir=$1 compositor window_manager
    shift
    while [[ $1 != -- ]]; do
        compositor=$1
        shift
        in_chroot --offline "$dir" bash /tmp/src/tests/checks/desktop/compositor.sh stats "$compositor"
        cp "$dir/tmp/src/build/window-under-$compositor-native.png" \
            "$root/build-pkg/window-under-$compositor-native-debian13.png"
        if [[ $compositor == kwin ]]; then
            cp "$dir/tmp/src/build/window-under-kwin-restarted.png" "$root/build-pkg/window-under-kwin-restarted-debian13.png"
        fi
    done
    shift
    for window_manager in "$@"; do
        in_chroot --offline "$dir" env XDG_RUNTIME_DIR=/tmp/runtime \
            bash /tmp/src/tests/checks/desktop/window-manager.sh /usr/bin/stats "$window_manager"
        cp "$dir/tmp/src/build/window-under-$window_manager.png" \
            "$root/build-pkg/window-under-$window_manager-debian13.png"
    done
}

# The one desktop chroot that earlier versions of this check made.
rm -rf "$cache/desktops"
gnome=$(installed_desktop gnome "${gnome_packages[@]}")
in_chroot "$gnome" dpkg-query -W -f='${Status}' qt6-wayland | grep -q 'install ok installed' ||
    fail "on Debian 13 without Qt before it, the package came without Qt's Wayland platform"
echo "ok: on Debian 13 without Qt before it, the package comes with Qt's Wayland platform (libqt6gui6 recommends qt6-wayland)"
# The installed program, in a working folder whose settings point at loopback.
mkdir "$gnome/tmp/work"
printf '{"url": "127.0.0.1", "puerto": "9", "tipo": "Icecast"}' >"$gnome/tmp/work/stats.json"
# Xvfb writes its display number to -displayfd once it accepts connections.
# -noreset: without it the server resets when its first client disconnects,
# as the session helper of the other checks notes.
in_chroot --offline "$gnome" sh -c '
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>/tmp/display >/tmp/xvfb.log 2>&1 &
    for attempt in $(seq 600); do [ -s /tmp/display ] && break; sleep 0.1; done
    if [ ! -s /tmp/display ]; then
        echo "Xvfb took more than 60 s to start:" >&2
        ps -o pid,stat,wchan:20,etime,args -e >&2
        cat /tmp/xvfb.log >&2
        exit 1
    fi
    export DISPLAY=:$(cat /tmp/display)
    (cd /tmp/work && exec stats) >/tmp/stats.out 2>&1 &
    for attempt in $(seq 200); do
        if xwininfo -name "Monitor Streaming QUENTOVA" 2>/dev/null | grep -q IsViewable; then
            sleep 1
            xwd -root -silent >/tmp/window.xwd
            exit 0
        fi
        sleep 0.1
    done
    echo "no window after 20 s on display $DISPLAY; what stats printed:" >&2
    cat /tmp/stats.out >&2
    exit 1
' || fail "the installed stats opened no window on Debian 13"
convert "xwd:$gnome/tmp/window.xwd" "$root/build-pkg/installed-window-debian13.png"
echo "ok: on Debian 13 the package installs and its stats opens its window; screenshot: build-pkg/installed-window-debian13.png"

# GNOME 48's X11 session is left out: see docs/testing.md.
in_desktop "$gnome" mutter weston -- openbox xfwm4
rm -rf "$gnome"
plasma=$(installed_desktop plasma "${plasma_packages[@]}")
in_desktop "$plasma" kwin -- kwin
echo "Debian 13 check: $((SECONDS - start)) s"
