#!/usr/bin/env bash
# Builds the Windows programs (MinGW-w64 i686) and the native toolkit and
# tests (with address and undefined-behaviour sanitizers).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --no-warn-unused-cli -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build build/win -j"$(nproc)"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVM_SANITIZE=ON \
      -DVMINST_EXE="$root/build/win/vminst.exe" >/dev/null
cmake --build build/native -j"$(nproc)"
