#!/usr/bin/env bash
# The Linux downloads, as an author installs them: the .deb installed into a
# scratch root (dpkg -i as root, else dpkg-deb -x) and the tarball unpacked
# in a folder of its own. Each vmpack says its version and builds a
# slideshow with no --stub or --uninstaller, from the Windows programs in
# its own share/vistamere; both installers are the same bytes. Packing
# twice, on two file systems and from files of other modes, gives the same
# packages.
#   tests/check_packages.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
version="$(head -n1 "$root/VERSION")"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}"
bash "$root/scripts/package_linux.sh" "$1" "$work/dist"
# Packed again with its staging copy on another file system (a tmpfs where
# there is one, as /tmp often is), from a copy of the files it reads that
# only their owner may read (a checkout made under umask 077): the same bytes.
elsewhere="$(mktemp -d "$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "$work")/vm-pack.XXXXXX")"
trap 'rm -rf "$work" "$elsewhere"' EXIT
mkdir -p "$elsewhere/tree/scripts"
cp "$root/VERSION" "$root/LICENSE" "$elsewhere/tree/"
cp "$root/scripts/package_linux.sh" "$elsewhere/tree/scripts/"
chmod 600 "$elsewhere/tree/VERSION" "$elsewhere/tree/LICENSE"
TMPDIR="$elsewhere" bash "$elsewhere/tree/scripts/package_linux.sh" "$1" "$work/again"
for file in "vmpack_${version}_amd64.deb" "vmpack-$version-linux-x86_64.tar.gz"; do
    cmp "$work/dist/$file" "$work/again/$file" || { echo "check_packages: $file differs when packed again elsewhere"; exit 1; }
done
if [ "$(id -u)" -eq 0 ]; then
    # dpkg -i itself, into a root of its own with an empty package database.
    # That root holds none of the libraries the package depends on; a clean
    # Debian 12 has them all (scripts/check_clean_install.sh).
    mkdir -p "$work/root/var/lib/dpkg/info" "$work/root/var/lib/dpkg/updates"
    : >"$work/root/var/lib/dpkg/status"
    dpkg --root="$work/root" --log=/dev/null --force-depends -i "$work/dist/vmpack_${version}_amd64.deb" >/dev/null 2>"$work/dpkg.err" ||
        { cat "$work/dpkg.err"; exit 1; }
    dpkg --root="$work/root" -s vmpack | grep -q '^Status: install ok installed' || { echo "check_packages: dpkg did not install vmpack"; exit 1; }
else
    dpkg-deb -x "$work/dist/vmpack_${version}_amd64.deb" "$work/root"
fi
# The scratch root has no libraries, so check here that the package depends
# on the package of each shared library its program loads.
depends="$(dpkg-deb -f "$work/dist/vmpack_${version}_amd64.deb" Depends)"
for library in $(objdump -p "$work/root/usr/bin/vmpack" | awk '$1 == "NEEDED" { print $2 }'); do
    owner="$(dpkg -S "*/x86_64-linux-gnu/$library" 2>/dev/null | head -n1 | cut -d: -f1)"
    [ -n "$owner" ] || { echo "check_packages: no package holds $library"; exit 1; }
    case ", $depends," in
        *", $owner "* | *", $owner,"*) ;;
        *) echo "check_packages: vmpack loads $library from $owner, which the .deb does not depend on ($depends)"; exit 1 ;;
    esac
done
tar -C "$work" -xzf "$work/dist/vmpack-$version-linux-x86_64.tar.gz"
tarred="$work/vmpack-$version-linux-x86_64"

# A picture of 2 x 2 pixels (24-bit BMP).
mkdir "$work/pictures"
printf 'BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0\x10\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0''\xff\0\0\0\xff\0\0\0''\0\0\xff\xff\xff\xff\0\0' \
    >"$work/pictures/one.bmp"

for kind in deb tar; do
    vmpack="$work/root/usr/bin/vmpack"
    [ "$kind" = tar ] && vmpack="$tarred/bin/vmpack"
    "$vmpack" --version | grep -q "^vmpack $version " || { echo "check_packages: $vmpack --version: $("$vmpack" --version)"; exit 1; }
    (cd "$work" && "$vmpack" build -q --pictures pictures -o "$kind.exe" --name "Packaged")
    "$vmpack" list "$work/$kind.exe" | grep -q 'FILE0001.BMP' || { echo "check_packages: no picture in the $kind's build"; exit 1; }
done
data="$work/root/usr/share/vistamere"
cmp -s -n 1024 "$data/vminst.exe" "$work/deb.exe" || { echo "check_packages: the installer is not built on $data/vminst.exe"; exit 1; }
cmp "$work/deb.exe" "$work/tar.exe"
for doc in LICENSE THIRD-PARTY-NOTICES copyright; do
    [ -s "$work/root/usr/share/doc/vmpack/$doc" ] || { echo "check_packages: the .deb lacks $doc"; exit 1; }
done
gzip -dc "$work/root/usr/share/man/man1/vmpack.1.gz" | grep -q 'vmpack build'
echo "check_packages: the .deb and the tarball each build a slideshow with their own Windows programs"
