#!/usr/bin/env python3
"""The photo-folder figure: a slideshow of camera-like JPEGs built at the
default level against --store, timed side by side in one run; and for
comparison a folder of BMPs and a WAV, which must still compress.
Usage: photo_bench.py VMINST VMPACK [COUNT]  (Slideshow.scr and
UNINSTAL.exe beside VMINST)"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def build(vmpack, vminst, out, pictures, sounds, extra):
    command = [vmpack, "build", "-q", "--stub", vminst, "-o", out, "--name", "Bench", "--pictures", pictures]
    if sounds:
        command += ["--sounds", sounds]
    started = time.monotonic()
    subprocess.run(command + extra, check=True)
    return time.monotonic() - started, os.path.getsize(out)


def main():
    vminst, vmpack = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    work = tempfile.mkdtemp(prefix="vm-photo-bench-")
    try:
        photos = os.path.join(work, "photos")
        bitmaps = os.path.join(work, "bitmaps")
        os.makedirs(photos)
        os.makedirs(bitmaps)
        # Natural-looking noise at a phone's size and quality: the
        # entropy-coded data of a JPEG does not shrink any further. Both
        # builds also pack the saver and the uninstaller (compressed at the
        # default level), a fixed cost that a larger folder hides.
        for i in range(count):
            subprocess.run(["convert", "-seed", str(i + 1), "-size", "3000x2000", "plasma:fractal", "-quality", "92",
                            os.path.join(photos, "IMG_%04d.jpg" % (i + 1))], check=True)
        for i in range(4):
            subprocess.run(["convert", "-seed", str(i + 1), "-size", "800x600", "gradient:navy-orange",
                            "-type", "TrueColor", os.path.join(bitmaps, "scan%d.bmp" % (i + 1))], check=True)
        here = os.path.dirname(os.path.abspath(__file__))
        wav = os.path.join(here, "..", "sample", "chime.wav")
        size = sum(os.path.getsize(os.path.join(photos, n)) for n in os.listdir(photos))
        print("photo folder: %d JPEGs, %.1f MB" % (count, size / 1e6))
        out = os.path.join(work, "setup.exe")
        level, level_size = build(vmpack, vminst, out, photos, None, [])
        store, store_size = build(vmpack, vminst, out, photos, None, ["--store"])
        print("  default level  %7.2f s  %11d bytes" % (level, level_size))
        print("  --store        %7.2f s  %11d bytes" % (store, store_size))
        print("  default level / --store: %.2fx the time (goal: at most 2x), %.2f%% of the size"
              % (level / store, 100.0 * level_size / store_size))
        level, level_size = build(vmpack, vminst, out, bitmaps, wav, [])
        store, store_size = build(vmpack, vminst, out, bitmaps, wav, ["--store"])
        print("bitmaps and a sound (still compressed): default level %.2f s, %d bytes; --store %.2f s, %d bytes "
              "(%.1f%% of the size)" % (level, level_size, store, store_size, 100.0 * level_size / store_size))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
