#!/usr/bin/env python3
"""Install benchmark: a seeded 64 MiB package (one large compressed record,
many small raw media records) installed in silent mode under Wine, timed as a
whole process, against vmpack extract of the same installer and a plain copy
of the same bytes, all in one run. Usage: install_bench.py VMINST VMPACK"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine"))
from wine_env import Display, WineHost  # noqa: E402

MIB = 1 << 20


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def install(host, prefix, setup):
    """Runs the installer in silent mode to its end, answering the one box
    it shows (no player handles .BIN) as soon as it appears."""
    return host.run_answering(prefix, setup, ["/S"], {"Missing support codecs": "Escape"}, timeout=1800)


def make_inputs(folder):
    rng = random.Random(64)
    words = [b"aurora", b"night", b"sky", b"hills", b"light", b"green", b"curtain", b"star"]
    text = bytearray()
    while len(text) < 32 * MIB:
        text += rng.choice(words) + b" "
    paths = {"saver": os.path.join(folder, "big.scr"), "data": os.path.join(folder, "aurora.dat"),
             "uninst": os.path.join(folder, "UNINSTAL.EXE")}
    with open(paths["saver"], "wb") as f:
        f.write(text[:32 * MIB])
    for key in ("data", "uninst"):
        with open(paths[key], "wb") as f:
            f.write(b"x" * 4096)
    media = []
    for i in range(512):
        path = os.path.join(folder, "m%03d.bin" % i)
        with open(path, "wb") as f:
            f.write(rng.randbytes(64 * 1024))
        media.append(path)
    return paths, media


def main():
    vminst, vmpack = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vm-install-bench-")
    paths, media = make_inputs(work)
    setup = os.path.join(work, "setup.exe")
    large_only = os.path.join(work, "large-only.exe")
    command = [vmpack, "build", "--stub", vminst, "--name", "Bench", "--level", "fast",
               "--saver", paths["saver"], "--data", paths["data"], "--uninstaller", paths["uninst"]]
    subprocess.run(command + ["-o", large_only], check=True, stdout=subprocess.DEVNULL)
    for path in media:
        command += ["--media", path + ",.BIN,file"]
    subprocess.run(command + ["-o", setup], check=True, stdout=subprocess.DEVNULL)
    # No player handles .BIN, so the missing-media box appears even in silent
    # mode; it is answered at once and the timing covers the whole process.
    extract_dir = os.path.join(work, "extracted")
    t_extract = timed(lambda: subprocess.run([vmpack, "extract", setup, "-o", extract_dir], check=True,
                                             stdout=subprocess.DEVNULL))
    t_copy = timed(lambda: shutil.copytree(extract_dir, os.path.join(work, "copied")))
    total = sum(os.path.getsize(os.path.join(extract_dir, n)) for n in os.listdir(extract_dir))
    print("package: %.1f MiB installed, installer %.1f MiB" % (total / MIB, os.path.getsize(setup) / MIB))
    print("vmpack extract: %6.2f s  %7.1f MiB/s" % (t_extract, total / MIB / t_extract))
    print("plain copy:     %6.2f s  %7.1f MiB/s" % (t_copy, total / MIB / t_copy))
    display = Display()
    host = WineHost(display)
    try:
        if not host.make_template() or not host.can_run_32bit():
            print("installer under Wine: skipped (Wine cannot run 32-bit programs on this machine)")
            return 0
        prefix = host.new_prefix("bench")
        t_install = timed(lambda: install(host, prefix, setup))
        print("installer /S:   %6.2f s  %7.1f MiB/s" % (t_install, total / MIB / t_install))
        # The same package without its media: the large compressed record
        # alone, so the cost of writing and probing each media file shows.
        prefix = host.new_prefix("bench-large-only")
        t_large = timed(lambda: install(host, prefix, large_only))
        print("  of which the large record alone: %.2f s; each of the %d media files: %.2f s"
              % (t_large, len(media), (t_install - t_large) / len(media)))
        print("ratios: install/extract %.2fx, install/copy %.2fx, extract/copy %.2fx"
              % (t_install / t_extract, t_install / t_copy, t_extract / t_copy))
    finally:
        host.close()
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
