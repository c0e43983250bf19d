"""Runs Windows programs under Wine for the end-to-end tests: a virtual
display, one Wine prefix per test (copied from a template made once), and
read-back of exit codes, files and registry values."""
import os
import shutil
import subprocess
import tempfile
import time

WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEARCH": "win32"}


class Display:
    """An Xvfb server for the duration of a test run."""

    def __init__(self, number=97):
        self.name = ":%d" % number
        self.process = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)

    def close(self):
        self.process.terminate()
        self.process.wait()


class WineHost:
    def __init__(self, display):
        self.display = display
        self.root = tempfile.mkdtemp(prefix="vm-wine-")
        self.template = os.path.join(self.root, "template")

    def env(self, prefix):
        env = dict(os.environ)
        env.update(WINE_ENV)
        env["WINEPREFIX"] = prefix
        env["DISPLAY"] = self.display.name
        return env

    def make_template(self, timeout=300):
        """Creates the template prefix; False when Wine cannot start."""
        try:
            result = subprocess.run(["wineboot", "-i"], env=self.env(self.template), timeout=timeout,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env(self.template), timeout=timeout)
        except (OSError, subprocess.TimeoutExpired):
            return False
        return result.returncode == 0

    def can_run_32bit(self):
        """Wine needs a CPU mode some virtual machines lack for 32-bit code."""
        prefix = self.new_prefix("probe")
        try:
            result = subprocess.run(["wine", "cmd", "/c", "exit", "5"], env=self.env(prefix), timeout=120,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except (OSError, subprocess.TimeoutExpired):
            return False
        return result.returncode == 5

    def new_prefix(self, name):
        prefix = os.path.join(self.root, name)
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.copytree(self.template, prefix, symlinks=True)
        return prefix

    def run(self, prefix, exe, args=(), timeout=120, dismiss=()):
        """Runs a program to its end; returns its exit code. Boxes whose
        title is in dismiss are answered with Escape as they appear."""
        process = subprocess.Popen(["wine", exe] + list(args), env=self.env(prefix),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while process.poll() is None:
            if time.monotonic() > deadline:
                process.kill()
                raise subprocess.TimeoutExpired(exe, timeout)
            for title in dismiss:
                self.press(title, "Escape")
            time.sleep(0.3)
        subprocess.run(["wineserver", "-w"], env=self.env(prefix), timeout=timeout)
        return process.returncode

    def press(self, title, key):
        """Sends a key to the window with this exact title, if it is shown."""
        env = {"DISPLAY": self.display.name, "PATH": os.environ.get("PATH", "")}
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        for window in found.stdout.split():
            subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", key], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return bool(found.stdout.split())

    def windows_path(self, prefix, *parts):
        return os.path.join(prefix, "drive_c", *parts)

    def reg_query(self, prefix, key, value):
        result = subprocess.run(["wine", "reg", "query", key, "/v", value], env=self.env(prefix),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)
