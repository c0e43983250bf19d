#!/usr/bin/env python3
"""End-to-end tests of built installers under Wine, each in its own Wine
prefix on a virtual display, driven with xdotool the way a user would.
Screenshots of every box and dialog go to --artifacts. Exits 77 (skipped)
when this machine's Wine cannot run 32-bit Windows programs.

The tests are in suites/, a file per topic; the harness that starts Wine
and runs them is in harness/. --list prints the tests in the order they
run."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from harness.packages import Builder  # noqa: E402
from harness.runner import Checks, Context, discover, report, run, selected  # noqa: E402
from harness.wine_env import Display, WineHost  # noqa: E402

SKIPPED = 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vminst")
    parser.add_argument("--vmpack")
    parser.add_argument("--artifacts", help="folder for screenshots")
    parser.add_argument("--only", action="append", help="run only these tests")
    parser.add_argument("--prefix-cache", default=os.path.join(HERE, "..", "..", "build", "wine-template"),
                        help="folder where a template prefix is kept for the next run ('' for none)")
    parser.add_argument("--list", action="store_true", help="print the tests' names in the order they run, and stop")
    options = parser.parse_args()
    tests = selected(discover(os.path.join(HERE, "suites"), "suites"), options.only)
    if options.list:
        for function in tests:
            print(function.__name__)
        return 0
    if not options.vminst or not options.vmpack:
        parser.error("--vminst and --vmpack are required")
    for tool in ("wine", "Xvfb", "wineboot", "xdotool"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            return SKIPPED
    # Another display number (VM_WINE_DISPLAY) lets a developer run single
    # tests beside a full run.
    display = Display(int(os.environ.get("VM_WINE_DISPLAY", "97")))
    build = os.path.dirname(options.vminst)
    desktop_ready = os.path.join(build, "desktop_ready.exe")
    if not os.path.exists(desktop_ready):
        display.close()
        print("FAIL: %s is missing: build the Windows programs again (scripts/build.sh win)" % desktop_ready)
        return 1
    host = WineHost(display, desktop_ready, options.artifacts)
    checks = Checks()
    work = tempfile.mkdtemp(prefix="vm-e2e-")
    times = []
    try:
        started = time.monotonic()
        try:
            if not host.make_template(options.prefix_cache) or not host.can_run_32bit():
                if os.environ.get("VM_EMULATED"):
                    print("FAIL: Wine cannot run 32-bit Windows programs in the emulated machine, made to run them")
                    return 1
                print("SKIP: Wine cannot run 32-bit Windows programs on this machine")
                return SKIPPED
        except subprocess.TimeoutExpired as error:
            # A slow machine is no reason to skip every test.
            print("FAIL: the Wine prefix was not ready in time: %s" % error)
            return 1
        print("wine prefix ready in %.0f s" % (time.monotonic() - started), flush=True)
        helpers = {name: os.path.join(build, name + ".exe")
                   for name in ("record_arguments", "deny_uninstall_key", "installing_dialog", "wait_and_inspect",
                                "hold_open", "preview_parent")}
        helpers["planted"] = os.path.join(build, "planted")
        ctx = Context(host, Builder(options.vmpack, options.vminst, work), checks, helpers)
        times = run(tests, ctx)
    finally:
        host.close()
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    return report(times, checks)


if __name__ == "__main__":
    sys.exit(main())
