#!/usr/bin/env bash
# Runs the built `stats` ($1) under one window manager ($2: openbox, mutter,
# kwin or xfwm4, as Linux desktops run them on X11, or mutter-wayland, GNOME's
# Wayland session with the program on its XWayland) on Xvfb displays, and
# checks where its window goes:
# - opened and closed three times, its frame lands where the settings file says
#   and the file does not change; the window
#   names a dark variant and its colour scheme, and its title bar is dark where
#   the window manager follows them (mutter 43, kwin), which its pixels show;
# - maximized, it stays so through a refresh, and closing it maximized or
#   minimized stores the normal window;
# - a small move of the user's survives a refresh and is stored, made in the
#   first second as well as later;
# - a place above the screen opens with the title bar on it; a place on no
#   screen opens at the default place;
# - a smaller free area fits the open window at once, and a larger one gives
#   its place back; so does a screen that shrinks and grows back (a nested
#   Xephyr resized through RandR; not under mutter-wayland);
# - a card longer than the screen keeps the window, frame included, within it;
# - at 100 %, 125 % and 150 % scaling, windows stored at the default place, on
#   no screen, and flush with the screen's bottom open where they should and
#   keep their place in the file, three starts in a row;
# - a window manager that frames the window seconds late frames it where the
#   file says (not under mutter-wayland).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
stats=$(realpath "$1")
window_manager=$2
source "$root/tests/desktop/session.sh"
require_programs xprop xwininfo xdotool wmctrl import convert Xephyr xrandr

# Starts an Xvfb display of $1 pixels and the window manager on it, with a
# session bus of its own.
start_desktop() {
    start_xvfb "$1"
    unset DBUS_SESSION_BUS_ADDRESS
    start_window_manager "$window_manager"
}

frame_at() {
    [ "$(frame_position "$monitor")" = "$1" ]
}

# Takes a picture of the screen into build/, and prints the colour of window
# $monitor's title bar in it, as "red green blue" (tests/desktop/picture.py).
# Retakes the picture for up to 10 s: a window manager may still be fading the
# window in.
title_bar_colour() {
    wait_for 10 "a picture of the window with its title bar" "$session_dir/picture.log" \
        read_title_bar "$root/build/window-under-$window_manager.png"
    cat "$session_dir/title-bar"
}

read_title_bar() {
    import -display "$screen_display" -window root "$1" &&
        /usr/bin/python3 "$root/tests/desktop/picture.py" title-bar "$1" >"$session_dir/title-bar" 2>"$session_dir/picture.log"
}

start_status_server
start_desktop 1280x800
read -r _ screen_height < <(screen_size)
scheme="$(dirname "$stats")/../share/quentova-stats/QUENTOVA.colors"
[ -f "$scheme" ] || fail "no colour scheme beside the program: $scheme"
scheme=$(realpath "$scheme")
label="under $window_manager:"

write_settings "300, 150, 450, 520"
for run in 1 2 3; do
    open_monitor
    [ "$(xprop -id "$monitor" _GTK_THEME_VARIANT)" = '_GTK_THEME_VARIANT(UTF8_STRING) = "dark"' ] ||
        fail "$label the window names no dark variant: $(xprop -id "$monitor" _GTK_THEME_VARIANT)"
    [ "$(xprop -id "$monitor" _KDE_NET_WM_COLOR_SCHEME)" = "_KDE_NET_WM_COLOR_SCHEME(STRING) = \"$scheme\"" ] ||
        fail "$label the window names no colour scheme: $(xprop -id "$monitor" _KDE_NET_WM_COLOR_SCHEME)"
    frame=$(frame_position "$monitor")
    ((run > 1)) || title_colour=$(title_bar_colour)
    close_monitor
    [ "$frame" = "300 150" ] || fail "$label run $run: the frame is at $frame, not at 300 150"
    [ "$(stored_geometry)" = "300 150 450 520" ] || fail "$label run $run: closing stored $(stored_geometry)"
done
if [[ $window_manager == mutter* || $window_manager == kwin ]]; then
    dark_colour "$title_colour" || fail "$label the title bar is not dark: $title_colour"
    echo "ok: $label the window reopens where it was left, three times, with a dark title bar ($title_colour)"
else
    echo "ok: $label the window reopens where it was left, three times; the title bar follows the window manager's theme ($title_colour)"
fi

# Moves the window as its user does, to the frame position $1 $2, and waits
# for the window manager to have done so.
move_window() {
    wmctrl -r "$monitor_title" -e "0,$1,$2,-1,-1"
    wait_until 10 frame_at "$1 $2" || fail "$label the window manager did not move the window to $1 $2"
    sleep 1
}

# Moved by its user, then maximized, the window stays so through a refresh, and
# the settings keep the normal window where it was moved to; minimized and
# closed, the same; reopened, it is the normal window.
open_monitor
move_window 340 170
wmctrl -r "$monitor_title" -b add,maximized_vert,maximized_horz
wait_until 10 in_state "$monitor" MAXIMIZED_HORZ || fail "$label the window was not maximized"
press_refresh "$monitor"
in_state "$monitor" MAXIMIZED_VERT && in_state "$monitor" MAXIMIZED_HORZ ||
    fail "$label a refresh un-maximized the window: $(window_state "$monitor")"
