#!/usr/bin/env bash
# Runs the built `stats` on an Xvfb display under openbox, a window manager
# that draws title bars, and checks what a user sees there:
# - opened and closed three times, the window's frame lands where the settings
#   file says and the file does not change, and the window asks for a dark
#   title bar (_GTK_THEME_VARIANT);
# - maximized, the window stays so through a refresh, and closing while
#   maximized or minimized stores the normal window;
# - once framed, a small move of the user's survives a refresh and is stored;
# - a place above the screen opens with the title bar on the screen;
# - a smaller free area fits the open window at once;
# - a stored place that no screen shows opens at the default place;
# - a card longer than the screen keeps the window, frame included, within it;
# - without a display, the run command says so instead of starting the program;
# - while the server holds its answer back, the status line is repainted before
#   the answer comes, and a click made meanwhile starts its request only after.
# Leaves a screenshot taken during the wait in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# Relative to the folder this is started from, or absolute.
stats=$(realpath "${1:-$root/build/src/stats}")
source "$root/tests/desktop/session.sh"

# Without a display, the run command says what it needs and starts nothing.
no_display=$(env -u DISPLAY -u WAYLAND_DISPLAY bash "$root/scripts/run-monitor.sh" 2>&1 >/dev/null) &&
    fail "the run command succeeded without a display"
[[ $(tail -n 1 <<<"$no_display") == "The monitor needs a desktop session"* ]] ||
    fail "without a display the run command said: $no_display"
echo "ok: without a display the run command says that the monitor needs a desktop session"

start_status_server
start_xvfb
start_window_manager
read -r _ screen_height < <(screen_size)

open_monitor() {
    (cd "$scratch" && exec "$stats") >"$session_dir/stats.out" 2>&1 &
    monitor_pid=$!
    wait_for_window "$monitor_title" || fail "stats opened no window: $(cat "$session_dir/stats.out")"
    monitor=$(window_id "$monitor_title")
    sleep 0.5 # the window manager has framed and placed it
}

# Closes the window as its close button does, and waits for the program to end.
close_monitor() {
    wmctrl -c "$monitor_title"
    wait "$monitor_pid" || fail "stats ended with status $?"
}

server_waiting() {
    [ -e "$session_dir/waiting" ]
}


write_settings "300, 150, 450, 520"
for run in 1 2 3; do
    open_monitor
    variant=$(xprop -id "$monitor" _GTK_THEME_VARIANT)
    [ "$variant" = '_GTK_THEME_VARIANT(UTF8_STRING) = "dark"' ] || fail "the window asks for no dark title bar: $variant"
    frame=$(frame_position "$monitor")
    close_monitor
    [ "$frame" = "300 150" ] || fail "run $run: the frame is at $frame, not at 300 150"
    [ "$(stored_geometry)" = "300 150 450 520" ] || fail "run $run: closing stored $(stored_geometry)"
done
echo "ok: the window reopens where it was left, three times, asking for a dark title bar (_GTK_THEME_VARIANT)"

frame_at() {
    [ "$(frame_position "$monitor")" = "$1" ]
}


# Maximized, the window stays so through a refresh, and the settings keep the
# normal window; minimized and closed, the same; reopened, it is the normal window.
write_settings "300, 150, 450, 520"
open_monitor
wmctrl -r "$monitor_title" -b add,maximized_vert,maximized_horz
wait_until 10 in_state "$monitor" MAXIMIZED_HORZ || fail "the window was not maximized"
press_refresh "$monitor"
in_state "$monitor" MAXIMIZED_VERT && in_state "$monitor" MAXIMIZED_HORZ ||
    fail "a refresh un-maximized the window: $(window_state "$monitor")"
[ "$(stored_geometry)" = "300 150 450 520" ] || fail "a refresh while maximized stored $(stored_geometry)"
close_monitor
[ "$(stored_geometry)" = "300 150 450 520" ] || fail "closing while maximized stored $(stored_geometry)"
open_monitor
! in_state "$monitor" MAXIMIZED || fail "the window reopened maximized"
frame_at "300 150" || fail "after a maximized close, the frame opened at $(frame_position "$monitor")"
xdotool windowminimize "$monitor"
wait_until 10 in_state "$monitor" HIDDEN || fail "the window was not minimized"
close_monitor
[ "$(stored_geometry)" = "300 150 450 520" ] || fail "closing while minimized stored $(stored_geometry)"
echo "ok: maximized through a refresh and closed, or closed while minimized, the window stores its normal place"

