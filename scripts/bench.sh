#!/usr/bin/env bash
# Optimised build of the benchmarks, then the codec figures and the install
# figures (the installer under Wine against vmpack extract and a plain copy).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j"$(nproc)" --target codec_bench vmpack
build/bench/bench/codec_bench
bash tests/wine/vm/run.sh python3 bench/install_bench.py build/win/vminst.exe build/bench/tools/vmpack
