#!/usr/bin/env bash
# Builds and runs the benchmarks, the soak run and the start-up measurement.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

bash "$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTATS_BUILD_BENCH=ON -DSTATS_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

"$build/bench/stats_bench" --benchmark_enable_random_interleaving=true
"$build/bench/stats_soak"
bash "$root/scripts/startup.sh"
