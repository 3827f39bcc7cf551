#!/usr/bin/env bash
# Runs `stats` ($1) as a native Wayland client of a compositor ($2: weston;
# mutter or kwin, as GNOME and KDE Plasma run them), each drawing its screen
# into a window of an Xvfb, whose pixels the check reads and whose keyboard it
# types on; the rest is as on a desktop. Checks what a user of a Wayland
# desktop gets:
# - Qt's Wayland platform runs the program;
# - the window opens at its stored size, and its card and status line read
#   through AT-SPI;
# - refreshes, pressed as a screen reader's user does, and closing leave every
#   key and value of the settings file as they were: the program can neither
#   set nor read where its window is on Wayland, so it stores no place it did
#   not get; and it prints nothing (Qt's own logging categories aside);
# - a maximize (KWin's scripting; the desktop's keys under mutter and weston)
#   survives a refresh, and closing the maximized window (not under weston,
#   which has no key for it) keeps the stored geometry;
# - the title bar is dark where Qt draws it in its own style, and under kwin,
#   which draws it in the colour scheme that the program names through KWin's
#   palette protocol; where Qt 6.8 draws it in GNOME's style (under mutter,
#   as on GNOME), its colours are the desktop's, and are only reported (each
#   left in build/window-under-COMPOSITOR-wayland.png when build/ exists).
# Runs on this machine (weston, and mutter as Debian 12's GNOME runs it) and in
# the Debian 13 chroot of tests/checks/debian13-check.sh (all three).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
stats=$(command -v "$1" || realpath "$1")
compositor=$2
source "$root/tests/desktop/session.sh"

start_status_server
write_settings "300, 150, 450, 520"
cp "$scratch/stats.json" "$session_dir/settings-before.json"
export XDG_RUNTIME_DIR="$session_dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The compositors store what they learn of their screens (KWin its scale) there.
export XDG_CONFIG_HOME="$session_dir/config"
export stats scratch root session_dir compositor
export card="🌐 Servidor: 127.0.0.1:$status_port
👥 Oyentes Actuales: 27
📈 Máximo Oyentes: 100
🕒 Inicio Transmisión: Tue, 15 Dec 2026 06:00:00 +0000
🎵 Sonando: Manu Chao – Me gustas tú"

# What runs inside the compositor's session, with its D-Bus session bus (where
# the accessibility bus starts on demand); its outcome goes to $session_dir/inside.
cat >"$session_dir/inside.sh" <<'INSIDE'
set -uo pipefail
log() { echo "$*" >>"$session_dir/inside.log"; }
finish() { echo "$1" >"$session_dir/inside"; kill "$stats_pid" 2>/dev/null; exit 0; }
# Runs the KWin script $1 and prints what it printed.
kwin_script() {
    local id mark=$RANDOM
    printf '%s\n' "print(\"script $mark \" + (function () { $1 })());" >"$session_dir/script.js"
    id=$(dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
        string:"$session_dir/script.js" string:"stats$mark" | awk '/int32/ { print $2 }')
    dbus-send --session --print-reply --dest=org.kde.KWin "/Scripting/Script$id" org.kde.kwin.Script.run >/dev/null
    sleep 1
    sed -n "s/.*script $mark //p" "$session_dir/compositor.log" | tail -n 1
}
monitor_js='const w = workspace.windowList().find(w => w.caption == "Monitor Streaming QUENTOVA");'
pressed() {
    rm -f "$session_dir/requests"
    /usr/bin/python3 "$root/tests/desktop/read_window.py" "$card" "Datos actualizados correctamente." --press "$@" \
        >>"$session_dir/inside.log" 2>&1 || return 1
    for _ in $(seq 100); do [ -s "$session_dir/requests" ] && break; sleep 0.2; done
    sleep 1
    [ -s "$session_dir/requests" ]
}

# The desktop's keys $1, typed on the X server whose window the compositor
# draws into (it takes the keys while the pointer is over it).
keys() {
    xdotool mousemove 640 400 key "$1"
    sleep 1
}

cd "$scratch"
# GNOME's session names its desktop; Qt then draws the title bar in GNOME's style.
[ "$compositor" = mutter ] && export XDG_CURRENT_DESKTOP=GNOME
env -u DISPLAY QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$stats" >"$session_dir/stats.out" 2>&1 &
stats_pid=$!
pressed --size 450x520 || finish "the window did not read as expected, or the button started no refresh"
grep -q libqwayland "/proc/$stats_pid/maps" || finish "Qt's Wayland platform does not run the program"
# Qt 6.8 draws the title bar in GNOME's style on GNOME; earlier Qt in its own.
grep -q wayland-decoration-client/libadwaita "/proc/$stats_pid/maps" && touch "$session_dir/gnome-style"
import -window root "$session_dir/screenshot.png" || finish "no picture of the X server that $compositor draws into"
case $compositor in
    kwin)
        kwin_script "$monitor_js w.setMaximize(true, true); return 0;" >/dev/null
        [ "$(kwin_script "$monitor_js return w.maximizeMode;")" = 3 ] || finish "kwin did not maximize the window"
        pressed || finish "the maximized window's button started no refresh"
        [ "$(kwin_script "$monitor_js return w.maximizeMode;")" = 3 ] || finish "a refresh un-maximized the window"
        kwin_script "$monitor_js w.closeWindow(); return 0;" >/dev/null
        ;;
    mutter | weston)
        # A maximized window nearly fills the 1280×800 screen; the second
        # read comes after a refresh.
        [ "$compositor" = mutter ] && keys super+Up || keys super+shift+m
        pressed --larger-than 1200x700 || finish "$compositor did not maximize the window, or its button started no refresh"
        pressed --larger-than 1200x700 || finish "a refresh un-maximized the window"
        [ "$compositor" = mutter ] && keys alt+F4
        ;;
