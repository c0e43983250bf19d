#!/usr/bin/env bash
# Builds the studio's static site into build/web: the toolkit core compiled
# to WebAssembly by Debian's emscripten, the page, and the Windows programs
# from build/win (which must be built first).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# Debian's emscripten runs its optimizer under the system node, which does
# not look in Debian's own module folder for acorn by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
emcmake cmake --no-warn-unused-cli -S . -B build/wasm -DCMAKE_BUILD_TYPE=Release \
      -DVM_WIN32_BUILD="$root/build/win" -DVM_WEB_OUTPUT="$root/build/web" >/dev/null
cmake --build build/wasm -j"$(nproc)"
