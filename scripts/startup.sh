#!/usr/bin/env bash
# Start-up cost of `stats`, pointed at a loopback server, next to a bare Qt
# Widgets window: time from launch until the window is mapped under Xvfb, and
# peak resident memory, as whole-process figures. Prints the medians of
# STARTUP_RUNS runs (7 by default, the two programs taking turns) and their ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
runs=${STARTUP_RUNS:-7}
source "$root/tests/desktop/session.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTATS_BUILD_BENCH=ON -DSTATS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target stats bare_window >/dev/null

start_status_server
start_xvfb

# Prints "milliseconds-until-mapped peak-KiB" for one start of a program.
measure() {
    local program=$1 title=$2 start end time_pid
    start=$(date +%s%N)
    (cd "$scratch" && exec /usr/bin/time -f %M -o "$scratch/peak" "$program" >/dev/null 2>&1) &
    time_pid=$!
    wait_for_window "$title"
    end=$(date +%s%N)
    sleep 0.5 # let it settle before its peak is taken
    pkill -TERM -P "$time_pid"
    wait "$time_pid" || true
    echo "$(((end - start) / 1000000)) $(tail -n 1 "$scratch/peak")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for ((run = 1; run <= runs; run++)); do
    measure "$build/bench/bare_window" "Bare Qt Widgets window" >>"$scratch/bare"
    measure "$build/src/stats" "Monitor Streaming QUENTOVA" >>"$scratch/stats"
done

bare_ms=$(cut -d' ' -f1 "$scratch/bare" | median)
bare_kib=$(cut -d' ' -f2 "$scratch/bare" | median)
stats_ms=$(cut -d' ' -f1 "$scratch/stats" | median)
stats_kib=$(cut -d' ' -f2 "$scratch/stats" | median)
echo "Medians of $runs runs:"
echo "  bare Qt window: mapped after $bare_ms ms, peak RSS $bare_kib KiB"
echo "  stats:          mapped after $stats_ms ms, peak RSS $stats_kib KiB"
awk -v a="$stats_ms" -v b="$bare_ms" 'BEGIN { printf "  time to mapped window, stats / bare: %.3f (goal <= 1.25)\n", a / b }'
awk -v a="$stats_kib" -v b="$bare_kib" 'BEGIN { printf "  peak resident memory,  stats / bare: %.3f (goal <= 1.25)\n", a / b }'
