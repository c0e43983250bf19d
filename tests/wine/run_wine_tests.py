#!/usr/bin/env python3
"""End-to-end tests of built installers under Wine. Exits 77 (skipped) when
this machine's Wine cannot run 32-bit Windows programs."""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_env import Display, WineHost  # noqa: E402

SKIPPED = 77


def build_sample(vmpack, vminst, folder):
    """The sample package without media (a type the machine cannot play
    would show its box even in silent mode): the sample saver, its data and
    the uninstaller, next to the stub in the Windows build folder."""
    build = os.path.dirname(vminst)
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sample")
    inputs = {"saver": os.path.join(build, "Aurora.scr"), "data": os.path.join(sample, "aurora.dat"),
              "uninst": os.path.join(build, "UNINSTAL.exe")}
    out = os.path.join(folder, "setup.exe")
    subprocess.run([vmpack, "build", "--stub", vminst, "-o", out, "--name", "Aurora", "--saver", inputs["saver"],
                    "--data", inputs["data"], "--uninstaller", inputs["uninst"]],
                   check=True, stdout=subprocess.DEVNULL)
    return out, inputs


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Aurora"


class Checks:
    def __init__(self):
        self.passed = 0
        self.failures = []

    def expect(self, condition, what):
        if condition:
            self.passed += 1
        else:
            self.failures.append(what)


def test_switch_table(host, setup, checks):
    """The silent switch is decided from the argument text; with no media
    to probe, every run ends with exit code 0."""
    for args in (["/S"], ["/s"], ["-s"], ["/x", "-S"], ["-S", "/x"]):
        prefix = host.new_prefix("switch")
        checks.expect(host.run(prefix, setup, args) == 0, "%r exits with 0" % (args,))


def test_damaged_stub(host, vminst, checks):
    """An unbuilt stub carries no package: refused with a non-zero status."""
    prefix = host.new_prefix("damaged")
    checks.expect(host.run(prefix, vminst, ["/S"]) != 0, "the bare stub is refused")
    data = host.windows_path(prefix, "ProgramData", "Quillot LLC")
    checks.expect(not os.path.exists(data), "the bare stub writes nothing")


def test_silent_install_and_uninstall(host, setup, inputs, checks):
    prefix = host.new_prefix("install")
    before = snapshot(prefix)
    checks.expect(host.run(prefix, setup, ["/S"]) == 0, "silent install exits with 0")
    windows = host.windows_path(prefix, "windows")
    folder = host.windows_path(prefix, "ProgramData", "Quillot LLC", "Vistamere", "Aurora")
    installed = {"saver": os.path.join(windows, "Aurora.scr"), "data": os.path.join(folder, "Aurora.dat"),
                 "uninst": os.path.join(folder, "UNINSTAL.EXE")}
    for key, path in installed.items():
        checks.expect(os.path.exists(path) and sha(path) == sha(inputs[key]), "%s installed byte for byte" % path)
    log_path = os.path.join(folder, "INSTALL.LOG")
    log = open(log_path, "rb").read().decode("latin-1") if os.path.exists(log_path) else ""
    lines = log.split("\r\n")
    checks.expect(len(lines) == 4 and lines[0].lower().endswith("\\windows\\aurora.scr")
                  and lines[2].endswith("UNINSTAL.EXE"), "INSTALL.LOG lists the files in order: %r" % lines)
    publisher = host.reg_query(prefix, UNINSTALL_KEY, "Publisher") or ""
    checks.expect("Made with Vistamere" in publisher, "uninstall entry registered")
    major = host.reg_query(prefix, UNINSTALL_KEY, "VersionMajor") or ""
    checks.expect("REG_DWORD" in major and "0x6" in major, "VersionMajor is DWORD 6")
    ini = open(os.path.join(windows, "system.ini"), "rb").read().decode("latin-1").lower()
    checks.expect("scrnsave.exe=c:\\windows\\aurora.scr" in ini or "scrnsave.exe=c:\\windows\\aurora~1.scr" in ini,
                  "system.ini names the screen saver")
    # A second run appends the same lines again.
    host.run(prefix, setup, ["/S"])
    again = open(log_path, "rb").read().decode("latin-1") if os.path.exists(log_path) else ""
    checks.expect(again == log + log, "a second run appends to INSTALL.LOG")
    # The uninstaller with /s puts the prefix back as it was.
    host.run(prefix, "C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\UNINSTAL.EXE", ["/s"])
    after = snapshot(prefix)
    checks.expect(not os.path.exists(installed["saver"]) and not os.path.exists(folder),
                  "uninstall removes the files and folders")
    checks.expect(host.reg_query(prefix, UNINSTALL_KEY, "Publisher") is None, "uninstall removes the key")
    checks.expect(after - before <= {"windows/system.ini"}, "nothing else is left: %r" % sorted(after - before))


def snapshot(prefix):
    """Files of the prefix, minus Wine's own registry and temp files."""
    found = set()
    root = os.path.join(prefix, "drive_c")
    for folder, _, files in os.walk(root):
        for name in files:
            relative = os.path.relpath(os.path.join(folder, name), root)
            if not relative.startswith(("users", "windows/temp", "windows/logs")):
                found.add(relative)
    return found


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
    checks = Checks()
    try:
        if not host.make_template() or not host.can_run_32bit():
            print("SKIP: Wine cannot run 32-bit Windows programs on this machine")
            return SKIPPED
        work = tempfile.mkdtemp(prefix="vm-e2e-")
        setup, inputs = build_sample(options.vmpack, options.vminst, work)
        test_switch_table(host, setup, checks)
        test_damaged_stub(host, options.vminst, checks)
        test_silent_install_and_uninstall(host, setup, inputs, checks)
    finally:
        host.close()
        display.close()
    for failure in checks.failures:
        print("FAIL:", failure)
    print("%d passed, %d failed" % (checks.passed, len(checks.failures)))
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
