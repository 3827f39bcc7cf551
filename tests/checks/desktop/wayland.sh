#!/usr/bin/env bash
# Runs the built `stats` ($1) as a native Wayland client of weston's headless
# backend, where Qt draws the title bar itself, and checks what a user of a
# Wayland desktop gets: the window opens at its stored size, its card and status
# line read through AT-SPI, and a refresh, pressed as a screen reader's user
# does, keeps the stored place as it was: the program can neither set nor read
# where its window is on Wayland, so it stores no place it did not get.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
stats=$(realpath "$1")
source "$root/tests/desktop/session.sh"

start_status_server
export XDG_RUNTIME_DIR="$session_dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 --socket=stats-check --idle-time=0 \
    >"$session_dir/weston.log" 2>&1 &
session_pids+=($!)
until [ -S "$XDG_RUNTIME_DIR/stats-check" ]; do sleep 0.05; done

write_settings "300, 150, 450, 520"
card="🌐 Servidor: 127.0.0.1:$status_port
👥 Oyentes Actuales: 27
📈 Máximo Oyentes: 100
🕒 Inicio Transmisión: Tue, 15 Dec 2026 06:00:00 +0000
🎵 Sonando: Manu Chao – Me gustas tú"
export stats scratch card root session_dir
status=0
dbus-run-session -- bash -c '
    cd "$scratch"
    env -u DISPLAY WAYLAND_DISPLAY=stats-check QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$stats" >"$session_dir/stats.out" 2>&1 &
    stats_pid=$!
    rm -f "$session_dir/requests"
    status=0
    /usr/bin/python3 "$root/tests/desktop/read_window.py" "$card" "Datos actualizados correctamente." \
        --size 450x520 --press || status=$?
    # The refresh that the button started has asked the server and saved.
    for _ in $(seq 100); do [ -s "$session_dir/requests" ] && break; sleep 0.2; done
    sleep 1
    kill "$stats_pid"
    exit "$status"
' >"$session_dir/read.log" 2>&1 || status=$?
grep -E "^(ok|FAILED|  )" "$session_dir/read.log" || true
((status == 0)) || fail "under weston the window did not read as expected: $(cat "$session_dir/stats.out")"
[ -s "$session_dir/requests" ] || fail "under weston the button pressed through AT-SPI started no refresh"
[ "$(stored_geometry)" = "300 150 450 520" ] || fail "under weston a refresh stored $(stored_geometry)"
echo "ok: under weston (Wayland), the window opens at its stored size, reads through AT-SPI, and a refresh keeps the stored place"
