#!/usr/bin/env python3
"""Install benchmark: seeded packages around one large compressed record
(32 MiB of text) installed in silent mode under Wine, each timed as a whole
process, all in one run:

  - the large record alone;
  - with 1 media file of a type no player handles (.BIN);
  - with 512 media files of that one type: the first is probed, the other
    511 are not, since their type is already listed as missing;
  - with 512 media files that all play (.WAV): every one is probed, as
    before the probe skip;

against vmpack extract of the 512-file installer and a plain copy of the
same bytes. Usage: install_bench.py VMINST VMPACK"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine"))
from harness.wine_env import Display, WineHost  # noqa: E402

MIB = 1 << 20
MEDIA_FILES = 512
MEDIA_SIZE = 64 * 1024
MISSING_BOX = "Missing support codecs"

# Measured under Wine in the emulated machine before the probe skip, with
# the 512 files of one unplayable type: the whole installation, the large
# record alone, and what each media file added (nearly all of it its probe).
BEFORE_SKIP_SECONDS = 596.0
BEFORE_LARGE_SECONDS = 19.7
BEFORE_PER_MEDIA_SECONDS = 1.12


def timed(work):
    start = time.perf_counter()
    result = work()
    return time.perf_counter() - start, result


def install(host, prefix, setup):
    """Runs the installer in silent mode to its end, answering the
    missing-media box (shown even in silent mode) as soon as it appears.
    Returns the exit code and whether that box was shown."""
    shown = []
    code = host.run_answering(prefix, setup, ["/S"], {MISSING_BOX: "Escape"}, timeout=1800,
                              first_shown=shown.append)
    return code, MISSING_BOX in shown


def write_wav(path, rng):
    """A 64 KiB PCM file (16-bit mono noise): a type the system plays."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(rng.randbytes(MEDIA_SIZE - 44))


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
    unplayable, playable = [], []
    for i in range(MEDIA_FILES):
        path = os.path.join(folder, "m%03d.bin" % i)
        with open(path, "wb") as f:
            f.write(rng.randbytes(MEDIA_SIZE))
        unplayable.append(path + ",.BIN,file")
        path = os.path.join(folder, "w%03d.wav" % i)
        write_wav(path, rng)
        playable.append(path + ",.WAV,file")
    return paths, unplayable, playable


def main():
    vminst, vmpack = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vm-install-bench-")
    paths, unplayable, playable = make_inputs(work)
    base = [vmpack, "build", "--stub", vminst, "--name", "Bench", "--level", "fast",
            "--saver", paths["saver"], "--data", paths["data"], "--uninstaller", paths["uninst"]]

    def build(name, media):
        out = os.path.join(work, name + ".exe")
        command = list(base)
        for spec in media:
            command += ["--media", spec]
        subprocess.run(command + ["-o", out], check=True, stdout=subprocess.DEVNULL)
        return out

    # (label, installer, media files, whether the missing-media box must show)
    packages = [
        ("large record alone", build("large-only", []), 0, False),
        ("+ 1 media file, type missing", build("one-missing", unplayable[:1]), 1, True),
        ("+ %d media files, one missing type" % MEDIA_FILES, build("one-type", unplayable), MEDIA_FILES, True),
        ("+ %d media files, all play" % MEDIA_FILES, build("all-play", playable), MEDIA_FILES, False),
    ]
    setup = packages[2][1]
    extract_dir = os.path.join(work, "extracted")
    t_extract, _ = timed(lambda: subprocess.run([vmpack, "extract", setup, "-o", extract_dir], check=True,
                                                stdout=subprocess.DEVNULL))
    t_copy, _ = timed(lambda: shutil.copytree(extract_dir, os.path.join(work, "copied")))
    total = sum(os.path.getsize(os.path.join(extract_dir, n)) for n in os.listdir(extract_dir))
    print("package: %.1f MiB installed, installer %.1f MiB" % (total / MIB, os.path.getsize(setup) / MIB))
    print("vmpack extract: %6.2f s  %7.1f MiB/s" % (t_extract, total / MIB / t_extract))
    print("plain copy:     %6.2f s  %7.1f MiB/s" % (t_copy, total / MIB / t_copy))
    display = Display(int(os.environ.get("VM_WINE_DISPLAY", "97")))
    host = WineHost(display)
    try:
        if not host.make_template() or not host.can_run_32bit():
            print("installer under Wine: skipped (Wine cannot run 32-bit programs on this machine)")
            return 0
        print("\ninstaller /S under Wine, whole process:")
        seconds = []
        for label, installer, media, box_expected in packages:
            prefix = host.new_prefix("bench")
            elapsed, (code, box_shown) = timed(lambda: install(host, prefix, installer))
            host.drop_prefixes()
            seconds.append(elapsed)
            extra = ""
            if media:
                extra = "  +%7.2f s over the large record, %.3f s per media file" % (
                    elapsed - seconds[0], (elapsed - seconds[0]) / media)
            check = "" if code == 0 and box_shown == box_expected else \
                "  (UNEXPECTED: exit %s, missing-media box %s)" % (code, "shown" if box_shown else "not shown")
            print("  %-36s %8.2f s%s%s" % (label, elapsed, extra, check))
        t_large, t_one, t_type, t_play = seconds
        probe = t_one - t_large
        print("\none probe of the missing type (1-file row minus the large record): %.2f s" % probe)
        print("%d files of one missing type: %.2f s against the large record + one probe = %.2f s (%.2fx)"
              % (MEDIA_FILES, t_type, t_large + probe, t_type / (t_large + probe)))
        print("%d files that all play, each probed: %.2f s, %.3f s per file"
              % (MEDIA_FILES, t_play, (t_play - t_large) / MEDIA_FILES))
        print("before the probe skip: %.0f s for the %d files of one missing type (large record %.1f s, %.2f s per "
              "media file); now %.2f s, %.1fx faster"
              % (BEFORE_SKIP_SECONDS, MEDIA_FILES, BEFORE_LARGE_SECONDS, BEFORE_PER_MEDIA_SECONDS, t_type,
                 BEFORE_SKIP_SECONDS / t_type))
        print("ratios: install/extract %.2fx, install/copy %.2fx, extract/copy %.2fx"
              % (t_type / t_extract, t_type / t_copy, t_extract / t_copy))
    finally:
        host.close()
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
