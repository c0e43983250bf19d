#!/usr/bin/env bash
# Installs everything the build, the demo and the tests need on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
$SUDO dpkg --add-architecture i386
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    cmake make g++ clang python3 libgtest-dev libcli11-dev \
    g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
    wine wine32:i386 wine64 zip help2man xvfb xauth xdotool imagemagick x11-utils \
    qemu-system-x86 busybox-static cpio osslsigncode openssl >/dev/null
echo "setup: packages installed"
