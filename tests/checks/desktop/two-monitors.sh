#!/usr/bin/env bash
# Two monitors watch one loopback Icecast with one history: the built `stats`
# $1 and the same program under another name ("stats2", a link, so with a
# settings file of its own), started together with one XDG_DATA_HOME, on an
# Xvfb display with xfce4-notifyd on the session's bus. The stream leaves for
# three refreshes and comes back: one monitor speaks for the server, so that
# one "Transmisión caída" and one "Transmisión restablecida" are sent in all;
# and the history keeps one refresh of the two per interval, so that the
# server's refreshes kept are at least half an interval (7.5 s) apart.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
stats=$(realpath "$1")
source "$root/tests/desktop/session.sh"

notifyd=/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd
[[ -x $notifyd ]] || fail "xfce4-notifyd is missing ($notifyd): bash scripts/install-deps.sh test installs it"
require_programs dbus-monitor dbus-send sqlite3

# How many Notify calls with the summary $1 the bus has carried.
sent() {
    grep -cF "string \"$1\"" "$session_dir/notify.log" || true
}

sent_at_least() {
    (($(sent "$1") >= $2))
}

name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null |
        grep -q 'boolean true'
}

start_status_server
serve_stream on
cp "$scratch/stats.json" "$scratch/stats2.json"
ln -s "$stats" "$session_dir/stats2"
data="$session_dir/data"
mkdir -p "$data"
start_xvfb
start_session_bus
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$session_dir/notify.log" 2>&1 &
session_pids+=($!)
"$notifyd" >"$session_dir/notifyd.log" 2>&1 &
session_pids+=($!)
wait_for 20 "xfce4-notifyd on the session bus" "$session_dir/notifyd.log" name_owned org.freedesktop.Notifications

monitors=()
for program in "$stats" "$session_dir/stats2"; do
    (cd "$scratch" && exec env XDG_DATA_HOME="$data" "$program") >"$session_dir/$(basename "$program").out" 2>&1 &
    monitors+=($!)
    session_pids+=($!)
done
wait_for 20 "the first request of each monitor" "$session_dir/stats2.out" answered 2

# The alarm speaks at the third refresh without the stream, within 45 s of its going.
serve_stream off
wait_for 60 "\"Transmisión caída\"" "$session_dir/stats.out" sent_at_least "Transmisión caída" 1
# Each monitor's timer ticks once in 15 s: two more requests, and each has made its third.
wait_for 20 "a refresh of each monitor after the first \"Transmisión caída\"" "$session_dir/stats2.out" \
    answered $(($(request_count) + 2))
serve_stream on
wait_for 30 "\"Transmisión restablecida\"" "$session_dir/stats.out" sent_at_least "Transmisión restablecida" 1
wait_for 20 "a refresh of each monitor after the first \"Transmisión restablecida\"" "$session_dir/stats2.out" \
    answered $(($(request_count) + 2))
off_air=$(sent "Transmisión caída") back=$(sent "Transmisión restablecida")
((off_air == 1 && back == 1)) ||
    fail "two monitors of one history sent \"Transmisión caída\" $off_air times and \"Transmisión restablecida\" $back times"
echo "ok: two monitors of one history sent one \"Transmisión caída\" and one \"Transmisión restablecida\""

kill "${monitors[@]}"
wait_for 20 "the end of both monitors" "$session_dir/stats.out" none_alive "${monitors[@]}"
requests=$(request_count)
read -r kept closest < <(sqlite3 -separator ' ' "$data/quentova-stats/historial.sqlite3" "
    WITH kept AS (SELECT time_ms - LAG(time_ms) OVER (ORDER BY time_ms) AS gap FROM refreshes
                  WHERE server = (SELECT id FROM servers WHERE host = '127.0.0.1' AND puerto = '$status_port'))
    SELECT COUNT(*), MIN(gap) FROM kept")
# Of each interval's two requests, one was kept: the two monitors refreshed close together.
((kept * 2 <= requests + 2)) || fail "the history kept $kept refreshes of the two monitors' $requests"
((closest >= 7500)) || fail "the history kept refreshes of one server $closest ms apart, less than half an interval"
echo "ok: the history kept $kept of the two monitors' $requests refreshes, at least $closest ms apart"
