"""Runs Windows programs under Wine for the end-to-end tests: a virtual
display, one Wine prefix per test (copied from a template made once), key
presses to shown windows, and read-back of exit codes, files, registry
values and screenshots."""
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
        # No auto-repeat: a key left down would otherwise go on pressing
        # itself into every window that comes next.
        self.process = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-r"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                break
            time.sleep(0.1)

    def env(self):
        return {"DISPLAY": self.name, "PATH": os.environ.get("PATH", "")}

    def close(self):
        self.process.terminate()
        self.process.wait()


class Run:
    """A Windows program started under Wine and not yet waited for."""

    def __init__(self, host, prefix, process, name):
        self.host = host
        self.prefix = prefix
        self.process = process
        self.name = name

    def finish(self, timeout=120):
        """Waits for the program's end and for Wine to settle; its exit code."""
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            print("%s timed out; windows shown: %r" % (self.name, self.host.window_titles()))
            self.host.screenshot("timeout-" + os.path.basename(self.name))
            self.process.kill()
            subprocess.run(["wineserver", "-k"], env=self.host.env(self.prefix), timeout=60)
            raise
        subprocess.run(["wineserver", "-w"], env=self.host.env(self.prefix), timeout=timeout)
        return self.process.returncode

    def running(self):
        return self.process.poll() is None