# Once framed, a move of a few pixels is the user's: a refresh keeps it, and so does the file.
open_monitor
sleep 3 # the window system's framing is over
wmctrl -r "$monitor_title" -e 0,305,156,-1,-1
wait_until 10 frame_at "305 156" || fail "the window manager did not move the window"
press_refresh "$monitor"
frame_at "305 156" || fail "a refresh moved the window back to $(frame_position "$monitor")"
close_monitor
[ "$(stored_geometry)" = "305 156 450 520" ] || fail "a small move stored $(stored_geometry)"
echo "ok: a move of 5 and 6 px survives a refresh and is stored"

# A place above the screen opens with the title bar on it, and keeps the stored place.
write_settings "300, -400, 450, 520"
open_monitor
frame_at "300 0" || fail "a place above the screen opened at $(frame_position "$monitor")"
close_monitor
[ "$(stored_geometry)" = "300 -400 450 520" ] || fail "a place above the screen stored $(stored_geometry)"
echo "ok: a place above the screen opens with the title bar at the screen's top"

# The screen's free area shrinks while the window is open (a panel, a lower
# resolution): the window is fitted at once, and goes back when it grows again.
# Xvfb cannot change its resolution; the free area is what the window manager
# publishes, _NET_WORKAREA.
write_settings "300, 150, 450, 520"
open_monitor
workarea=$(xprop -root _NET_WORKAREA | sed 's/.*= //')
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1024, 500"
bottom_within() {
    local y height
    read -r _ y _ height < <(framed_geometry "$monitor")
    ((y >= 0 && y + height <= $1))
}
wait_until 5 bottom_within 500 || fail "with a free area 500 px high, the frame is at $(frame_position "$monitor")"
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$workarea"
wait_until 5 frame_at "300 150" ||
    fail "with the free area whole again, the frame is at $(frame_position "$monitor")"
close_monitor
[ "$(stored_geometry)" = "300 150 450 520" ] || fail "a change of the free area stored $(stored_geometry)"
echo "ok: a smaller free area fits the window at once, and a larger one gives back its place"

write_settings "5000, 5000, 500, 520"
open_monitor
frame=$(frame_position "$monitor")
close_monitor
[ "$frame" = "200 200" ] || fail "a place off every screen opened at $frame, not at the default 200 200"
[ "$(stored_geometry)" = "200 200 500 520" ] || fail "a place off every screen stored $(stored_geometry)"
echo "ok: a place off every screen opens at the default place"

# A song title longer than the screen can show: the window takes the screen's
# height with its frame, opens at its top, and keeps that size over restarts.
/usr/bin/python3 - "$session_dir/www/status-json.xsl" <<'PYTHON'
import json, sys
title = " ".join(f"palabra{number}" for number in range(400))
json.dump({"icestats": {"source": {"listeners": 27, "title": title}}}, open(sys.argv[1], "w"))
PYTHON
write_settings "200, 200, 450, 520"
for run in 1 2 3; do
    open_monitor
    read -r frame_x frame_y _ frame_height < <(framed_geometry "$monitor")
    height=$(xwininfo -id "$monitor" | awk '/Height:/ { print $2 }')
    ((run > 1)) || import -window root "$root/build/card-longer-than-the-screen.png"
    close_monitor
    [ "$frame_x $frame_y" = "200 0" ] || fail "run $run: the long card's window opened at $frame_x $frame_y, not at 200 0"
    ((frame_height == screen_height)) || fail "run $run: the long card's window is $frame_height high with its frame"
    [ "$(stored_geometry)" = "200 200 450 $height" ] || fail "run $run: the long card stored $(stored_geometry)"
done
serve_first_status
echo "ok: a card longer than the screen opens a window as high as the screen, $screen_height px with its frame"

# The timer's next tick (within 15 s) asks the held-back server.
open_monitor
import -window "$monitor" "$session_dir/before.rgb"
rm -f "$session_dir/requests"
echo 3 >"$session_dir/delay"
wait_until 20 server_waiting || fail "the monitor asked nothing within 20 s"
rm "$session_dir/delay"
sleep 0.5
import -window "$monitor" "$session_dir/during.rgb"
import -window "$monitor" "$root/build/status-during-wait.png"
# A click on the button through the keyboard: the focus starts on the type box.
xdotool key --window "$monitor" Tab Tab Tab space
wait_until 20 answered 2 || fail "the click made during the wait started no request"
close_monitor
cmp -s "$session_dir/before.rgb" "$session_dir/during.rgb" &&
    fail "the window looked the same while the server held its answer back"
/usr/bin/python3 - "$session_dir/requests" <<'PYTHON' || fail "the click's request overlapped the waiting one"
import sys
(first_start, first_end), (second_start, _) = [map(float, line.split()) for line in open(sys.argv[1])][:2]
sys.exit(0 if second_start >= first_end else 1)
PYTHON
echo "ok: the status line shows the wait, and a click meanwhile waits its turn"
