#!/usr/bin/env python3
"""The photo-conversion figures: vmpack's conversion of an HEIC to JPEG per
megapixel against Debian's own heif-convert doing the same (goal: at most
1.2x its time), and the installer's size for a folder of 48-megapixel
photos with and without --fit 3840x2160.
Usage: convert_bench.py VMINST VMPACK [COUNT]  (Slideshow.scr and
UNINSTAL.exe beside VMINST; COUNT photos of 48 megapixels, default 20)"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def timed(command):
    started = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - started


def build(vmpack, vminst, out, pictures, extra):
    seconds = timed([vmpack, "build", "-q", "--stub", vminst, "-o", out, "--name", "Bench", "--pictures", pictures]
                    + extra)
    return seconds, os.path.getsize(out)


def photo(path, width, height, seed):
    # Natural-looking detail: a small fractal scaled up, with grain.
    subprocess.run(["convert", "-seed", str(seed), "-size", "%dx%d" % (width // 4, height // 4), "plasma:fractal",
                    "-resize", "%dx%d!" % (width, height), "-attenuate", "0.3", "+noise", "Gaussian",
                    "-quality", "92", path], check=True)


def main():
    vminst, vmpack = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    work = tempfile.mkdtemp(prefix="vm-convert-bench-")
    try:
        # One 12-megapixel phone photo as HEIC, converted alone.
        one = os.path.join(work, "one")
        os.makedirs(one)
        jpeg = os.path.join(work, "phone.jpg")
        photo(jpeg, 4032, 3024, 1)
        heic = os.path.join(one, "phone.heic")
        subprocess.run(["heif-enc", "-q", "90", jpeg, "-o", heic], check=True, stdout=subprocess.DEVNULL)
        empty = os.path.join(work, "tiny")
        os.makedirs(empty)
        subprocess.run(["convert", "-size", "8x8", "xc:gray", os.path.join(empty, "t.jpg")], check=True)
        out = os.path.join(work, "setup.exe")
        megapixels = 4032 * 3024 / 1e6
        # The build's own work without the photo, taken off.
        base = min(build(vmpack, vminst, out, empty, [])[0] for _ in range(3))
        ours = min(build(vmpack, vminst, out, one, [])[0] for _ in range(3)) - base
        theirs = min(timed(["heif-convert", "-q", "90", heic, os.path.join(work, "theirs.jpg")]) for _ in range(3))
        print("HEIC to JPEG, %.1f megapixels: vmpack %.0f ms/megapixel, heif-convert %.0f ms/megapixel, "
              "%.2fx (goal: at most 1.2x)" % (megapixels, 1000 * ours / megapixels, 1000 * theirs / megapixels,
                                              ours / theirs))

        # COUNT camera JPEGs of 48 megapixels.
        folder = os.path.join(work, "large")
        os.makedirs(folder)
        first = os.path.join(folder, "IMG_0001.jpg")
        photo(first, 8000, 6000, 2)
        for i in range(1, count):
            shutil.copyfile(first, os.path.join(folder, "IMG_%04d.jpg" % (i + 1)))
        size = sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder))
        print("%d photos of 8000x6000, %.1f MB:" % (count, size / 1e6))
        kept, kept_size = build(vmpack, vminst, out, folder, [])
        fitted, fitted_size = build(vmpack, vminst, out, folder, ["--fit", "3840x2160"])
        print("  as they are         %7.1f s  %11d bytes" % (kept, kept_size))
        print("  --fit 3840x2160     %7.1f s  %11d bytes (%.1f%% of the size)"
              % (fitted, fitted_size, 100.0 * fitted_size / kept_size))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
