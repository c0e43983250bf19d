#!/usr/bin/env python3
"""The memory figure: the peak resident memory of `vmpack build --pictures`,
`verify` and `extract` on a ~200 MB and a ~2 GB folder of photos, side by
side, with the ratio large/small (goal: at most 1.2x, and at most 64 MiB).
The photos are a few real JPEGs made once by ImageMagick, each copy made
different by a comment segment of its own after the start-of-image marker,
so every file passes the picture check and none compresses.
Usage: memory_bench.py VMINST VMPACK [SMALL_MB LARGE_MB]  (Slideshow.scr and
UNINSTAL.exe beside VMINST)"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

GOAL_RATIO = 1.2
GOAL_PEAK_MIB = 64


def peak_kib(command):
    """Runs the command and returns its peak resident memory in KiB, as
    /usr/bin/time reports it (its own small process starts the command, so
    none of this script's memory is counted with it)."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, check=True,
                       stdout=subprocess.DEVNULL)
        return int(report.read().split()[-1])


def make_bases(folder, count):
    """A few camera-sized JPEGs of natural-looking noise."""
    bases = []
    for i in range(count):
        path = os.path.join(folder, "base%d.jpg" % i)
        subprocess.run(["convert", "-seed", str(i + 1), "-size", "2400x1600", "plasma:fractal", "-quality", "95",
                        path], check=True)
        with open(path, "rb") as f:
            bases.append(f.read())
    return bases


def make_photos(folder, bases, total_bytes):
    """Copies of the bases, each with a comment segment of its own, until
    the folder holds total_bytes."""
    os.makedirs(folder)
    made, i = 0, 0
    rng = random.Random(7)
    while made < total_bytes:
        base = bases[i % len(bases)]
        note = b"photo %06d " % i + bytes(rng.getrandbits(8) for _ in range(48))
        segment = b"\xff\xfe" + (len(note) + 2).to_bytes(2, "big") + note
        photo = base[:2] + segment + base[2:]
        with open(os.path.join(folder, "IMG_%05d.jpg" % (i + 1)), "wb") as f:
            f.write(photo)
        made += len(photo)
        i += 1
    return i, made


def measure(vmpack, vminst, work, photos):
    out = os.path.join(work, "setup.exe")
    extracted = os.path.join(work, "extracted")
    build = peak_kib([vmpack, "build", "-q", "--stub", vminst, "-o", out, "--name", "Bench", "--pictures", photos])
    verify = peak_kib([vmpack, "verify", "-q", out])
    extract = peak_kib([vmpack, "extract", "-q", out, "-o", extracted])
    size = os.path.getsize(out)
    os.remove(out)
    shutil.rmtree(extracted)
    return {"build": build, "verify": verify, "extract": extract}, size


def main():
    vminst, vmpack = sys.argv[1], sys.argv[2]
    small_mb = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    large_mb = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
    work = tempfile.mkdtemp(prefix="vm-memory-bench-")
    try:
        bases = make_bases(work, 4)
        figures = []
        for mb in (small_mb, large_mb):
            photos = os.path.join(work, "photos")
            count, made = make_photos(photos, bases, mb * 1000 * 1000)
            peaks, size = measure(vmpack, vminst, work, photos)
            shutil.rmtree(photos)
            figures.append((count, made, size, peaks))
        (n1, b1, s1, p1), (n2, b2, s2, p2) = figures
        print("peak resident memory (MiB): %d photos, %.0f MB (installer %.0f MB)  against  %d photos, %.0f MB "
              "(installer %.0f MB)" % (n1, b1 / 1e6, s1 / 1e6, n2, b2 / 1e6, s2 / 1e6))
        worst = 0.0
        for command in ("build", "verify", "extract"):
            ratio = p2[command] / p1[command]
            worst = max(worst, ratio)
            print("  %-8s %8.1f  %8.1f   %.2fx" % (command, p1[command] / 1024, p2[command] / 1024, ratio))
        peak = max(p2.values()) / 1024
        print("  largest ratio %.2fx (goal: at most %.1fx); largest peak %.1f MiB (goal: at most %d MiB)"
              % (worst, GOAL_RATIO, peak, GOAL_PEAK_MIB))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
