#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, 60 by default) from the seed corpus in fuzz/corpus. Any crash,
# hang, leak or sanitizer report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DSTATS_FUZZ=ON -DSTATS_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target fuzz_icecast fuzz_shoutcast fuzz_settings fuzz_csv fuzz_store

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in icecast shoutcast settings csv store; do
    mkdir -p "$work/$target"
    cp "$root/fuzz/corpus/$target/"* "$work/$target/"
    echo "Fuzzing $target for ${seconds}s"
    # -close_fd_mask=1: the settings loader reports on standard output.
    if ! TMPDIR="$work" "$build/fuzz/fuzz_$target" "$work/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$build/crash-$target-" \
        >"$work/$target.log" 2>&1; then
        tail -n 100 "$work/$target.log"
        echo "FAILED: fuzz_$target found a problem; the input is in $build/crash-$target-*" >&2
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target.log"
done