[ "$(stored_geometry)" = "340 170 450 520" ] || fail "$label a refresh while maximized stored $(stored_geometry)"
close_monitor
[ "$(stored_geometry)" = "340 170 450 520" ] || fail "$label closing while maximized stored $(stored_geometry)"
open_monitor
! in_state "$monitor" MAXIMIZED || fail "$label the window reopened maximized"
frame_at "340 170" || fail "$label after a maximized close, the frame opened at $(frame_position "$monitor")"
move_window 320 160
xdotool windowminimize "$monitor"
wait_until 10 in_state "$monitor" HIDDEN || fail "$label the window was not minimized"
close_monitor
[ "$(stored_geometry)" = "320 160 450 520" ] || fail "$label closing while minimized stored $(stored_geometry)"
echo "ok: $label maximized through a refresh and closed, or closed while minimized, the window stores its normal place"

# A move of a few pixels is the user's, made in the first second or later: a
# refresh keeps it, and so does the file.
for wait_before in 0.5 3; do
    write_settings "300, 150, 450, 520"
    open_monitor
    sleep "$wait_before"
    wmctrl -r "$monitor_title" -e 0,305,156,-1,-1
    wait_until 10 frame_at "305 156" || fail "$label the window manager did not move the window"
    sleep 3
    press_refresh "$monitor"
    frame_at "305 156" || fail "$label a refresh moved the window back to $(frame_position "$monitor")"
    close_monitor
    [ "$(stored_geometry)" = "305 156 450 520" ] ||
        fail "$label a small move $wait_before s after the window opened stored $(stored_geometry)"
done
echo "ok: $label a move of 5 and 6 px, in the first second or later, survives a refresh and is stored"

# opens_at WHAT STORED FRAME KEPT: with the geometry STORED ("x, y, width,
# height") in the file, the window's frame opens at FRAME ("x y"), and closing
# it stores KEPT ("x y width height"); WHAT names the case in a failure.
opens_at() {
    local what=$1 stored=$2 expected_frame=$3 kept=$4 frame
    write_settings "$stored"
    open_monitor
    frame=$(frame_position "$monitor")
    close_monitor
    [ "$frame" = "$expected_frame" ] || fail "$label $what, the frame opened at $frame, not at $expected_frame"
    [ "$(stored_geometry)" = "$kept" ] || fail "$label $what, closing stored $(stored_geometry), not $kept"
}

opens_at "with a place above the screen" "300, -400, 450, 520" "300 0" "300 -400 450 520"
opens_at "with a place off every screen" "5000, 5000, 500, 520" "200 200" "200 200 500 520"
echo "ok: $label a place above the screen opens with the title bar at its top, one off every screen at the default place"

# The free area that the window manager publishes, _NET_WORKAREA, shrinks
# while the window is open (a panel added): the window is fitted at once, and
# goes back when it grows again.
write_settings "300, 150, 450, 520"
open_monitor
workarea=$(xprop -root _NET_WORKAREA)
bottom_within() {
    local y height
    read -r _ y _ height < <(framed_geometry "$monitor")
    ((y >= 0 && y + height <= $1))
}
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1024, 500"
wait_until 5 bottom_within 500 || fail "$label with a free area 500 px high, the frame is at $(frame_position "$monitor")"
if [[ $workarea == *=* ]]; then
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "${workarea#*= }"
else
    xprop -root -remove _NET_WORKAREA
fi
wait_until 5 frame_at "300 150" || fail "$label with the free area whole again, the frame is at $(frame_position "$monitor")"
close_monitor
[ "$(stored_geometry)" = "300 150 450 520" ] || fail "$label a change of the free area stored $(stored_geometry)"
echo "ok: $label a smaller free area fits the window at once, and a larger one gives back its place"

# A song title longer than the screen can show: the window takes the screen's
# height with its frame, opens at its top, and keeps that size over restarts.
serve_long_title
write_settings "200, 200, 450, 520"
for run in 1 2 3; do
    open_monitor
    sleep 1
    read -r frame_x frame_y _ frame_height < <(framed_geometry "$monitor")
    height=$(xwininfo -id "$monitor" | awk '/Height:/ { print $2 }')
    close_monitor
    [ "$frame_x $frame_y" = "200 0" ] || fail "$label run $run: the long card's window opened at $frame_x $frame_y, not at 200 0"
    ((frame_height == screen_height)) || fail "$label run $run: the long card's window is $frame_height high with its frame"
    [ "$(stored_geometry)" = "200 200 450 $height" ] || fail "$label run $run: the long card stored $(stored_geometry)"
done
serve_first_status
echo "ok: $label a card longer than the screen opens a window as high as the screen, $screen_height px with its frame"

