#!/usr/bin/env bash
# Runs the built `stats` ($1) as a native Wayland client of weston's headless
# backend, where Qt draws the title bar itself, and checks what a user of a
# Wayland desktop gets: the window opens at its stored size, its card and status
# line read through AT-SPI, and a refresh, pressed as a screen reader's user
# does, keeps the stored place as it was: the program can neither set nor read
# where its window is on Wayland, so it stores no place it did not get; and
# the title bar that Qt draws is dark, which weston's screenshot shows. Leaves
# the screenshot in build/window-under-weston.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
stats=$(realpath "$1")
source "$root/tests/desktop/session.sh"

start_status_server
export XDG_RUNTIME_DIR="$session_dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# --debug lets weston-screenshooter take pictures of the screen.
weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 --socket=stats-check --idle-time=0 --debug \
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
    (cd "$session_dir" && WAYLAND_DISPLAY=stats-check weston-screenshooter) || status=$?
    kill "$stats_pid"
    exit "$status"
' >"$session_dir/read.log" 2>&1 || status=$?
grep -E "^(ok|FAILED|  )" "$session_dir/read.log" || true
((status == 0)) || fail "under weston the window did not read as expected: $(cat "$session_dir/stats.out")"
[ -s "$session_dir/requests" ] || fail "under weston the button pressed through AT-SPI started no refresh"
[ "$(stored_geometry)" = "300 150 450 520" ] || fail "under weston a refresh stored $(stored_geometry)"
echo "ok: under weston (Wayland), the window opens at its stored size, reads through AT-SPI, and a refresh keeps the stored place"

# The title bar: the rows above the window's content, which starts 15 px above
# the banner, the first row holding 300 px of its background, #1e1e1e.
cp "$session_dir"/wayland-screenshot-*.png "$root/build/window-under-weston.png"
title_colour=$(/usr/bin/python3 - "$root/build/window-under-weston.png" <<'PYTHON'
import re, subprocess, sys
picture = subprocess.run(["convert", sys.argv[1], "ppm:-"], capture_output=True, check=True).stdout
header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", picture)
width, pixels = int(header[1]), picture[header.end():]
rows = (pixels[3 * width * row:3 * width * (row + 1)] for row in range(len(pixels) // (3 * width)))
banner_row, row_pixels = next((row, line) for row, line in enumerate(rows)
                              if sum(line[i:i + 3] == b"\x1e\x1e\x1e" for i in range(0, len(line), 3)) >= 300)
top = banner_row - 15
left = next(i // 3 for i in range(0, len(row_pixels), 3) if row_pixels[i:i + 3] == b"\x1e\x1e\x1e") - 15
strip = [pixels[3 * (row * width + left + 40):][:3] for row in range(top - 20, top - 4)]
print(*(max(colour) for colour in zip(*strip)))
PYTHON
)
read -r red green blue <<<"$title_colour"
((red < 100 && green < 100 && blue < 100)) || fail "under weston the title bar that Qt draws is not dark: $title_colour"
echo "ok: under weston the title bar that Qt draws is dark ($title_colour)"
