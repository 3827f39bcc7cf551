#!/usr/bin/env bash
# Checks the monitor on Debian 13 ("trixie"), in minimal chroots made with
# debootstrap from the Debian archive that this machine's apt uses:
# - in a chroot with what the suite needs, builds the work tree with the tests
#   and runs ctest;
# - in a fresh copy of a Debian 13 with the desktops' compositors, installs the
#   Debian package that the test command built here (build-pkg/) as a user's
#   apt does, with what it recommends (Qt's Wayland platform among them),
#   starts the installed `stats` under Xvfb and waits for its window (leaving a
#   screenshot in build-pkg/), then runs it as a native Wayland client of
#   GNOME's mutter, KDE Plasma's kwin_wayland and weston, each drawing into
#   an Xvfb (tests/checks/desktop/compositor.sh), and on Xvfb under the X11
#   window managers of KDE Plasma, Xfce and openbox
#   (tests/checks/desktop/window-manager.sh); their pictures are left in
#   build-pkg/window-under-*-debian13.png.
# The chroots are kept in a cache outside the clone,
# /var/cache/quentova-stats-debian13 (another folder with STATS_DEBIAN13_CACHE=...). Every mount is made in a
# private mount namespace, so it ends with its step, on success and on failure.
# Only apt reaches the network, and only the Debian archive; the builds, the
# tests and the program run in a network namespace with loopback alone.
set -euo pipefail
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
# A Debian 13 with what the checks of the installed program need, made once
# and again whenever this list changes: Xvfb, the compositors of GNOME, KDE
# Plasma (with its Breeze decoration, as Plasma has it) and weston, the window
# managers of KDE Plasma, Xfce and openbox on X11, and the accessibility bus
# to read the window.
# KDE's compositor brings Qt without what Qt recommends, which apt then does
# not add with the package; Qt's Wayland platform is one of those, and every
# Debian 13 desktop has it.
desktop_packages=(
    xvfb xauth x11-utils x11-apps x11-xserver-utils xserver-xephyr xdotool wmctrl procps
    mutter kwin-wayland kwin-x11 kwin-style-breeze qt6-wayland weston xwayland openbox xfwm4
    dbus at-spi2-core python3-pyatspi imagemagick
)
desktops="$cache/desktops"
if [[ $(cat "$desktops/.complete" 2>/dev/null) != "${desktop_packages[*]}" ]]; then
    rm -rf "$desktops"
    cp -a "$plain" "$desktops"
    in_chroot "$desktops" sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends ${desktop_packages[*]} >/dev/null"
    printf '%s' "${desktop_packages[*]}" >"$desktops/.complete"
fi
desktop="$run_dir/desktop"
cp -a "$desktops" "$desktop"
cp "$package" "$desktop/tmp/"
in_chroot "$desktop" sh -c "apt-get update -qq && apt-get install -y -qq /tmp/$(basename "$package") >/dev/null"
# The installed program, in a working folder whose settings point at loopback.
mkdir "$desktop/tmp/work"
printf '{"url": "127.0.0.1", "puerto": "9", "tipo": "Icecast"}' >"$desktop/tmp/work/stats.json"
# Xvfb writes its display number to -displayfd once it accepts connections.
# -noreset: without it the server resets when its first client disconnects,
# as the session helper of the other checks notes.
in_chroot --offline "$desktop" sh -c '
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
convert "xwd:$desktop/tmp/window.xwd" "$root/build-pkg/installed-window-debian13.png"
echo "ok: on Debian 13 the package installs and its stats opens its window; screenshot: build-pkg/installed-window-debian13.png"

mkdir "$desktop/tmp/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -c) | tar -x -C "$desktop/tmp/src"
# The scripts leave their pictures in the copy's build/.
mkdir "$desktop/tmp/src/build" "$desktop/tmp/runtime"
chmod 700 "$desktop/tmp/runtime"
for compositor in mutter kwin weston; do
    in_chroot --offline "$desktop" bash /tmp/src/tests/checks/desktop/compositor.sh stats "$compositor"
    cp "$desktop/tmp/src/build/window-under-$compositor-wayland.png" \
        "$root/build-pkg/window-under-$compositor-wayland-debian13.png"
done
# GNOME 48's X11 session is left out: see docs/testing.md.
for window_manager in openbox kwin xfwm4; do
    in_chroot --offline "$desktop" env XDG_RUNTIME_DIR=/tmp/runtime \
        bash /tmp/src/tests/checks/desktop/window-manager.sh /usr/bin/stats "$window_manager"
    cp "$desktop/tmp/src/build/window-under-$window_manager.png" \
        "$root/build-pkg/window-under-$window_manager-debian13.png"
done
echo "Debian 13 check: $((SECONDS - start)) s"
