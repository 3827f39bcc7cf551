#!/usr/bin/env bash
# Runs the built `stats` on an Xvfb display under openbox, a window manager
# that draws title bars, and checks what a user sees there:
# - opened and closed three times, the window's frame lands where the settings
#   file says and the file does not change;
# - a stored place that no screen shows opens at the default place;
# - a card longer than the screen keeps the window, frame included, within it;
# - without a display, the run command says so instead of starting the program;
# - while the server holds its answer back, the status line is repainted before
#   the answer comes, and a click made meanwhile starts its request only after.
# Leaves a screenshot taken during the wait in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Relative to the folder this is started from, or absolute.
stats=$(realpath "${1:-$root/build/src/stats}")
source "$root/scripts/desktop-session.sh"

# Without a display, the run command says what it needs and starts nothing.
no_display=$(env -u DISPLAY -u WAYLAND_DISPLAY bash "$root/scripts/run-monitor.sh" 2>&1 >/dev/null) &&
    fail "the run command succeeded without a display"
[[ $(tail -n 1 <<<"$no_display") == "The monitor needs a desktop session"* ]] ||
    fail "without a display the run command said: $no_display"
echo "ok: without a display the run command says that the monitor needs a desktop session"

start_status_server
start_xvfb
start_window_manager
screen_height=$(xdpyinfo | sed -n 's/.*dimensions: *[0-9]*x\([0-9]*\) pixels.*/\1/p')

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
    frame=$(frame_position "$monitor")
    close_monitor
    [ "$frame" = "300 150" ] || fail "run $run: the frame is at $frame, not at 300 150"
    [ "$(stored_geometry)" = "300 150 450 520" ] || fail "run $run: closing stored $(stored_geometry)"
done
echo "ok: the window reopens where it was left, three times"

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
    read -r frame_x frame_y < <(frame_position "$monitor")
    height=$(xwininfo -id "$monitor" | awk '/Height:/ { print $2 }')
    frame_height=$(xprop -id "$monitor" _NET_FRAME_EXTENTS | awk -F'[=,] *' -v height="$height" '{ print $4 + height + $5 }')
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
