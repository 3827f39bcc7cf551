#!/usr/bin/env bash
# Runs `stats` ($1) as a native Wayland client of weston with two outputs side
# by side, a laptop's 1366×768 and a 1920×1200 screen, each drawn into a window
# of an Xvfb. The stored place is on the tall output; on Wayland the program
# cannot put its window there, and weston opens it on the output under the
# pointer. With a song title longer than either output can show, the window
# must be fitted to the output it is on: within the short one's height there,
# and using the tall one's there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
# A name on the PATH, or a path, relative or not.
stats=$(realpath "$(command -v "$1" || echo "$1")")
source "$root/tests/desktop/session.sh"
require_programs weston xdotool xwininfo

start_status_server
serve_long_title
export XDG_RUNTIME_DIR="$session_dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_xvfb 3300x1200
cat >"$session_dir/weston.ini" <<'INI'
[core]
idle-time=0
[output]
name=X1
mode=1366x768
[output]
name=X2
mode=1920x1200
INI
weston --config="$session_dir/weston.ini" --backend=x11-backend.so --use-pixman --output-count=2 \
    --socket=stats-outputs >"$session_dir/compositor.log" 2>&1 &
session_pids+=($!)
wait_for 30 "weston's socket" "$session_dir/compositor.log" test -S "$XDG_RUNTIME_DIR/stats-outputs"
# Weston lays its outputs side by side; the Xvfb windows that show them are put so too.
output_window() {
    xwininfo -root -tree | awk -v name="Weston Compositor - $1" 'index($0, "\"" name "\"") { print $1 }'
}
output_shown() {
    [ -n "$(output_window "$1")" ]
}
wait_for 10 "weston's window of its second output" "$session_dir/compositor.log" output_shown X2
xdotool windowmove "$(output_window X2)" 1366 0

start_session_bus
# True once the settings file holds other bytes than $1, what the check wrote:
# the program saves after an answer, once the card shows it and the window is
# fitted to the card.
settings_rewritten() {
    [ "$(cat "$scratch/stats.json")" != "$1" ]
}
# opens_on X Y BOUNDS...: opens the program with the pointer at X Y of the
# Xvfb, waits for its first answer, and reads its window's size against BOUNDS
# (tests/desktop/read_window.py).
opens_on() {
    local x=$1 y=$2 first written status=0
    shift 2
    write_settings "1600, 100, 450, 520"
    written=$(cat "$scratch/stats.json")
    xdotool mousemove "$x" "$y"
    first=$(($(request_count) + 1))
    (cd "$scratch" && WAYLAND_DISPLAY=stats-outputs QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        exec "$stats") >"$session_dir/stats.out" 2>&1 &
    local stats_pid=$!
    session_pids+=("$stats_pid")
    wait_for 20 "the program's first request" "$session_dir/stats.out" answered "$first"
    wait_for 10 "the save after the first answer" "$session_dir/stats.out" settings_rewritten "$written"
    /usr/bin/python3 "$root/tests/desktop/read_window.py" "" "Datos actualizados correctamente." "$@" \
        >"$session_dir/read.log" 2>&1 || status=$?
    kill "$stats_pid"
    wait "$stats_pid" || true
    return "$status"
}
opens_on 600 300 --larger-than 400x600 --smaller-than 2000x738 ||
    fail "on the 768-px output the window is not fitted to it: $(grep '^FAILED' "$session_dir/read.log")"
opens_on 2000 300 --larger-than 400x768 ||
    fail "on the 1200-px output the window does not take its height: $(grep '^FAILED' "$session_dir/read.log")"
echo "ok: on Wayland with outputs of 768 and 1200 px, the long card's window is fitted to the output it opens on"
