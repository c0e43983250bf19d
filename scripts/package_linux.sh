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
mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: vmpack
Version: $version
Architecture: amd64
Maintainer: The Vistamere authors <authors@vistamere.invalid>
Installed-Size: $(installed_size "$stage")
Depends: libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)
Section: utils
Priority: optional
Description: build, list, verify and extract screen-saver installers
 vmpack makes Vistamere screen-saver installers (32-bit Windows programs)
 from a screen saver or from pictures and sounds, and lists, verifies and
 extracts them. The Windows programs it packs are in /usr/share/vistamere.
CONTROL

# Same permissions and times everywhere, whatever the umask and clock.
normalise() {
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -exec chmod go-w,u+w {} +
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