class WineHost:
    def __init__(self, display, artifacts=None):
        self.display = display
        self.artifacts = artifacts
        self.root = tempfile.mkdtemp(prefix="vm-wine-")
        self.template = os.path.join(self.root, "template")
        self.prefixes = set()

    def drop_prefixes(self):
        """Removes the prefixes made since the last call (they are large)."""
        for prefix in self.prefixes:
            subprocess.run(["wineserver", "-k"], env=self.env(prefix), stderr=subprocess.DEVNULL)
            shutil.rmtree(prefix, ignore_errors=True)
        self.prefixes = set()

    def env(self, prefix, overrides=""):
        env = dict(os.environ)
        env.update(WINE_ENV)
        if overrides:
            env["WINEDLLOVERRIDES"] += ";" + overrides
        env["WINEPREFIX"] = prefix
        env["DISPLAY"] = self.display.name
        return env

    def make_template(self, timeout=1800):
        """Creates the template prefix; False when Wine cannot start. A
        slow machine is no reason to skip the tests: a hang raises
        TimeoutExpired (the limit only catches a hang)."""
        try:
            result = subprocess.run(["wineboot", "-i"], env=self.env(self.template), timeout=timeout,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env(self.template), timeout=timeout)
            # Windows draw their own captions and frames, as there is no
            # window manager on the virtual display to draw them.
            subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/t", "REG_SZ",
                            "/d", "N", "/f"], env=self.env(self.template), timeout=timeout,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env(self.template), timeout=timeout)
        except OSError:
            return False
        return result.returncode == 0

    def can_run_32bit(self):
        """Wine needs a CPU mode some virtual machines lack for 32-bit code
        (there it fails at once). A hang raises TimeoutExpired."""
        prefix = self.new_prefix("probe")
        try:
            status = self.start(prefix, "cmd", ["/c", "exit", "5"]).finish(timeout=1800)
        except OSError:
            return False
        if status != 5:
            print("cmd /c exit 5 under Wine ended with %r" % status, flush=True)
        return status == 5

    def new_prefix(self, name):
        prefix = os.path.join(self.root, name)
        self.prefixes.add(prefix)
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.copytree(self.template, prefix, symlinks=True)
        return prefix

    def start(self, prefix, exe, args=(), overrides=""):
        process = subprocess.Popen(["wine", exe] + list(args), env=self.env(prefix, overrides),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return Run(self, prefix, process, exe)

    def run(self, prefix, exe, args=(), timeout=120, overrides=""):
        """Runs a program that shows nothing to its end; its exit code."""
        return self.start(prefix, exe, args, overrides).finish(timeout)

    def run_answering(self, prefix, exe, args, keys, timeout=600, first_shown=None):
        """Runs a program to its end, pressing keys[title] in every box with
        that title as soon as it is shown; first_shown(title), when given,
        is called before the first press for each title. Its exit code."""
        run = self.start(prefix, exe, args)
        shown = set()
        deadline = time.monotonic() + timeout
        while run.running() and time.monotonic() < deadline:
            for title, key in keys.items():
                for window in self.find(title):
                    if title not in shown and first_shown is not None:
                        first_shown(title)
                    shown.add(title)
                    self.press(window, key)
            time.sleep(0.1)
        return run.finish(timeout=60)

    def find(self, title):
        """Ids of the shown windows with exactly this title."""
        pattern = "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in title)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % pattern],
                               env=self.display.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return found.stdout.split()

    def wait_for(self, title, run=None, timeout=90):
        """Waits until a window with this title is shown; its id, or None
        when the time runs out or the program ends first."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            windows = self.find(title)
            if windows:
                time.sleep(1.0)  # let it paint before a screenshot or a key
                # Wine may replace a box's X window just after showing it:
                # the id to press is the one shown now.
                return (self.find(title) or windows)[0]
            if run is not None and not run.running():
                return None
            time.sleep(0.3)
        return None

    def press(self, window, *keys):
        # There is no window manager to activate windows: give the window
        # the input focus directly, so the keys arrive as real input.
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.display.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run(["xdotool", "key", "--window", window] + list(keys), env=self.display.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        # A box that closes on the key going down can vanish before xdotool
        # sends the key going up, and xdotool then stops with the key held;
        # let every key go, so the next window never sees it.
        subprocess.run(["xdotool", "keyup"] + list(keys), env=self.display.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    def press_until_gone(self, window, title, *keys, attempts=3):
        """Presses the keys in a box that they close, again while that same
        window (by id; a later box may share its title) is still shown, as
        a user would when a first press is lost. True once it is gone."""
        for _ in range(attempts):
            self.press(window, *keys)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                if window not in self.find(title):
                    return True
                time.sleep(0.2)
        return False

    def shown_windows(self):
        """Every shown window; those without a title have no name to match,
        so they are found by their class."""
        windows = []
        for field in ("--name", "--class"):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", field, ""], env=self.display.env(),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            windows += [w for w in found.stdout.split() if w not in windows]
        return windows

    def title(self, window):
        name = subprocess.run(["xdotool", "getwindowname", window], env=self.display.env(),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return name.stdout.decode("utf-8", "replace").strip()

    def window_titles(self, ignore=()):
        """Titles of every shown window (empty for untitled ones), but for
        the windows in ignore."""
        return [self.title(window) for window in self.shown_windows() if window not in ignore]

    def screenshot(self, name):
        """Saves the whole virtual screen as <artifacts>/<name>.png."""
        if not self.artifacts:
            return None
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.display.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def windows_path(self, prefix, *parts):
        return os.path.join(prefix, "drive_c", *parts)

    def registry(self, prefix, key):
        """The values of a key as Wine saved them when its server ended, in
        the saved form ('"text"', 'str(2):"text"' for expandable text,
        'dword:00000006'); None when the key is missing. HKLM keys live in
        system.reg, HKCU keys in user.reg."""
        hive, _, path = key.partition("\\")
        name = {"HKLM": "system.reg", "HKCU": "user.reg"}[hive]
        with open(os.path.join(prefix, name), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        header = "[%s]" % path.replace("\\", "\\\\")
        values = None
        for line in lines:
            if line.startswith("["):
                if values is not None:
                    break
                if line.split("]")[0] + "]" == header:
                    values = {}
            elif values is not None and line.startswith('"') and "=" in line:
                name, _, data = line.partition('"=')
                values[name[1:]] = data
        return values

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)
