#!/usr/bin/env python3
"""End-to-end tests of built installers under Wine. Exits 77 (skipped) when
this machine's Wine cannot run 32-bit Windows programs."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_env import Display, WineHost  # noqa: E402

SKIPPED = 77


def build_sample(vmpack, vminst, folder):
    """The sample package: the sample saver, its data, the uninstaller and
    a short sound, next to the stub in the Windows build folder."""
    build = os.path.dirname(vminst)
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sample")
    files = {"saver.scr": os.path.join(build, "Aurora.scr"), "data.dat": os.path.join(sample, "aurora.dat"),
             "uninst.exe": os.path.join(build, "UNINSTAL.exe"), "chime.wav": os.path.join(sample, "chime.wav")}
    for name, source in files.items():
        shutil.copyfile(source, os.path.join(folder, name))
    out = os.path.join(folder, "setup.exe")
    subprocess.run([vmpack, "build", "--stub", vminst, "-o", out, "--name", "Aurora",
                    "--saver", os.path.join(folder, "saver.scr"), "--data", os.path.join(folder, "data.dat"),
                    "--uninstaller", os.path.join(folder, "uninst.exe"),
                    "--media", os.path.join(folder, "chime.wav")], check=True, stdout=subprocess.DEVNULL)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vminst", required=True)
    parser.add_argument("--vmpack", required=True)
    options = parser.parse_args()
    for tool in ("wine", "Xvfb", "wineboot"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            return SKIPPED
    display = Display()
    host = WineHost(display)
    failures = []
    try:
        if not host.make_template() or not host.can_run_32bit():
            print("SKIP: Wine cannot run 32-bit Windows programs on this machine")
            return SKIPPED
        work = tempfile.mkdtemp(prefix="vm-e2e-")
        setup = build_sample(options.vmpack, options.vminst, work)
        # The silent switch is decided from the argument text; every run ends
        # with exit code 0.
        for args in (["/S"], ["/s"], ["-s"], ["/x", "-S"], ["-S", "/x"], []):
            prefix = host.new_prefix("switch")
            code = host.run(prefix, setup, args)
            if code != 0:
                failures.append("%r exited with %d" % (args, code))
        # An unbuilt stub carries no package: refused with a non-zero status.
        prefix = host.new_prefix("damaged")
        code = host.run(prefix, options.vminst, ["/S"])
        if code == 0:
            failures.append("the bare stub exited with 0")
    finally:
        host.close()
        display.close()
    for failure in failures:
        print("FAIL:", failure)
    print("%d passed, %d failed" % (7 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