esac
if [ "$compositor" != weston ]; then
    for _ in $(seq 50); do kill -0 "$stats_pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$stats_pid" 2>/dev/null && finish "closing the maximized window through $compositor did not end the program"
fi
finish ok
INSIDE

start_xvfb 1280x800
case $compositor in
    weston)
        weston --backend=x11-backend.so --use-pixman --width=1280 --height=800 --socket=stats-check \
            --idle-time=0 >"$session_dir/compositor.log" 2>&1 &
        session_pids+=($!)
        until [ -S "$XDG_RUNTIME_DIR/stats-check" ]; do sleep 0.05; done
        WAYLAND_DISPLAY=stats-check dbus-run-session -- bash "$session_dir/inside.sh" >/dev/null 2>&1
        ;;
    mutter)
        MUTTER_DEBUG_DUMMY_MODE_SPECS=1280x800 dbus-run-session -- mutter --nested --wayland --no-x11 -- \
            bash "$session_dir/inside.sh" >"$session_dir/compositor.log" 2>&1
        ;;
    kwin)
        dbus-run-session -- kwin_wayland --x11-display "$DISPLAY" --width 1280 --height 800 --no-lockscreen \
            --exit-with-session "bash $session_dir/inside.sh" >"$session_dir/compositor.log" 2>&1
        ;;
    *) fail "no compositor called $compositor" ;;
esac
grep -E "^(ok|FAILED)" "$session_dir/inside.log" | sort -u || true
outcome=$(cat "$session_dir/inside" 2>/dev/null || echo "the compositor ended before the check did")
[ "$outcome" = ok ] || fail "under $compositor: $outcome; stats printed: $(cat "$session_dir/stats.out")"
# The settings file neither gains a key nor loses a value on Wayland.
/usr/bin/python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' \
    "$session_dir/settings-before.json" "$scratch/stats.json" ||
    fail "under $compositor the refreshes and closing changed the settings: $(cat "$scratch/stats.json")"
# Qt's own logging categories aside, the program prints nothing.
if grep -v '^qt\.' "$session_dir/stats.out"; then fail "under $compositor stats printed the lines above"; fi
echo "ok: under $compositor (Wayland), the window opens at its stored size, reads through AT-SPI, keeps the settings as they were, and prints nothing"
if [ "$compositor" = weston ]; then
    echo "ok: under weston a maximize survives a refresh"
else
    echo "ok: under $compositor a maximize survives a refresh, and closing the maximized window keeps the stored geometry"
fi

# The title bar: the rows above the window's content, which starts 15 px above
# the banner, the first row holding 300 px of its background, #1e1e1e.
[ -d "$root/build" ] && cp "$session_dir/screenshot.png" "$root/build/window-under-$compositor-wayland.png"
title_colour=$(/usr/bin/python3 - "$session_dir/screenshot.png" <<'PYTHON'
import re, subprocess, sys
picture = subprocess.run(["convert", sys.argv[1], "+set", "comment", "ppm:-"], capture_output=True, check=True).stdout
header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", picture)
width, pixels = int(header[1]), picture[header.end():]
rows = (pixels[3 * width * row:3 * width * (row + 1)] for row in range(len(pixels) // (3 * width)))
banner_row, row_pixels = next((row, line) for row, line in enumerate(rows)
                              if sum(line[i:i + 3] == b"\x1e\x1e\x1e" for i in range(0, len(line), 3)) >= 300)
top = banner_row - 15
left = next(i // 3 for i in range(0, len(row_pixels), 3) if row_pixels[i:i + 3] == b"\x1e\x1e\x1e") - 15
strip = [pixels[3 * (row * width + left + 40):][:3] for row in range(top - 20, top - 4)]
print(*(max(colour) for colour in zip(*strip)))
PYTHON
)
if [ -e "$session_dir/gnome-style" ]; then
    echo "ok: under $compositor Qt draws the title bar in GNOME's style, in the desktop's colours ($title_colour)"
else
    read -r red green blue <<<"$title_colour"
    ((red < 100 && green < 100 && blue < 100)) || fail "under $compositor the title bar is not dark: $title_colour"
    echo "ok: under $compositor the title bar is dark ($title_colour)"
fi
