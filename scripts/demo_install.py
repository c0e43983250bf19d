#!/usr/bin/env python3
"""Runs a built installer in silent mode in a fresh Wine prefix on a virtual
display and shows what it installed: the files, the install log, the
uninstall entry and the active screen saver. Silent mode still asks for the
licence, so the user's "Accept" is given as soon as the box is shown; any
other box is reported, kept as a screenshot and closed. Then it runs the
installed screen saver with /s for a few seconds, keeping screenshots.
Usage: demo_install.py SETUP [SCREENSHOT_FOLDER [NAME]]  (NAME: Aurora)
The Windows build's desktop_ready.exe (build/win) waits for each prefix's
desktop, as the Wine tests do."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine"))
from harness.wine_env import Display, WineHost  # noqa: E402

UNINSTALL_ROOT = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
KEYS = {"License Agreement": "Return", "Missing support codecs": "Escape"}
SAID = {"License Agreement": "the licence is shown and accepted",
        "Missing support codecs": "the media report is shown and closed"}


def run_silently(host, prefix, setup):
    def first_shown(title):
        time.sleep(1.0)  # let it paint before the screenshot
        host.screenshot("demo-" + title.lower().replace(" ", "-"))
        print("  " + SAID[title], flush=True)
    return host.run_answering(prefix, setup, ["/S"], KEYS, first_shown=first_shown)


def show_results(prefix, host, started, name):
    drive = os.path.join(prefix, "drive_c")
    print("\ninstalled files:")
    for folder, _, files in sorted(os.walk(drive)):
        for file_name in sorted(files):
            path = os.path.join(folder, file_name)
            if os.path.getmtime(path) >= started and (name.lower() in path.lower() or "quillot" in path.lower()):
                print("  C:/%s  (%d bytes)" % (os.path.relpath(path, drive), os.path.getsize(path)))
    log = os.path.join(drive, "ProgramData", "Quillot LLC", "Vistamere", name, "INSTALL.LOG")
    print("\nINSTALL.LOG:")
    if os.path.exists(log):
        with open(log, "rb") as f:
            for line in f.read().decode("latin-1").splitlines():
                print("  " + line)
    print("\nuninstall entry:")
    for value, data in sorted((host.registry(prefix, UNINSTALL_ROOT + "\\" + name) or {}).items()):
        print("  %s = %s" % (value, data))
    print("\nsystem.ini:")
    with open(os.path.join(drive, "windows", "system.ini"), encoding="latin-1") as f:
        for line in f:
            if "scrnsave" in line.lower():
                print("  " + line.strip())
    desktop = host.registry(prefix, r"HKCU\Control Panel\Desktop") or {}
    print("screen saver active: %s" % desktop.get("ScreenSaveActive", "(not set)"))


def run_screen_saver(host, prefix, name):
    """Runs the installed saver full screen for a few seconds, as the
    system would when the computer is left alone, then ends it by a key."""
    print("\nrunning: C:\\windows\\%s.scr /s" % name, flush=True)
    run = host.start(prefix, "C:\\windows\\%s.scr" % name, ["/s"])
    window = host.wait_for(name, run, timeout=60)
    if window is None:
        print("  the screen saver showed no window")
        return
    # One screenshot in the middle of each of the first five pictures.
    time.sleep(2.0)
    for shot in range(5):
        host.screenshot("demo-screen-saver-%d" % (shot + 1))
        time.sleep(4.0)
    host.press(window, "space")
    print("  shown for 22 seconds (screenshots kept), ended by a key with exit code %d" % run.finish(timeout=60))


def main():
    setup = os.path.abspath(sys.argv[1])
    name = sys.argv[3] if len(sys.argv) > 3 else "Aurora"
    display = Display(number=int(os.environ.get("VM_WINE_DISPLAY", "42")))
    desktop_ready = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "win", "desktop_ready.exe")
    host = WineHost(display, desktop_ready, artifacts=sys.argv[2] if len(sys.argv) > 2 else None)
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
        show_results(prefix, host, started, name)
        run_screen_saver(host, prefix, name)
        return code
    finally:
        host.drop_prefixes()
        host.close()
        display.close()


if __name__ == "__main__":
    sys.exit(main())
