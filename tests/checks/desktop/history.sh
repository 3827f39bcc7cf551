#!/usr/bin/env bash
# Runs the built `stats` $1 under the X11 window manager $2 (see
# tests/desktop/session.sh) against a loopback Icecast with two mounts, with a
# fixture day of listener history for that server (tests/support/history_day,
# $3: a day's curve, four minutes off air at 14:10 UTC), in a window taller
# than the first start's: the chart below the card must draw the day's line in
# the button's teal across it, and the band of the time off air. Leaves the
# screen in build/window-with-history-under-$2.png, and the window alone in
# build/history-window-under-$2.png but under mutter-wayland (the one under
# openbox is docs/screenshot-history.png). Under openbox, on a screen with room
# for it, Ctrl+I opens the audience report, whose picture is left in
# build/report-window-under-openbox.png (docs/screenshot-report.png), and its
# day table is exported with its button and read back as a Spanish
# spreadsheet reads it, and by LibreOffice Calc.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
stats=$(realpath "$1")
window_manager=$2
history_day=$(realpath "$3")
source "$root/tests/desktop/session.sh"
require_programs import convert

# The window titled $1, once mapped: its id.
mapped_window() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep .
}

# Opens the audience report with Ctrl+I, takes its picture, and exports its
# day table with its button (Tab from the period box, the report's first focus)
# into $documents, as the dialog proposes: the file must be what a Spanish
# spreadsheet opens as dates and numbers (tests/desktop/spanish_csv.py), and
# LibreOffice Calc in Spanish must open it so (tests/desktop/calc_cells.py).
check_report() {
    local report report_picture found csv days heard decimals
    xdotool windowactivate --sync "$monitor" key --clearmodifiers ctrl+i
    report_mapped() { mapped_window "Informe de audiencia" >/dev/null; }
    wait_for 20 "the window \"Informe de audiencia\" after Ctrl+I" "$session_dir/stats.out" report_mapped
    report=$(mapped_window "Informe de audiencia")
    report_picture="$root/build/report-window-under-$window_manager.png"
    report_drawn() { timeout 20 import -window "$report" "$report_picture" && /usr/bin/python3 "$root/tests/desktop/picture.py" report "$report_picture"; }
    wait_until 10 report_drawn >/dev/null 2>&1 || fail "the audience report's picture: $(report_drawn 2>&1 || true)"
    read -r found _ < <(report_drawn)
    echo "ok: Ctrl+I opens the audience report, $found header sections and its button drawn; picture: build/report-window-under-$window_manager.png"
    xdotool windowactivate --sync "$report" key --clearmodifiers Tab space
    dialog_mapped() { mapped_window "Exportar CSV" >/dev/null; }
    wait_for 20 "the export dialog \"Exportar CSV\" from the day table's button" "$session_dir/stats.out" dialog_mapped
    xdotool windowactivate --sync "$(mapped_window "Exportar CSV")" key --clearmodifiers Return
    exported() { compgen -G "$documents/*.csv" >/dev/null; }
    wait_for 20 "the day table's CSV in $documents" "$session_dir/stats.out" exported
    csv=$(compgen -G "$documents/*.csv")
    read -r days heard decimals < <(/usr/bin/python3 "$root/tests/desktop/spanish_csv.py" "$csv")
    echo "ok: the day table's button exports $(basename "$csv"): BOM, CRLF, \";\", its header, $days days ($heard with listeners) and the total, local times with their offset, $decimals figures with a decimal comma"
    read -r days heard < <(/usr/bin/python3 "$root/tests/desktop/calc_cells.py" "$csv" "$session_dir/calc")
    echo "ok: LibreOffice Calc in Spanish opens it with $days days as dates, and $heard lines' peak times as dates with a time, their peaks and means as those numbers"
}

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
# Under openbox, room for the audience report's window too (1180×820).
if [ "$window_manager" = openbox ]; then start_xvfb 1280x900; else start_xvfb; fi
start_window_manager "$window_manager"
# Under openbox the audience report's day table is exported too, into a
# documents folder of the session's own (the export dialog's first choice).
documents="$session_dir/documents"
mkdir -p "$documents" "$session_dir/config"
printf 'XDG_DOCUMENTS_DIR="%s"\n' "$documents" >"$session_dir/config/user-dirs.dirs"
if [ "$window_manager" = openbox ]; then
    require_programs xdotool soffice
    open_monitor XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$session_dir/config"
else
    open_monitor XDG_DATA_HOME="$data"
fi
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
[ "$window_manager" != openbox ] || check_report
close_monitor
