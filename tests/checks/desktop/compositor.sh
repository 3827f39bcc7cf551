#!/usr/bin/env bash
# Runs `stats` ($1) as a native Wayland client of a compositor ($2: weston;
# mutter or kwin, as GNOME and KDE Plasma run them), each drawing its screen
# into a window of an Xvfb, whose pixels the check reads and whose keyboard it
# types on; the rest is as on a desktop. Checks what a user of a Wayland
# desktop gets:
# - Qt's Wayland platform runs the program, chosen by Qt itself in a session
#   that says it is Wayland's (XDG_SESSION_TYPE), with an X display at hand too;
# - the window opens at its stored size, and its card and status line read
#   through AT-SPI;
# - refreshes, pressed as a screen reader's user does, each bring their own
#   request within 2 s; the last save (at the close, or under weston after the
#   last refresh) writes every key and value of the settings file as they were
#   at the start: the program can neither set nor read where its window is on
#   Wayland, so it stores no place it did not get; it ends with status 0 and
#   prints nothing (Qt's own logging categories, and its lines on KWin's
#   crash, aside);
# - a maximize (KWin's scripting; the desktop's keys under mutter and weston)
#   survives a refresh, and closing the maximized window (not under weston,
#   which has no key for it) keeps the stored geometry;
# - the title bar is dark where Qt draws it in its own style, and under kwin,
#   which draws it in the colour scheme that the program names through KWin's
#   palette protocol; where Qt 6.8 draws it in GNOME's style (under mutter,
#   as on GNOME), its colours are the desktop's, and are only reported (each
#   left in build/window-under-COMPOSITOR-native.png when build/ exists);
# - kwin runs as a Plasma session runs it, through its wrapper, which starts
#   it again after a crash while the program reconnects (QT_WAYLAND_RECONNECT,
#   as the session sets it): KWin is made to crash once, and the window must
#   come back with its dark title bar, and answer a press, under the new KWin.
# - under kwin, a card longer than the output keeps the window, KWin's title
#   bar included, within the output, once the program's wait for a frame is over too.
# Runs on this machine (weston, and mutter as Debian 12's GNOME runs it) and in
# the Debian 13 chroot of tests/checks/debian13-check.sh (all three).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
# A name on the PATH, or a path, relative or not.
stats=$(realpath "$(command -v "$1" || echo "$1")")
compositor=$2
source "$root/tests/desktop/session.sh"
case $compositor in
    weston) require_programs weston ;;
    mutter) require_programs mutter ;;
    kwin) require_programs kwin_wayland_wrapper kwin_wayland dbus-send pgrep ;;
    *) fail "no compositor called $compositor" ;;
esac
require_programs dbus-run-session xdotool import convert

