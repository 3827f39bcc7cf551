#!/usr/bin/env bash
# Start-up cost of `stats`, pointed at a loopback server, next to a bare Qt
# Widgets window, and with a year of listener history next to none: time from
# launch until the window is mapped under Xvfb, and peak resident memory, as
# whole-process figures. Prints the medians of STARTUP_RUNS runs (7 by
# default, the programs taking turns) and their ratios, then the processor
# time `stats` with the year takes over IDLE_SECONDS (60) of leaving it open.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
runs=${STARTUP_RUNS:-7}
source "$root/tests/desktop/session.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTATS_BUILD_BENCH=ON -DSTATS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target stats bare_window stats_history_bench >/dev/null

start_status_server
start_xvfb

# A year of refreshes every 15 s of the status server's, recorded by the
# history benchmark on a tmpfs (once; it takes minutes), as a user's file.
year_dir=/dev/shm/quentova-stats-year
mkdir -p "$year_dir" "$scratch/no-history" "$scratch/year/quentova-stats"
HISTORY_BENCH_YEAR_DIR=$year_dir "$build/bench/stats_history_bench" --benchmark_filter=none >/dev/null
cp "$year_dir/year.sqlite3" "$scratch/year/quentova-stats/historial.sqlite3"
/usr/bin/python3 - "$scratch/year/quentova-stats/historial.sqlite3" "$status_port" <<'PYTHON'
import sqlite3, sys
with sqlite3.connect(sys.argv[1]) as database:
    database.execute("UPDATE servers SET puerto = ?", (sys.argv[2],))
PYTHON

# Prints "milliseconds-until-mapped peak-KiB" for one start of a program
# whose data folder (its listener history's) is $3.
measure() {
    local program=$1 title=$2 data=$3 start end time_pid
    start=$(date +%s%N)
    (cd "$scratch" && XDG_DATA_HOME=$data exec /usr/bin/time -f %M -o "$scratch/peak" "$program" >/dev/null 2>&1) &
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
    # A new history each run, as at a first start.
    rm -rf "$scratch/no-history/quentova-stats"
    measure "$build/bench/bare_window" "Bare Qt Widgets window" "$scratch/no-history" >>"$scratch/bare"
    measure "$build/src/stats" "Monitor Streaming QUENTOVA" "$scratch/no-history" >>"$scratch/stats"
    measure "$build/src/stats" "Monitor Streaming QUENTOVA" "$scratch/year" >>"$scratch/stats-year"
done

# figures NAME: the medians of a program's runs, "milliseconds KiB".
figures() { echo "$(cut -d' ' -f1 "$scratch/$1" | median) $(cut -d' ' -f2 "$scratch/$1" | median)"; }
read -r bare_ms bare_kib < <(figures bare)
read -r stats_ms stats_kib < <(figures stats)
read -r year_ms year_kib < <(figures stats-year)
ratio() { awk -v a="$2" -v b="$3" -v label="$1" -v goal="$4" 'BEGIN { printf "  %-44s %.3f (goal <= %s)\n", label, a / b, goal }'; }
echo "Medians of $runs runs:"
echo "  bare Qt window:        mapped after $bare_ms ms, peak RSS $bare_kib KiB"
echo "  stats:                 mapped after $stats_ms ms, peak RSS $stats_kib KiB"
echo "  stats with a year:     mapped after $year_ms ms, peak RSS $year_kib KiB"
ratio "time to mapped window, stats / bare:" "$stats_ms" "$bare_ms" 1.25
ratio "peak resident memory,  stats / bare:" "$stats_kib" "$bare_kib" 1.25
ratio "time to mapped window, a year / none:" "$year_ms" "$stats_ms" 1.10
ratio "peak resident memory,  a year / none:" "$year_kib" "$stats_kib" 1.10

# Processor time of the window left open with a year of history, refreshing
# every 15 s, in the process's own clock ticks.
idle_seconds=${IDLE_SECONDS:-60}
(cd "$scratch" && XDG_DATA_HOME="$scratch/year" exec "$build/src/stats" >/dev/null 2>&1) &
idle_pid=$!
wait_for_window "Monitor Streaming QUENTOVA"
ticks() { awk '{ print $14 + $15 }' "/proc/$idle_pid/stat"; }
before=$(ticks)
sleep "$idle_seconds"
after=$(ticks)
kill "$idle_pid"
awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v seconds="$idle_seconds" \
    'BEGIN { printf "  processor time left open for %d s: %.3f %% of a core (goal <= 0.1 %%)\n", seconds, 100 * ticks / hz / seconds }'
