#!/usr/bin/env bash
# Builds the kernel and first-process image of the test machine into $1:
# the distribution's own x86-64 kernel (whose CPU, emulated in software,
# runs 32-bit code) and a small image with busybox and the modules needed
# to mount the host's files over virtio 9p.
set -euo pipefail
out="$1"
here="$(cd "$(dirname "$0")" && pwd)"
if [ -f "$out/vmlinuz" ] && [ -f "$out/initrd.gz" ] && [ "$out/initrd.gz" -nt "$here/init" ]; then
    exit 0
fi
rm -rf "$out" && mkdir -p "$out/image/bin" "$out/image/lib" "$out/image/proc" "$out/image/sys" "$out/image/dev"
cd "$out"
package=$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -1)
apt-get download "$package" >/dev/null 2>&1
dpkg-deb -x linux-image-*.deb kernel
cp kernel/boot/vmlinuz-* vmlinuz
for m in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci \
         netfs fscache 9pnet 9pnet_virtio 9p overlay; do
    find kernel/lib/modules -name "$m.ko*" -exec cp {} image/lib/ \;
done
# Compressed modules are unpacked, since busybox insmod loads plain ones.
for f in image/lib/*.ko.xz; do [ -e "$f" ] && xz -d "$f"; done
cp /bin/busybox image/bin/busybox
cp "$here/init" image/init && chmod +x image/init
(cd image && find . | cpio -o -H newc 2>/dev/null | gzip -1) > initrd.gz
rm -rf kernel image linux-image-*.deb
