#!/usr/bin/env bash
# Runs the built `stats` on Xvfb displays under the window managers that Linux
# desktops run on X11 (openbox, GNOME's mutter, KDE Plasma's kwin with its
# Breeze decoration, Xfce's xfwm4) and on the XWayland of GNOME's Wayland
# session (mutter-wayland, as Debian 12 runs the program there), each checked
# by tests/checks/desktop/window-manager.sh: where the window opens, maximized,
# minimized, moved, on a smaller free area or screen, at 125 % and 150 %, with
# a card longer than the screen, and the colour of its title bar; and as a
# native Wayland client of weston and of GNOME's mutter
# (tests/checks/desktop/compositor.sh), and of weston with two outputs of
# different heights (tests/checks/desktop/two-outputs.sh); under each X11
# window manager, the off-air notifications (tests/checks/desktop/notifications.sh)
# and the chart of a day of listener history (tests/checks/desktop/history.sh);
# two monitors of one history, which announce once between them and keep one
# refresh per interval (tests/checks/desktop/two-monitors.sh).
# Then, once:
# - without a display, the run command says so instead of starting the program;
# - without a window manager, the window opens where it was stored, and stays;
# - while the server holds its answer back, the status line is repainted before
#   the answer comes, and a click made meanwhile starts its request right after
#   it (within a second; the timer's next tick is 12 s later).
# Leaves a screenshot of the window under each window manager, and one taken
# during the wait, in build/.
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

for window_manager in openbox mutter kwin xfwm4 mutter-wayland; do
    bash "$root/tests/checks/desktop/window-manager.sh" "$stats" "$window_manager"
done
for window_manager in openbox mutter kwin xfwm4; do bash "$root/tests/checks/desktop/notifications.sh" "$stats" "$window_manager"; done
# The fixture day of history comes from the same build as the program.
history_day=$(dirname "$stats")/../tests/support/history_day
for window_manager in openbox mutter kwin xfwm4 mutter-wayland; do
    bash "$root/tests/checks/desktop/history.sh" "$stats" "$window_manager" "$history_day"
done
for compositor in weston mutter; do
    bash "$root/tests/checks/desktop/compositor.sh" "$stats" "$compositor"
done
bash "$root/tests/checks/desktop/two-outputs.sh" "$stats"
bash "$root/tests/checks/desktop/two-monitors.sh" "$stats"

start_status_server

# Without a window manager (a bare X server, as some kiosk and remote sessions
# run) no frame ever comes: the window stands where it was stored, or at the
# default place for a place on no screen, from the moment it appears, not a
# title bar's height higher until the program has waited for a frame; and a
# refresh, pressed with the keyboard, stores it so.
start_xvfb 1280x800
# open_bare STORED X Y: opens the program with the geometry STORED in its file
# and reads its window's place every tenth of a second from when it appears
# until 4 s later, past the 3 s the program gives a window manager to frame it:
# at every read it must stand at X Y.
open_bare() {
    local end at
    write_settings "$1"
    (cd "$scratch" && exec "$stats") >"$session_dir/stats.out" 2>&1 &
    bare_pid=$!
    session_pids+=("$bare_pid")
    wait_for 20 "the window of stats" "$session_dir/stats.out" window_mapped "$monitor_title"
    bare=$(window_id "$monitor_title")
    end=$((${EPOCHREALTIME/./} + 4000000))
    while ((${EPOCHREALTIME/./} < end)); do
        at=$(frame_position "$bare")
        [ "$at" = "$2 $3" ] || fail "without a window manager, stored at [$1], the window stood at $at, not at $2 $3"
        sleep 0.1
    done
}
open_bare "-2600, 150, 500, 540" 200 200
kill "$bare_pid"
wait_for 20 "the end of stats" "$session_dir/stats.out" none_alive "$bare_pid"
open_bare "120, 90, 610, 650" 120 90
forget_stored_place
xdotool windowfocus --sync "$bare" key Tab Tab Tab space 2>/dev/null
wait_for 5 "a save after the refresh" "$session_dir/stats.out" stored_at "120 90 610 650"
kill "$bare_pid"
echo "ok: without a window manager the window opens where it was stored, or at the default place, and stays there; a refresh stores that place"

start_xvfb
start_window_manager

server_waiting() {
    [ -e "$session_dir/waiting" ]
}

# The timer's next tick (within 15 s) asks the held-back server.
open_monitor
import -window "$monitor" "$session_dir/before.rgb"
rm -f "$session_dir/requests"
echo 3 >"$session_dir/delay"
wait_for 20 "a request of the timer's tick" "$session_dir/stats.out" server_waiting
rm "$session_dir/delay"
sleep 0.5
import -window "$monitor" "$session_dir/during.rgb"
import -window "$monitor" "$root/build/status-during-wait.png"
# A click on the button through the keyboard: the focus starts on the type box.
xdotool key --window "$monitor" Tab Tab Tab space
wait_for 10 "the request of the click made during the wait" "$session_dir/stats.out" answered 2
close_monitor
cmp -s "$session_dir/before.rgb" "$session_dir/during.rgb" &&
    fail "the window looked the same while the server held its answer back"
gap=$(/usr/bin/python3 - "$session_dir/requests" <<'PYTHON'
import sys
(first_start, first_end), (second_start, _) = [map(float, line.split()) for line in open(sys.argv[1])][:2]
print(f"{second_start - first_end:.2f}")
PYTHON
)
[[ $gap != -* ]] || fail "the click's request began $gap s after the waiting one ended: they overlapped"
[[ $gap == 0.* ]] || fail "the click's request began $gap s after the waiting one ended, not right after it"
echo "ok: the status line shows the wait, and a click meanwhile waits its turn: its request began $gap s after the answer"