start_status_server
write_settings "300, 150, 450, 520"
cp "$scratch/stats.json" "$session_dir/settings-before.json"
export XDG_RUNTIME_DIR="$session_dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The compositors store what they learn of their screens (KWin its scale) there.
export XDG_CONFIG_HOME="$session_dir/config"
export stats scratch root session_dir compositor status_port
# The session helper's own, for the script that runs inside the compositor.
export -f request_count write_settings forget_stored_place serve_long_title saved_again stored_geometry dark_colour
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
# Runs the KWin script $1 and prints what it printed, once KWin's log has it
# (within 10 s; nothing after that).
kwin_script() {
    local id mark=$RANDOM deadline=$((SECONDS + 10))
    printf '%s\n' "print(\"script $mark:\" + (function () { $1 })());" >"$session_dir/script.js"
    id=$(dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
        string:"$session_dir/script.js" string:"stats$mark" | awk '/int32/ { print $2 }')
    [ -n "$id" ] || return 1
    dbus-send --session --print-reply --dest=org.kde.KWin "/Scripting/Script$id" org.kde.kwin.Script.run >/dev/null
    until grep -q "script $mark:" "$session_dir/compositor.log"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
    sed -n "s/.*script $mark://p" "$session_dir/compositor.log" | tail -n 1
}
monitor_js='const w = workspace.windowList().find(w => w.caption == "Monitor Streaming QUENTOVA");'
# Takes the picture $1 of the screen until the window and its title bar can be
# read in it, for up to 10 s: a compositor may still be fading the window in.
# With "dark" as $2, until that title bar is dark too: after KWin's restart the
# program names its palette to the new KWin, which then draws the title bar again.
picture() {
    local colour
    for _ in $(seq 20); do
        import -window root "$1" &&
            colour=$(/usr/bin/python3 "$root/tests/desktop/picture.py" title-bar "$1" 2>/dev/null) &&
            { [ "${2:-}" != dark ] || dark_colour "$colour"; } && return
        sleep 0.5
    done
}
# Makes KWin crash, as a fault in it would, and waits until its wrapper has
# started it again and the program has a window under the new KWin.
crash_kwin() {
    local crashed new deadline=$((SECONDS + 30))
    crashed=$(pgrep -P "$kwin_wrapper" -x kwin_wayland) || return 1
    kill -SEGV "$crashed"
    while ((SECONDS < deadline)); do
        new=$(pgrep -P "$kwin_wrapper" -x kwin_wayland) && [ "$new" != "$crashed" ] &&
            dbus-send --session --print-reply --dest=org.kde.KWin /KWin org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 &&
            [ -n "$(kwin_script "$monitor_js return w ? w.caption : '';")" ] && return
        sleep 0.1
    done
    return 1
}
# Reads the window through AT-SPI and presses its button: its own request must
# follow within 2 s (tests/desktop/press.py). Then waits, for up to 10 s, for
# the save the refresh makes, the stored place forgotten by the command that
# presses, as the session's press_refresh does.
pressed() {
    local deadline=$((SECONDS + 10))
    /usr/bin/python3 "$root/tests/desktop/press.py" "$session_dir" "$first_request" \
        bash -c 'forget_stored_place && exec "$@"' press \
        /usr/bin/python3 "$root/tests/desktop/read_window.py" "$card" "Datos actualizados correctamente." --press "$@" \
        >>"$session_dir/inside.log" 2>&1 || return 1
    until saved_again; do
        ((SECONDS < deadline)) || { log "FAILED: no save within 10 s after the press"; return 1; }
        sleep 0.05
    done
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
# As a Wayland session's login sets it; the Xvfb's DISPLAY stays, as an
# XWayland's would, so that Qt has both to choose from.
export XDG_SESSION_TYPE=wayland
unset QT_QPA_PLATFORM
first_request=$(($(request_count) + 1))
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$stats" >"$session_dir/stats.out" 2>&1 &
stats_pid=$!
pressed --size 450x520 || finish "the window did not read as expected, or the button started no refresh"
grep -q libqwayland "/proc/$stats_pid/maps" || finish "Qt's Wayland platform does not run the program"
# Qt 6.8 draws the title bar in GNOME's style on GNOME; earlier Qt in its own.
grep -q wayland-decoration-client/libadwaita "/proc/$stats_pid/maps" && touch "$session_dir/gnome-style"
picture "$session_dir/screenshot.png"
case $compositor in
    kwin)
        crash_kwin || finish "KWin was not started again after its crash, or the window did not come back under it"
        picture "$session_dir/screenshot-after-restart.png" dark
        pressed || finish "after KWin's restart the button started no refresh"
        kwin_script "$monitor_js w.setMaximize(true, true); return 0;" >/dev/null
        [ "$(kwin_script "$monitor_js return w.maximizeMode;")" = 3 ] || finish "kwin did not maximize the window"
        pressed || finish "the maximized window's button started no refresh"
        [ "$(kwin_script "$monitor_js return w.maximizeMode;")" = 3 ] || finish "a refresh un-maximized the window"
        forget_stored_place
        kwin_script "$monitor_js w.closeWindow(); return 0;" >/dev/null
        ;;
    mutter | weston)
        # A maximized window nearly fills the 1280×800 screen; the second
        # read comes after a refresh.
        [ "$compositor" = mutter ] && keys super+Up || keys super+shift+m
        pressed --larger-than 1200x700 || finish "$compositor did not maximize the window, or its button started no refresh"
        pressed --larger-than 1200x700 || finish "a refresh un-maximized the window"
        [ "$compositor" = mutter ] && forget_stored_place && keys alt+F4
        ;;
esac
if [ "$compositor" != weston ]; then
    for _ in $(seq 100); do kill -0 "$stats_pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$stats_pid" 2>/dev/null && finish "closing the maximized window through $compositor did not end the program"
    wait "$stats_pid" || finish "the program ended with status $? when its window was closed"
fi
# A song title longer than the output, in a working folder of its own: KWin's
# title bar, which Qt does not see, must leave the window's bottom, and the
# status line, on the output's 800 px, read from the first answer until 6 s
# later, past the 3 s that the program waits for a frame.
if [ "$compositor" = kwin ]; then
    mkdir "$session_dir/long" && cp "$session_dir/settings-before.json" "$session_dir/long/stats.json"
    serve_long_title
    first_request=$(($(request_count) + 1))
    (cd "$session_dir/long" && exec "$stats") >"$session_dir/stats-long.out" 2>&1 &
    stats_pid=$!
    for _ in $(seq 200); do [ "$(request_count)" -ge "$first_request" ] && break; sleep 0.1; done
    [ "$(request_count)" -ge "$first_request" ] || finish "the long card's program made no request within 20 s"
    end=$((SECONDS + 6)) bottom=0
    while ((SECONDS < end)); do
        bottom=$(kwin_script "$monitor_js return w ? w.frameGeometry.y + w.frameGeometry.height : 0;")
        ((bottom <= 800)) || finish "with a card longer than the output, the window's bottom is at $bottom px, below the output's 800"
    done
    ((bottom > 700)) || finish "the long card's window reaches only $bottom px down, not to the output's bottom"
    log "ok: under kwin a card longer than the output keeps the window within it past the wait for a frame (its bottom at $bottom px of 800)"
    kill "$stats_pid"
