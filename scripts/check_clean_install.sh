#!/usr/bin/env bash
# Installs the .deb with dpkg -i on a clean Debian 12 and uses it there: a
# minimal root (mmdebstrap's minbase, from the apt sources this machine is
# set up with) in a temporary folder, the package installed with dpkg -i
# (and apt-get -f install for the libraries it depends on that such a
# system lacks), then vmpack --version and a slideshow built, listed and
# verified with no --stub or --uninstaller. Needs root and the mirror;
# takes a few minutes, mostly downloading.
#   scripts/check_clean_install.sh [DEB]    (default: dist/vmpack_<version>_amd64.deb)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
version="$(head -n1 "$root/VERSION")"
deb="${1:-$root/dist/vmpack_${version}_amd64.deb}"
[ -f "$deb" ] || { echo "check_clean_install: no $deb; run scripts/release.sh first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "check_clean_install: needs root (chroot, mount)" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "check_clean_install: needs mmdebstrap (scripts/setup-debian.sh)" >&2; exit 1; }
work="$(mktemp -d /tmp/vm-clean-root.XXXXXX)"
trap 'rm -rf "$work"' EXIT
clean="$work/root"

sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && grep -q 'debian' "$file" && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || sources=(http://deb.debian.org/debian)
mmdebstrap --quiet --variant=minbase bookworm "$clean" "${sources[@]}" </dev/null

cp "$deb" "$clean/tmp/vmpack.deb"
cp /etc/resolv.conf "$clean/etc/resolv.conf"
mkdir "$clean/tmp/pictures"
# A picture of 2 x 2 pixels (24-bit BMP).
printf 'BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0\x10\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0''\xff\0\0\0\xff\0\0\0''\0\0\xff\xff\xff\xff\0\0' \
    >"$clean/tmp/pictures/one.bmp"
# /proc as on a running system (vmpack finds its data folder from its own
# place), mounted in a namespace of this command's own so nothing is left
# mounted on the way out.
unshare --mount --fork chroot "$clean" /bin/sh -euc '
    mount -t proc proc /proc
    # dpkg -i stops at the libraries a clean system lacks (the photo
    # libraries); apt-get -f install brings them, as an author would.
    if ! dpkg -i /tmp/vmpack.deb; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get -f install -y --no-install-recommends
    fi
    dpkg -s vmpack | grep -q "^Status: install ok installed"
    vmpack --version
    cd /tmp
    vmpack build -q --pictures pictures -o Clean.exe --name "Clean Root"
    vmpack list Clean.exe | grep -q FILE0001.BMP
    vmpack verify Clean.exe >/dev/null
    cmp -s -n 1024 /usr/share/vistamere/vminst.exe Clean.exe
'
echo "check_clean_install: dpkg -i on a clean Debian 12, then vmpack --version and a slideshow build with no --stub"
