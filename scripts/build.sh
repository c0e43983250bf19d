#!/usr/bin/env bash
# Builds the Windows programs (MinGW-w64 i686), the 64-bit Windows toolkit
# vmpack.exe with its release zip (MinGW-w64 x86_64), the studio's static
# site (build/web: the toolkit core in WebAssembly, the page and the Windows
# programs it packs), and the native toolkit and tests (with address and
# undefined-behaviour sanitizers).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
cmake --no-warn-unused-cli -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build build/win -j"$jobs"
cmake --no-warn-unused-cli -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=MinSizeRel -DVM_WIN32_BUILD="$root/build/win" >/dev/null
cmake --build build/win64 -j"$jobs"
bash scripts/build_web.sh
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVM_SANITIZE=ON \
      -DVMINST_EXE="$root/build/win/vminst.exe" -DVMPACK_WINDOWS_EXE="$root/build/win64/tools/vmpack.exe" \
      -DVM_WEB_SITE="$root/build/web" >/dev/null
cmake --build build/native -j"$jobs"