fi
finish ok
INSIDE

start_xvfb 1280x800
case $compositor in
    weston)
        weston --backend=x11-backend.so --use-pixman --width=1280 --height=800 --socket=stats-check \
            --idle-time=0 >"$session_dir/compositor.log" 2>&1 &
        session_pids+=($!)
        wait_for 30 "weston's socket" "$session_dir/compositor.log" test -S "$XDG_RUNTIME_DIR/stats-check"
        WAYLAND_DISPLAY=stats-check timeout 180 dbus-run-session -- bash "$session_dir/inside.sh" >/dev/null 2>&1 || true
        ;;
    mutter)
        MUTTER_DEBUG_DUMMY_MODE_SPECS=1280x800 timeout 180 dbus-run-session -- mutter --nested --wayland --no-x11 -- \
            bash "$session_dir/inside.sh" >"$session_dir/compositor.log" 2>&1 || true
        ;;
    kwin)
        # KWin's wrapper holds the Wayland socket, the first free one in the
        # session's own runtime folder, and hands it to each KWin it starts.
        timeout 180 dbus-run-session -- bash -c '
            kwin_wayland_wrapper --x11-display "$DISPLAY" --width 1280 --height 800 --no-lockscreen &
            export kwin_wrapper=$!
            for _ in $(seq 300); do [ -S "$XDG_RUNTIME_DIR/wayland-0" ] && break; sleep 0.1; done
            if [ -S "$XDG_RUNTIME_DIR/wayland-0" ]; then
                WAYLAND_DISPLAY=wayland-0 QT_WAYLAND_RECONNECT=1 bash "$session_dir/inside.sh"
            else
                echo "KWin'"'"'s Wayland socket did not come within 30 s" >"$session_dir/inside"
            fi
            kill "$kwin_wrapper"' >"$session_dir/compositor.log" 2>&1 || true
        ;;
esac
grep -E "^(ok|FAILED)" "$session_dir/inside.log" | sort -u || true
outcome=$(cat "$session_dir/inside" 2>/dev/null ||
    echo "the compositor ended, or its 180 s ran out, before the check did; its log ends: $(tail -n 20 "$session_dir/compositor.log")")
if [ "$outcome" != ok ]; then
    echo "The last lines of the check's log inside the session:" >&2
    tail -n 20 "$session_dir/inside.log" >&2
    fail "under $compositor: $outcome; stats printed: $(cat "$session_dir/stats.out")"
fi
# The settings file neither gains a key nor loses a value on Wayland.
/usr/bin/python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' \
    "$session_dir/settings-before.json" "$scratch/stats.json" ||
    fail "under $compositor the refreshes and closing changed the settings: $(cat "$scratch/stats.json")"
# Qt's own logging categories aside, and the two lines in which Qt tells of
# KWin's crash, the program prints nothing.
if grep -v -e '^qt\.' -e '^The Wayland connection broke\. Did the Wayland compositor die?$' \
    -e '^Failed to write to the pipe: Bad file descriptor\.$' "$session_dir/stats.out"; then
    fail "under $compositor stats printed the lines above"
fi
echo "ok: under $compositor (Wayland), the window opens at its stored size, reads through AT-SPI, keeps the settings as they were, and prints nothing"
if [ "$compositor" = weston ]; then
    echo "ok: under weston a maximize survives a refresh"
else
    echo "ok: under $compositor a maximize survives a refresh, and closing the maximized window keeps the stored geometry"
fi

# The title bar, read above the window's content in the pictures taken while
# it was open (tests/desktop/picture.py); each left in build/ as $2.
# title_bar PICTURE NAME WHEN: prints its colour, and fails, saying WHEN, where
# it cannot be read.
title_bar() {
    [ ! -d "$root/build" ] || cp "$session_dir/$1" "$root/build/$2"
    /usr/bin/python3 "$root/tests/desktop/picture.py" title-bar "$session_dir/$1" ||
        fail "$3 the title bar could not be read"
}
# dark_title_bar PICTURE NAME WHEN: the same, and fails where it is not dark.
dark_title_bar() {
    local colour
    colour=$(title_bar "$@")
    dark_colour "$colour" || fail "$3 the title bar is not dark: $colour"
    echo "$colour"
}
if [ -e "$session_dir/gnome-style" ]; then
    title_colour=$(title_bar screenshot.png "window-under-$compositor-native.png" "under $compositor")
    echo "ok: under $compositor Qt draws the title bar in GNOME's style, in the desktop's colours ($title_colour)"
else
    title_colour=$(dark_title_bar screenshot.png "window-under-$compositor-native.png" "under $compositor")
    echo "ok: under $compositor the title bar is dark ($title_colour)"
fi
if [ "$compositor" = kwin ]; then
    title_colour=$(dark_title_bar screenshot-after-restart.png window-under-kwin-restarted.png "after KWin's restart")
    echo "ok: KWin crashed and started again: the program reconnected, answers a press, and its title bar is dark ($title_colour)"
fi
