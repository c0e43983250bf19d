#!/usr/bin/env bash
# Builds the studio's static site into build/web: the toolkit core compiled
# to WebAssembly by Debian's emscripten, the page, and the Windows programs
# from build/win (which must be built first), configured by the preset wasm
# of CMakePresets.json; emcmake names the toolchain of the emscripten it
# belongs to.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# Debian's emscripten runs its optimizer under the system node, which does
# not look in Debian's own module folder for acorn by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
emcmake cmake --preset wasm >/dev/null
cmake --build build/wasm -j"$(nproc)"
