#!/usr/bin/env bash
# Optimised build of the benchmarks, then the codec figures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j"$(nproc)" --target codec_bench
build/bench/bench/codec_bench
