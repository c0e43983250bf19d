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

# The way make_template makes the template: a kept template made another
# way is made again.
TEMPLATE_RECIPE = 1

# Limits that only catch a hang. The tests wait for events (a process's
# end, a window, a file, a picture on the screen); an emulated machine is
# about five times slower than a native one, and a busy one slower again,
# so no limit is near what a working run takes anywhere.
HANG = 1800           # a program's whole run, a helper's answer, a new prefix
WINDOW_HANG = 600     # a window or a picture that should come
DESKTOP_TRIES = 3     # sessions started before a desktop that never comes is a failure


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def server_socket(prefix):
    """Where the Wine server of the prefix listens:
    <folder>/server-<device>-<inode of the prefix>/socket, the folder being
    /tmp/.wine-<uid>, or in Debian's Wine the /tmp folder named in the
    prefix's file "wineserver"."""
    status = os.stat(prefix)
    folder = "/tmp/.wine-%d" % os.getuid()
    named = os.path.join(prefix, "wineserver")
    if os.path.exists(named):
        with open(named) as f:
            folder = os.path.join("/tmp", f.read().strip())
    return os.path.join(folder, "server-%x-%x" % (status.st_dev, status.st_ino), "socket")


def wine_processes():
    """The command lines of the machine's Windows programs and Wine
    servers, for a note when a session misbehaves."""
    try:
        listed = subprocess.run(["ps", "-eo", "pid,etimes,args"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                timeout=60).stdout.decode(errors="replace")
    except (OSError, subprocess.TimeoutExpired):
        return "(ps failed)"
    return "; ".join(line.strip() for line in listed.splitlines()
                     if ("wineserver" in line or ".exe" in line.lower()) and "python" not in line) or "(none)"


def wait_for_server(prefix, server=None):
    """Waits until the Wine server of the prefix listens. False when the
    server process given ended first (or, for a hang, the time runs out)."""
    deadline = time.monotonic() + WINDOW_HANG
    # Looked up on every turn: a server that starts may name a new folder
    # for its session in the prefix only after it has started.
    while not os.path.exists(server_socket(prefix)):
        if (server is not None and server.poll() is not None) or time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


class Display:
    """An Xvfb server for the duration of a test run."""

    def __init__(self, number=97):
        self.name = ":%d" % number
        # No auto-repeat: a key left down would otherwise go on pressing
        # itself into every window that comes next.
        self.process = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-r"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + WINDOW_HANG
        while not os.path.exists("/tmp/.X11-unix/X%d" % number) and time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise OSError("Xvfb %s ended at once (is the display taken?)" % self.name)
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

    def finish(self, timeout=HANG, settle=True):
        """Waits for the program's end and for Wine to settle (every program
        of the prefix ended, its registry saved); its exit code. With
        settle False the session and its desktop stay for the next program
        of the same prefix (starting them again takes most of a short
        run's time on an emulated machine); settle the prefix after the
        last one."""
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            print("%s timed out; windows shown: %r" % (self.name, self.host.window_titles()))
            self.host.screenshot("timeout-" + os.path.basename(self.name))
            self.process.kill()
            self.host.stop_server(self.prefix)
            raise
        if settle:
            self.host.settle(self.prefix, timeout)
        return self.process.returncode

    def running(self):
        return self.process.poll() is None


class WineHost:
    def __init__(self, display, desktop_ready, artifacts=None):
        self.display = display
        self.desktop_ready = desktop_ready
        self.desktops = {}  # prefix: the desktop_ready helper holding its session
        self.artifacts = artifacts
        self.root = tempfile.mkdtemp(prefix="vm-wine-")
        self.template = os.path.join(self.root, "template")
        self.prefixes = set()

    def drop_prefixes(self):
        """Removes the prefixes made since the last call (they are large)."""
        for prefix in self.prefixes:
            self.stop_server(prefix)
            shutil.rmtree(prefix, ignore_errors=True)
        self.prefixes = set()

    def settle(self, prefix, timeout=HANG):
        """Lets the session's desktop go and waits until the prefix's Wine
        server has ended: once every program of the prefix has, and the
        registry is saved."""
        self.release_desktop(prefix)
        subprocess.run(["wineserver", "-w"], env=self.env(prefix), timeout=timeout)

    def release_desktop(self, prefix):
        helper = self.desktops.pop(prefix, None)
        if helper is not None:
            try:
                helper.stdin.close()
            except OSError:
                pass
            helper.wait(HANG)

    def stop_server(self, prefix):
        """Ends every program of the prefix and waits for its server to be
        gone. A prefix made later may get the same inode, and so the same
        server folder: a program started there while the old server still
        saves its registry would fail to connect."""
        helper = self.desktops.get(prefix)
        if helper is not None and helper.poll() is None:
            helper.kill()
        self.release_desktop(prefix)
        subprocess.run(["wineserver", "-k"], env=self.env(prefix), stderr=subprocess.DEVNULL, timeout=HANG)
        subprocess.run(["wineserver", "-w"], env=self.env(prefix), stderr=subprocess.DEVNULL, timeout=HANG)

    def start_server(self, prefix, desktop=True):
        """Makes the prefix's Wine session ready for programs with windows:
        its server, told to end as soon as its last program has (a server
        a program starts waits three seconds for another, and every run
        waits for its server to end), and its desktop, held by a helper
        until the run is settled."""
        helper = self.desktops.get(prefix)
        if helper is not None and helper.poll() is None:
            return
        for attempt in range(1, DESKTOP_TRIES + 1):
            if not os.path.exists(server_socket(prefix)):
                subprocess.run(["wineserver", "-p0"], env=self.env(prefix), timeout=HANG)
                wait_for_server(prefix)
            if not desktop:
                return
            helper = subprocess.Popen(["wine", self.desktop_ready, str(WINDOW_HANG // DESKTOP_TRIES)],
                                      env=self.env(prefix), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL)
            said = helper.stdout.readline().strip()
            if not said:
                raise OSError("Wine could not run %s (status %r)" % (self.desktop_ready, helper.wait(HANG)))
            if said == b"ready":
                self.desktops[prefix] = helper
                return
            # Wine's desktop process, busy or stuck, never named its display
            # driver: that session cannot show windows, so it is ended and
            # started again, after saying what ran and whether the X server
            # is still there (a desktop that hung, or a display that went).
            ended = self.display.process.poll()
            print("note: the Wine desktop did not come up in %d s (try %d of %d; Xvfb %s); Wine's processes: %s"
                  % (WINDOW_HANG // DESKTOP_TRIES, attempt, DESKTOP_TRIES,
                     "running" if ended is None else "ended with %r" % ended, wine_processes()), flush=True)
            self.screenshot("no-desktop-%d" % attempt)
            self.desktops[prefix] = helper
            self.stop_server(prefix)
        raise RuntimeError("the Wine desktop did not come up in %d tries" % DESKTOP_TRIES)

    def popen(self, prefix, args, **options):
        """Starts a helper program in the prefix's session (ready as for
        start) with subprocess.Popen's options; the Popen."""
        self.start_server(prefix)
        return subprocess.Popen(["wine"] + list(args), env=self.env(prefix), **options)

    def env(self, prefix, overrides=""):
        env = dict(os.environ)
        env.update(WINE_ENV)
        if overrides:
            env["WINEDLLOVERRIDES"] += ";" + overrides
        env["WINEPREFIX"] = prefix
        env["DISPLAY"] = self.display.name
        return env

    def make_template(self, cache=None, timeout=HANG):
        """Creates the template prefix; False when Wine cannot start. A
        hang is no reason to skip the tests: it raises TimeoutExpired.
        With a cache folder, a template an earlier run of the same Wine
        kept there is copied instead (a fresh prefix takes minutes on an
        emulated machine), and a template made here is kept there."""
        stamp = self.template_stamp()
        kept = os.path.join(cache, "prefix") if cache else None
        if kept and stamp and os.path.isdir(kept) and read_text(os.path.join(cache, "stamp.txt")) == stamp:
            try:
                shutil.copytree(kept, self.template, symlinks=True)
                return True
            except (OSError, shutil.Error) as error:
                print("note: the kept template prefix could not be copied (%s); making one" % error, flush=True)
                shutil.rmtree(self.template, ignore_errors=True)
        if not self.boot_template(timeout):
            return False
        if kept and stamp:
            # Written beside the cache and renamed over it only when whole.
            # The file naming the session's temporary folder is left out:
            # that folder is gone by the next run.
            fresh = cache + ".new"
            try:
                shutil.rmtree(fresh, ignore_errors=True)
                shutil.copytree(self.template, os.path.join(fresh, "prefix"), symlinks=True,
                                ignore=lambda folder, names: ["wineserver"] if folder == self.template else [])
                with open(os.path.join(fresh, "stamp.txt"), "w") as f:
                    f.write(stamp)
                shutil.rmtree(cache, ignore_errors=True)
                os.rename(fresh, cache)
            except (OSError, shutil.Error) as error:
                print("note: the template prefix could not be kept in %s (%s)" % (cache, error), flush=True)
        return True

    def template_stamp(self):
        """What a kept template must have been made by: this Wine, and this
        way of making it (TEMPLATE_RECIPE)."""
        try:
            version = subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     timeout=HANG).stdout.decode(errors="replace").strip()
        except OSError:
            return None
        return "%s, template %d\n" % (version, TEMPLATE_RECIPE) if version else None

    def boot_template(self, timeout):
        try:
            result = subprocess.run(["wineboot", "-i"], env=self.env(self.template), timeout=timeout,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            subprocess.run(["wineserver", "-w"], env=self.env(self.template), timeout=timeout)
            # Windows draw their own captions and frames, as there is no
            # window manager on the virtual display to draw them.
            subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/t", "REG_SZ",
                            "/d", "N", "/f"], env=self.env(self.template), timeout=timeout,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env(self.template), timeout=timeout)
        except OSError:
            return False
        if result.returncode != 0:
            # Whether programs run is for can_run_32bit to find out.
            print("note: wineboot -i ended with %d: %s" % (result.returncode,
                                                          result.stderr.decode(errors="replace")[-2000:]), flush=True)
        return os.path.exists(os.path.join(self.template, "system.reg"))

    def can_run_32bit(self):
        """Wine needs a CPU mode some virtual machines lack for 32-bit code
        (there it fails at once). A hang raises TimeoutExpired."""
        prefix = self.new_prefix("probe")
        try:
            status = self.start(prefix, "cmd", ["/c", "exit", "5"], desktop=False).finish()
        except OSError as error:
            print("Wine cannot start cmd: %s" % error, flush=True)
            return False
        if status != 5:
            print("cmd /c exit 5 under Wine ended with %r" % status, flush=True)
        return status == 5

    def new_prefix(self, name):
        prefix = os.path.join(self.root, name)
        self.prefixes.add(prefix)
        if os.path.exists(prefix):
            self.stop_server(prefix)
            shutil.rmtree(prefix, ignore_errors=True)
        # Not the file naming the template's session folder: a new prefix
        # gets its own session.
        shutil.copytree(self.template, prefix, symlinks=True,
                        ignore=lambda folder, names: ["wineserver"] if folder == self.template else [])
        return prefix

    def start(self, prefix, exe, args=(), overrides="", desktop=True):
        """Starts a program; desktop=False for one that shows no window
        (it then needs no desktop, whose start takes seconds)."""
        self.start_server(prefix, desktop)
        process = subprocess.Popen(["wine", exe] + list(args), env=self.env(prefix, overrides),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return Run(self, prefix, process, exe)

    def run(self, prefix, exe, args=(), timeout=HANG, overrides="", desktop=True, settle=True):
        """Runs a program that shows nothing to its end; its exit code."""
        return self.start(prefix, exe, args, overrides, desktop).finish(timeout, settle)

    def run_answering(self, prefix, exe, args, keys, timeout=HANG, first_shown=None):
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
        return run.finish()

    def find(self, title):
        """Ids of the shown windows with exactly this title."""
        pattern = "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in title)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % pattern],
                               env=self.display.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return found.stdout.split()

    def wait_for(self, title, run=None, timeout=WINDOW_HANG):
        """Waits until a window with this title is shown, and still shown
        at the next look; its id, or None when the program ends first (or,
        for a hang, the time runs out)."""
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            windows = self.find(title)
            # Wine may replace a box's X window just after showing it: the
            # id to press is one that stays.
            steady = [window for window in windows if window in seen]
            if steady:
                return steady[0]
            seen = windows
            if not windows and run is not None and not run.running():
                return None
            time.sleep(0.3)
        return None

    def press(self, window, *keys):
        # There is no window manager to activate windows: give the window
        # the input focus directly, so the keys arrive as real input. A
        # window that went meanwhile makes xdotool fail, and one that never
        # takes the focus makes it wait: neither is a fault here, as the
        # callers look at what the keys did and press again.
        try:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.display.env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            subprocess.run(["xdotool", "key", "--window", window] + list(keys), env=self.display.env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        except subprocess.TimeoutExpired:
            pass
        # A box that closes on the key going down can vanish before xdotool
        # sends the key going up, and xdotool then stops with the key held;
        # let every key go, so the next window never sees it.
        subprocess.run(["xdotool", "keyup"] + list(keys), env=self.display.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def press_until(self, window, done, *keys, timeout=WINDOW_HANG):
        """Presses the keys in the window, and again while done() is false
        half a minute later, as a user would when a first press is lost (a
        busy machine may read a window's first key before the window is
        ready for it). Not sooner: a key the window did take, late, goes to
        whichever window has the focus then. True once done() holds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.press(window, *keys)
            again = time.monotonic() + 30
            while time.monotonic() < min(again, deadline):
                if done():
                    return True
                time.sleep(0.2)
        return done()

    def press_until_gone(self, window, title, *keys, timeout=WINDOW_HANG):
        """Presses the keys in a box that they close until that same window
        (by id; a later box may share its title) is gone. True once it is."""
        return self.press_until(window, lambda: window not in self.find(title), *keys, timeout=timeout)

    def press_until_ended(self, window, run, *keys, timeout=WINDOW_HANG):
        """Presses the keys in a program's window until the program ends."""
        return self.press_until(window, lambda: not run.running(), *keys, timeout=timeout)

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
