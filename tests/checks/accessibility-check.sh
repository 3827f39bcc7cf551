#!/usr/bin/env bash
# Starts the built `stats` under Xvfb with a private D-Bus session and the AT-SPI
# accessibility bus, pointed at a loopback server whose day of listener history
# is in its history file (tests/support/history_day), and reads its window the
# way a screen reader does (tests/desktop/read_window.py); then opens the
# audience report with Ctrl+I and reads its day table (tests/desktop/read_report.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# Relative to the folder this is started from, or absolute.
stats=$(realpath "${1:-$root/build/src/stats}")
# The fixture day of history comes from the same build as the program.
history_day=$(realpath "${2:-$(dirname "$stats")/../tests/support/history_day}")
source "$root/tests/desktop/session.sh"
require_programs xdotool

start_status_server
data="$session_dir/data"
mkdir -p "$data/quentova-stats"
"$history_day" "$data/quentova-stats/historial.sqlite3" Icecast 127.0.0.1 "$status_port"
start_xvfb
card="🌐 Servidor: 127.0.0.1:$status_port
👥 Oyentes Actuales: 27
📈 Máximo Oyentes: 100
🕒 Inicio Transmisión: Tue, 15 Dec 2026 06:00:00 +0000
🎵 Sonando: Manu Chao – Me gustas tú"

# The accessibility bus is started on demand by the private session bus.
export stats scratch card data
dbus-run-session -- bash -c '
    cd "$scratch"
    XDG_DATA_HOME="$data" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$stats" >/dev/null 2>&1 &
    stats_pid=$!
    status=0
    /usr/bin/python3 "'"$root"'/tests/desktop/read_window.py" "$card" \
        "Datos actualizados correctamente." || status=$?
    ((status != 0)) || /usr/bin/python3 "'"$root"'/tests/desktop/read_report.py" || status=$?
    kill "$stats_pid"
    exit "$status"
'
