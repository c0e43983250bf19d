#!/usr/bin/env python3
"""Runs a built installer in silent mode in a fresh Wine prefix on a virtual
display and shows what it installed: the files, the install log, the
uninstall entry and the active screen saver. Silent mode still asks for the
licence, so the user's "Accept" is given as soon as the box is shown; any
other box is reported, kept as a screenshot and closed.
Usage: demo_install.py SETUP [SCREENSHOT_FOLDER]"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine"))
from wine_env import Display, WineHost  # noqa: E402

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Aurora"
KEYS = {"License Agreement": "Return", "Missing support codecs": "Escape"}
SAID = {"License Agreement": "the licence is shown and accepted",
        "Missing support codecs": "the media report is shown and closed"}


def run_silently(host, prefix, setup):
    def first_shown(title):
        time.sleep(1.0)  # let it paint before the screenshot
        host.screenshot("demo-" + title.lower().replace(" ", "-"))
        print("  " + SAID[title], flush=True)
    return host.run_answering(prefix, setup, ["/S"], KEYS, first_shown=first_shown)


def show_results(prefix, host, started):
    drive = os.path.join(prefix, "drive_c")
    print("\ninstalled files:")
    for folder, _, files in sorted(os.walk(drive)):
        for name in sorted(files):
            path = os.path.join(folder, name)
            if os.path.getmtime(path) >= started and ("aurora" in path.lower() or "quillot" in path.lower()):
                print("  C:/%s  (%d bytes)" % (os.path.relpath(path, drive), os.path.getsize(path)))
    log = os.path.join(drive, "ProgramData", "Quillot LLC", "Vistamere", "Aurora", "INSTALL.LOG")
    print("\nINSTALL.LOG:")
    if os.path.exists(log):
        with open(log, "rb") as f:
            for line in f.read().decode("latin-1").splitlines():
                print("  " + line)
    print("\nuninstall entry:")
    for name, data in sorted((host.registry(prefix, UNINSTALL_KEY) or {}).items()):
        print("  %s = %s" % (name, data))
    print("\nsystem.ini:")
    with open(os.path.join(drive, "windows", "system.ini"), encoding="latin-1") as f:
        for line in f:
            if "scrnsave" in line.lower():
                print("  " + line.strip())
    desktop = host.registry(prefix, r"HKCU\Control Panel\Desktop") or {}
    print("screen saver active: %s" % desktop.get("ScreenSaveActive", "(not set)"))


def main():
    setup = os.path.abspath(sys.argv[1])
    display = Display(number=42)
    host = WineHost(display, artifacts=sys.argv[2] if len(sys.argv) > 2 else None)
    try:
        print("preparing a Wine prefix...", flush=True)
        if not host.make_template():
            print("Wine could not prepare a prefix")
            return 1
        prefix = host.new_prefix("demo")
        started = time.time()
        print("running: %s /S" % os.path.basename(setup), flush=True)
        code = run_silently(host, prefix, setup)
        print("installer exit code: %d" % code)
        show_results(prefix, host, started)
        return code
    finally:
        host.drop_prefixes()
        host.close()
        display.close()


if __name__ == "__main__":
    sys.exit(main())
