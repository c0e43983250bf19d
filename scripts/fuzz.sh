#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) and runs each for a bounded time: scripts/fuzz.sh [SECONDS].
# New inputs go to a scratch folder; the seeds in tests/fuzz/corpus stay as
# they are. A finding stops with a non-zero status and leaves its crash file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-12}"
cd "$root"
launcher=()
if command -v ccache >/dev/null; then  # as scripts/build.sh
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
CC=clang CXX=clang++ cmake --no-warn-unused-cli -S . -B build/fuzz -DVM_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${launcher[@]}" >/dev/null
cmake --build build/fuzz -j"$(nproc)" >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for target in resource_walk manifest decoder roundtrip naming picture_check playlist photo_conversion; do
    mkdir -p "$scratch/$target"
    log="$scratch/$target.log"
    maxlen=65536
    if [ "$target" = roundtrip ]; then maxlen=4160; fi  # a level byte and a file of a ring and a bit
    if [ "$target" = picture_check ]; then maxlen=70000; fi  # a JPEG's Exif after a 64 KiB segment
    if [ "$target" = photo_conversion ]; then maxlen=16384; fi  # the seeds are small photos of each kind
    if ! build/fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -max_len="$maxlen" -print_final_stats=1 \
            -artifact_prefix="$root/build/fuzz/crash-$target-" \
            "$scratch/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
        tail -40 "$log"
        echo "fuzz: $target found a fault"
        exit 1
    fi
    echo "fuzz: $target ok, $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true) runs" \
         "$(grep -o 'exec/s: [0-9]*' "$log" | tail -1)"
done
