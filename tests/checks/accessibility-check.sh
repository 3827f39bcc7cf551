#!/usr/bin/env bash
# Starts the built `stats` under Xvfb with a private D-Bus session and the AT-SPI
# accessibility bus, pointed at a loopback server, and reads its window the way
# a screen reader does (tests/desktop/read_window.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# Relative to the folder this is started from, or absolute.
stats=$(realpath "${1:-$root/build/src/stats}")
source "$root/tests/desktop/session.sh"

start_status_server
start_xvfb
card="🌐 Servidor: 127.0.0.1:$status_port
👥 Oyentes Actuales: 27
📈 Máximo Oyentes: 100
🕒 Inicio Transmisión: Tue, 15 Dec 2026 06:00:00 +0000
🎵 Sonando: Manu Chao – Me gustas tú"

# The accessibility bus is started on demand by the private session bus.
export stats scratch card
dbus-run-session -- bash -c '
    cd "$scratch"
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$stats" >/dev/null 2>&1 &
    stats_pid=$!
    status=0
    /usr/bin/python3 "'"$root"'/tests/desktop/read_window.py" "$card" \
        "Datos actualizados correctamente." || status=$?
    kill "$stats_pid"
    exit "$status"
'
