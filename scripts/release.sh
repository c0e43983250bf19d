#!/usr/bin/env bash
# Builds the release from this commit, in release mode, and writes dist/:
#   vistamere-studio-<version>.html          the studio in one page (open it from disk)
#   vistamere-studio-<version>-site.zip      the studio as a static site, offline after a visit
#   vmpack-<version>-linux-x86_64.tar.gz     the toolkit for Linux, unpacked anywhere
#   vmpack_<version>_amd64.deb               the same, as a Debian package
#   vmpack-<version>-windows-x86_64.zip      the toolkit for 64-bit Windows
#   SHA256SUMS                               the checksums of all of them
#   SHA256SUMS.minisig                       their signature, when a key is given
# The key is a minisign secret key: scripts/release.sh --sign KEY, or
# VM_RELEASE_KEY=KEY scripts/release.sh (a key with a password asks for it
# at the end, once everything is built).
# Every build starts afresh in build/release (no compiler cache), with the
# time of the last commit (SOURCE_DATE_EPOCH) wherever a time is written,
# so two runs in two clones of one commit give the same SHA256SUMS.
# Needs what scripts/setup-debian.sh installs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
key="${VM_RELEASE_KEY:-}"
if [ "${1:-}" = --sign ]; then
    key="${2:?release.sh: --sign needs a minisign secret key}"
elif [ $# -gt 0 ]; then
    echo "usage: scripts/release.sh [--sign MINISIGN_SECRET_KEY]" >&2
    exit 2
fi
if [ -n "$key" ]; then
    # Refused now rather than after the builds.
    command -v minisign >/dev/null || { echo "release.sh: minisign is not installed (scripts/setup-debian.sh installs it)" >&2; exit 1; }
    [ -f "$key" ] && [ -r "$key" ] || { echo "release.sh: cannot read the secret key $key" >&2; exit 1; }
    key="$(cd "$(dirname "$key")" && pwd)/$(basename "$key")"
fi
cd "$root"
started=$SECONDS
version="$(head -n1 VERSION)"
export SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export TZ=UTC LC_ALL=C.UTF-8 CCACHE_DISABLE=1
umask 022
jobs="$(nproc)"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release.sh: building a commit with changes not committed; its checksums describe no commit" >&2
fi
# The release-* presets of CMakePresets.json build in these folders.
out="$root/build/release"
dist="$root/dist"
rm -rf "$out" "$dist"
mkdir -p "$out" "$dist"

step() { printf '\n== %s (%d s so far)\n' "$1" $((SECONDS - started)); }

step "Windows programs (i686)"
cmake --preset release-win >/dev/null
cmake --build "$out/win" -j"$jobs" --target vminst uninstal slideshow_saver aurora_saver

step "vmpack.exe and its zip (x86_64)"
cmake --preset release-win64 >/dev/null
cmake --build "$out/win64" -j"$jobs" --target vmpack_zip
cp "$out/win64/vmpack-$version-windows-x86_64.zip" "$dist/"

step "the studio (WebAssembly)"
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
emcmake cmake --preset release-wasm >/dev/null
cmake --build "$out/wasm" -j"$jobs"
python3 tools/release/single_file.py "$out/web" "$dist/vistamere-studio-$version.html"
python3 tools/release/site_zip.py "$out/web" "$dist/vistamere-studio-$version-site.zip" "$version" \
        LICENSE THIRD-PARTY-NOTICES

step "vmpack for Linux, its tarball and .deb"
cmake --preset release-linux >/dev/null
cmake --build "$out/linux" -j"$jobs" --target vmpack vmpack_man
bash scripts/package_linux.sh "$out/linux" "$dist"

step "checksums${key:+ and their signature}"
bash scripts/sign_release.sh "$dist" ${key:+"$key"}
step "done"
cat "$dist/SHA256SUMS"
echo "release.sh: dist/ written in $((SECONDS - started)) s"
