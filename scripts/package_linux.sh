#!/usr/bin/env bash
# Packs a native build of vmpack (configured with the Windows programs,
# VM_WIN32_BUILD or VMINST_EXE, and a man page) as the Linux downloads:
#   scripts/package_linux.sh BUILD_DIR OUT_DIR
# writes OUT_DIR/vmpack-<version>-linux-x86_64.tar.gz and
# OUT_DIR/vmpack_<version>_amd64.deb. Both hold bin/vmpack, its manual page,
# the Windows programs in share/vistamere (found from the program's own
# place, so either unpacks anywhere) and the licence, notices and change
# log. Every member has the time SOURCE_DATE_EPOCH (the last commit's when
# unset), owner root and a fixed order, so two runs give the same bytes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
version="$(head -n1 "$root/VERSION")"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
umask 022

# The tree as installed under /usr, with what a Debian package adds.
stage="$work/deb"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
for program in vminst.exe UNINSTAL.exe Slideshow.scr; do
    [ -f "$stage/usr/share/vistamere/$program" ] || { echo "package_linux: $build was configured without the Windows programs" >&2; exit 1; }
done
[ -f "$stage/usr/share/man/man1/vmpack.1" ] || { echo "package_linux: no manual page (install help2man)" >&2; exit 1; }
gzip -9n "$stage/usr/share/man/man1/vmpack.1"
# No symbols or debugging sections: smaller, and nothing of the build left.
strip --strip-unneeded --remove-section=.comment "$stage/usr/bin/vmpack"
cp "$root/LICENSE" "$stage/usr/share/doc/vmpack/copyright"
# The size in KiB as dpkg-gencontrol counts it: each file rounded up to a
# KiB, each folder or link one. du would count the blocks this file system
# gave the staging copy, which differ between ext4 and a tmpfs /tmp and so
# would change the package's bytes with the machine that built it.
installed_size() {
    find "$1" -mindepth 1 -path "$1/DEBIAN" -prune -o -printf '%y %s\n' |
        awk '{ total += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print total }'
}
# The packages of the shared libraries the program loads (the C++ runtime,
# the photo libraries when the build converts photos), each with the least
# version its symbols need, as dpkg-shlibdeps finds them; it reads a control
# file, so it is given one of its own.
shared_library_depends() {
    local dir="$work/shlibdeps"
    mkdir -p "$dir/debian"
    printf 'Source: vmpack\n\nPackage: vmpack\nArchitecture: amd64\n' >"$dir/debian/control"
    local found
    found="$(cd "$dir" && dpkg-shlibdeps -O -e"$1" 2>"$dir/errors")" || { cat "$dir/errors" >&2; return 1; }
    found="${found#shlibs:Depends=}"
    [ -n "$found" ] || { echo "package_linux: dpkg-shlibdeps found no libraries for $1" >&2; return 1; }
    echo "$found"
}
depends="$(shared_library_depends "$stage/usr/bin/vmpack")"
mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: vmpack
Version: $version
Architecture: amd64
Maintainer: The Vistamere authors <authors@vistamere.invalid>
Installed-Size: $(installed_size "$stage")
Depends: $depends
Section: utils
Priority: optional
Description: build, list, verify and extract screen-saver installers
 vmpack makes Vistamere screen-saver installers (32-bit Windows programs)
 from a screen saver or from pictures and sounds, and lists, verifies and
 extracts them. The Windows programs it packs are in /usr/share/vistamere.
CONTROL

# Same permissions and times everywhere, whatever the umask, the modes of
# the checkout (one made under umask 077 has files only its owner reads)
# and the clock: programs 755, other files 644.
normalise() {
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -perm /111 -exec chmod 0755 {} +
    find "$1" -type f ! -perm /111 -exec chmod 0644 {} +
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
normalise "$stage"
dpkg-deb --root-owner-group -Zgzip -z9 --build "$stage" "$out/vmpack_${version}_amd64.deb" >/dev/null

# The tarball: the same tree under one folder, unpacked anywhere.
name="vmpack-$version-linux-x86_64"
mkdir -p "$work/tar"
cp -a "$stage/usr" "$work/tar/$name"
normalise "$work/tar"
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
    -C "$work/tar" -cf - "$name" | gzip -9n >"$out/$name.tar.gz"
