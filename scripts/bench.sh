#!/usr/bin/env bash
# Builds and runs the benchmarks (the listener history's among them), the soak
# run and the start-up measurement on Linux, then the soak run cross-built for Windows, under Wine on an Xvfb
# display (build-bench-windows/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

bash "$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTATS_BUILD_BENCH=ON -DSTATS_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

"$build/bench/stats_bench" --benchmark_enable_random_interleaving=true
# The year of history is recorded once on a tmpfs, and kept there for startup.sh.
mkdir -p /dev/shm/quentova-stats-year
HISTORY_BENCH_YEAR_DIR=/dev/shm/quentova-stats-year "$build/bench/stats_history_bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true
"$build/bench/stats_report_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
"$build/bench/stats_soak"
bash "$root/scripts/startup.sh"

STATS_WINDOWS_TESTS=OFF STATS_WINDOWS_BENCH=ON bash "$root/scripts/windows-build.sh" "$root/build-bench-windows" >/dev/null
(
    source "$root/tests/desktop/session.sh"
    source "$root/tests/desktop/wine.sh"
    new_wine_prefix soak
    start_xvfb
    start_window_manager
    WINEPATH=$(windows_dll_path "$root/build-bench-windows") "$wine" "$root/build-bench-windows/bench/stats_soak.exe"
)