# At 100 %, 125 % and 150 % (Qt's scale factor), on a 2560x1600 display, three
# starts in a row of each: a window at the default place, as tall as leaves
# 40 px for the title bar (less than the 64 px reckoned with before the frame
# is known); the same stored on no screen, which opens at the default place;
# and one stored flush with the bottom of the screen, frame included. Each
# frame opens where the file says, within a pixel, and the file keeps it.
start_desktop 2560x1600
read -r _ screen_height < <(screen_size)
# check_restarts SCALE STORED EXPECTED: three starts at SCALE with the
# geometry STORED ("x, y, width, height"), each opening the frame at EXPECTED's
# place and storing EXPECTED ("x y width height").
check_restarts() {
    local scale=$1 stored=$2 expected=$3 run x y ex ey
    read -r ex ey _ <<<"$expected"
    write_settings "$stored"
    for run in 1 2 3; do
        open_monitor QT_SCALE_FACTOR=$scale
        read -r x y frame_width frame_height < <(framed_geometry "$monitor")
        window_height=$(xwininfo -id "$monitor" | awk '/Height:/ { print $2 }')
        close_monitor
        /usr/bin/python3 -c "import sys; sys.exit(abs($x - $ex * $scale) > 1 or abs($y - $ey * $scale) > 1)" ||
            fail "$label at scale $scale, stored [$stored], run $run: the frame is at $x $y, not at $ex $ey"
        [ "$(stored_geometry)" = "$expected" ] ||
            fail "$label at scale $scale, stored [$stored], run $run: closing stored $(stored_geometry), not $expected"
    done
}
for scale in 1 1.25 1.5; do
    height=$(/usr/bin/python3 -c "print(int($screen_height / $scale) - 240)")
    check_restarts "$scale" "200, 200, 450, $height" "200 200 450 $height"
    decoration=$((frame_height - window_height))
    check_restarts "$scale" "5000, 5000, 450, $height" "200 200 450 $height"
    flush=$(/usr/bin/python3 -c "import math; print(math.floor(($screen_height - $decoration) / $scale) - 520)")
    check_restarts "$scale" "300, $flush, 450, 520" "300 $flush 450 520"
done
echo "ok: $label at 100 %, 125 % and 150 %, windows at the default place, on no screen and flush with the screen's bottom open where they should, three times each"

# A window manager busy with a starting desktop frames and shows the window
# late: stopped for 4 s as the program starts, longer than the program waits
# for the frame of a window shown, it still frames the window where the file
# says, one stored with room below it for a title bar of 55 px but not for the
# 64 px reckoned with before the frame is known.
if [ "$window_manager" != mutter-wayland ]; then
    height=$((screen_height - 200 - 55))
    kill -STOP "$window_manager_pid"
    (sleep 4 && kill -CONT "$window_manager_pid") &
    opens_at "with the window manager busy for 4 s" "200, 200, 450, $height" "200 200" "200 200 450 $height"
    echo "ok: $label a window manager busy for 4 s as the window opens frames it where the file says"
fi

# A screen that shrinks while the window is open: the window is fitted to it,
# and returns to its place when the screen grows back. Xvfb cannot change its
# size; a nested Xephyr (on a display of its own, with no window manager) can.
# The screen of a nested mutter keeps the size it started with.
if [ "$window_manager" = mutter-wayland ]; then
    echo "not shown: $label a screen that shrinks (the nested screen keeps its size)"
    exit 0
fi
start_xvfb 1600x1200
Xephyr -displayfd 3 -screen 1280x800 -resizeable -nolisten tcp -noreset 3>"$session_dir/nested" \
    >"$session_dir/nested.log" 2>&1 &
session_pids+=($!)
wait_for 20 "Xephyr's display" "$session_dir/nested.log" non_empty "$session_dir/nested"
export DISPLAY=":$(head -n 1 "$session_dir/nested")"
wait_for 20 "a connection to Xephyr's display $DISPLAY" "$session_dir/nested.log" display_answers
unset DBUS_SESSION_BUS_ADDRESS
start_window_manager "$window_manager"
write_settings "700, 100, 450, 520"
open_monitor
sleep 3
xrandr -s 832x624 2>/dev/null
within_screen() {
    local x y width height
    read -r x y width height < <(framed_geometry "$monitor")
    ((x >= 0 && y >= 0 && x + width <= 832 && y + height <= 624))
}
wait_until 5 within_screen || fail "$label on a screen shrunk to 832x624 the frame is at $(framed_geometry "$monitor")"
sleep 1
xrandr -s 1280x800 2>/dev/null
wait_until 5 frame_at "700 100" || fail "$label with the screen grown back, the frame is at $(frame_position "$monitor")"
close_monitor
[ "$(stored_geometry)" = "700 100 450 520" ] || fail "$label a screen that shrank and grew back stored $(stored_geometry)"
echo "ok: $label a screen that shrinks fits the window at once, and gives back its place when it grows back"
