#!/usr/bin/env bash
# Start-up cost of `stats`, pointed at a loopback server, next to a bare Qt
# Widgets window: time from launch until the window is mapped under Xvfb, and
# peak resident memory, as whole-process figures. Prints the medians of
# STARTUP_RUNS runs (7 by default, the two programs taking turns) and their ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
runs=${STARTUP_RUNS:-7}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTATS_BUILD_BENCH=ON -DSTATS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target stats bare_window >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A loopback Icecast status document for `stats` to read, and its settings file.
mkdir -p "$work/www"
printf '%s' '{"icestats":{"source":{"listeners":27,"max_listeners":100,"server_start":"Tue","title":"T"}}}' \
    >"$work/www/status-json.xsl"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
pids+=($!)
printf '{"url": "127.0.0.1", "puerto": "%s"}' "$port" >"$work/stats.json"

display_number=$((100 + RANDOM % 400))
Xvfb ":$display_number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display_number"
until xdpyinfo >/dev/null 2>&1; do sleep 0.05; done

# Prints "milliseconds-until-mapped peak-KiB" for one start of a program.
measure() {
    local program=$1 title=$2 start end time_pid
    start=$(date +%s%N)
    (cd "$work" && exec /usr/bin/time -f %M -o "$work/peak" "$program" >/dev/null 2>&1) &
    time_pid=$!
    until xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do sleep 0.002; done
    end=$(date +%s%N)
    sleep 0.5 # let it settle before its peak is taken
    pkill -TERM -P "$time_pid"
    wait "$time_pid" || true
    echo "$(((end - start) / 1000000)) $(tail -n 1 "$work/peak")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/bare"
: >"$work/stats"
for ((run = 1; run <= runs; run++)); do
    measure "$build/bench/bare_window" "Bare Qt Widgets window" >>"$work/bare"
    measure "$build/src/stats" "Monitor Streaming QUENTOVA" >>"$work/stats"
done

bare_ms=$(cut -d' ' -f1 "$work/bare" | median)
bare_kib=$(cut -d' ' -f2 "$work/bare" | median)
stats_ms=$(cut -d' ' -f1 "$work/stats" | median)
stats_kib=$(cut -d' ' -f2 "$work/stats" | median)
echo "Medians of $runs runs:"
echo "  bare Qt window: mapped after $bare_ms ms, peak RSS $bare_kib KiB"
echo "  stats:          mapped after $stats_ms ms, peak RSS $stats_kib KiB"
awk -v a="$stats_ms" -v b="$bare_ms" 'BEGIN { printf "  time to mapped window, stats / bare: %.3f (goal <= 1.25)\n", a / b }'
awk -v a="$stats_kib" -v b="$bare_kib" 'BEGIN { printf "  peak resident memory,  stats / bare: %.3f (goal <= 1.25)\n", a / b }'
