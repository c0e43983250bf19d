#!/usr/bin/env bash
# Builds the Windows programs (MinGW-w64 i686), the 64-bit Windows toolkit
# vmpack.exe with its release zip (MinGW-w64 x86_64), the studio's static
# site (build/web: the toolkit core in WebAssembly, the page and the Windows
# programs it packs), and the native toolkit and tests (with address and
# undefined-behaviour sanitizers). Each build folder is configured by the
# preset of its name in CMakePresets.json (cmake --list-presets).
#   scripts/build.sh [win|win64|web|vmpack|native]...
# builds only those, in that order (vmpack: the native toolkit alone, for
# the Wine tests; win64 and web need win first). With no argument, all.
# With ccache installed (scripts/setup-debian.sh installs it), every compiler
# runs through it: a second build of the same sources, even from another
# clone on this machine, takes the objects from ~/.cache/ccache.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths under the clone are hashed as relative ones, so another clone
    # of the same sources finds the same objects.
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi

build_win() {
    cmake --preset win "${launcher[@]}" >/dev/null
    cmake --build build/win -j"$jobs"
}

build_win64() {
    cmake --preset win64 "${launcher[@]}" >/dev/null
    cmake --build build/win64 -j"$jobs"
}

configure_native() {
    cmake --preset native "${launcher[@]}" >/dev/null
}

parts=("$@")
if [ ${#parts[@]} -eq 0 ]; then parts=(win win64 web native); fi
for part in "${parts[@]}"; do
    case "$part" in
        win) build_win ;;
        win64) build_win64 ;;
        web) bash scripts/build_web.sh ;;
        vmpack) configure_native && cmake --build build/native -j"$jobs" --target vmpack ;;
        native) configure_native && cmake --build build/native -j"$jobs" ;;
        *) echo "build.sh: unknown part $part (win, win64, web, vmpack or native)" >&2; exit 1 ;;
    esac
done
