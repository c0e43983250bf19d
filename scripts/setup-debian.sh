#!/usr/bin/env bash
# Installs everything the build, the demo and the tests need on Debian 12.
set -euo pipefail
started=$SECONDS
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
$SUDO dpkg --add-architecture i386
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    cmake make g++ clang python3 libgtest-dev libcli11-dev \
    g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
    wine wine32:i386 wine64 zip help2man xvfb xauth xdotool imagemagick x11-utils \
    qemu-system-x86 busybox-static cpio osslsigncode openssl minisign \
    emscripten node-acorn chromium ccache mmdebstrap dpkg-dev \
    pkg-config libheif-dev libwebp-dev libavif-dev libturbojpeg0-dev liblcms2-dev libheif-examples \
    meson ninja-build patch xz-utils >/dev/null
# The studio's browser tests run under node 20 with npm; a machine that has
# them already (from another package source) keeps its own.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
# playwright-core, exactly as the lockfile names it (it drives Debian's
# chromium; no browser is downloaded).
root="$(cd "$(dirname "$0")/.." && pwd)"
npm ci --prefix "$root/tests/web" --no-audit --no-fund --loglevel=error >/dev/null
# Its time, for the table scripts/test.sh prints when it runs next.
mkdir -p "$root/build" && echo $((SECONDS - started)) > "$root/build/setup-time.txt"
echo "setup: packages installed"
