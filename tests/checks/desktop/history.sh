#!/usr/bin/env bash
# Runs the built `stats` $1 under the X11 window manager $2 (see
# tests/desktop/session.sh) against a loopback Icecast with two mounts, with a
# fixture day of listener history for that server (tests/support/history_day,
# $3: a day's curve, four minutes off air at 14:10 UTC), in a window taller
# than the first start's: the chart below the card must draw the day's line in
# the button's teal across it, and the band of the time off air. Leaves the
# screen in build/window-with-history-under-$2.png, and the window alone in
# build/history-window-under-$2.png but under mutter-wayland (the one under
# openbox is docs/screenshot-history.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
stats=$(realpath "$1")
window_manager=$2
history_day=$(realpath "$3")
source "$root/tests/desktop/session.sh"
require_programs import convert

start_status_server
printf '%s' '{"icestats":{"server_start":"Tue, 15 Dec 2026 05:00:00 +0000","source":[
{"listeners":27,"listenurl":"http://127.0.0.1:8000/live.mp3","stream_start":"Tue, 15 Dec 2026 06:00:00 +0000",
"title":"Manu Chao &#8211; Me gustas t&#250;"},
{"listeners":9,"listenurl":"http://127.0.0.1:8000/live.aac","stream_start":"Tue, 15 Dec 2026 06:00:00 +0000"}]}}' \
    >"$session_dir/www/status-json.xsl"
data="$session_dir/data"
mkdir -p "$data/quentova-stats"
"$history_day" "$data/quentova-stats/historial.sqlite3" Icecast 127.0.0.1 "$status_port"
write_settings "200, 60, 450, 700"
start_xvfb
start_window_manager "$window_manager"
open_monitor XDG_DATA_HOME="$data"
wait_for 10 "the monitor's first request" "$session_dir/stats.out" answered 1

picture="$root/build/window-with-history-under-$window_manager.png"
# The chart is drawn once the first refresh's points are in: taken until it is there.
drawn() { timeout 20 import -display "$screen_display" -window root "$picture" && /usr/bin/python3 "$root/tests/desktop/picture.py" chart "$picture"; }
wait_until 10 drawn >/dev/null || fail "under $window_manager: $(drawn 2>&1 || true)"
read -r height line_columns _ < <(drawn)
# The window alone, from the display it is on (under mutter-wayland that is
# XWayland's, whose pixels mutter composites: the screen's picture stands).
[ "$window_manager" = mutter-wayland ] ||
    timeout 20 import -window "$monitor" "$root/build/history-window-under-$window_manager.png" ||
    fail "under $window_manager: no picture of the window alone"
echo "ok: under $window_manager the chart, $height px high, draws the day's line in $line_columns of 400 columns and the time off air"
close_monitor
