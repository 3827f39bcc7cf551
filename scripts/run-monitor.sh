#!/usr/bin/env bash
# Builds the monitor and opens its window. The settings file (stats.json) is
# kept in the directory this is started from. Without a display it says so and
# fails, instead of starting a program that cannot open its window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$root/build"
cmake --build "$root/build" --target stats -j "$(nproc)"
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "The monitor needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set): run this command from a terminal on your desktop, or start $root/build/src/stats there." >&2
    exit 1
fi
exec "$root/build/src/stats"
