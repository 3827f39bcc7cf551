#!/usr/bin/env bash
# Builds the monitor and opens its window. The settings file (stats.json) is
# kept in the directory this is started from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$root/build"
cmake --build "$root/build" --target stats -j "$(nproc)"
exec "$root/build/src/stats"
