"""Where an installation of the "Aurora" package lands in a prefix, what
the prefix holds, and the answering of the installer's boxes and of its
"Installing" dialog, as the suites about the installer share them."""
import hashlib
import os
import subprocess
import time

from .wine_env import HANG, WINDOW_HANG


UNINSTALL_ROOT = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_KEY = UNINSTALL_ROOT + r"\Aurora"
CAPTION = "Aurora Screen Saver Installation"


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class Places:
    """Where an installation of "Aurora" lands in a prefix."""

    def __init__(self, host, prefix, fallback=False):
        self.windows = host.windows_path(prefix, "windows")
        base = os.path.join(self.windows, "All Users", "Application Data") if fallback \
            else host.windows_path(prefix, "ProgramData")
        self.quillot = os.path.join(base, "Quillot LLC")
        self.folder = os.path.join(self.quillot, "Vistamere", "Aurora")
        self.saver = os.path.join(self.windows, "Aurora.scr")
        self.data = os.path.join(self.folder, "Aurora.dat")
        self.uninstaller = os.path.join(self.folder, "UNINSTAL.EXE")
        self.log = os.path.join(self.folder, "INSTALL.LOG")

    def media(self, name):
        return os.path.join(self.folder, name)

    def log_lines(self):
        content = read(self.log)
        return None if content is None else content.decode("latin-1").split("\r\n")[:-1]

    def nothing_installed(self):
        return not os.path.exists(self.saver) and not os.path.exists(self.quillot)


def snapshot(prefix):
    """Files of the prefix with their hashes, minus Wine's own registry,
    temp and log files."""
    found = {}
    root = os.path.join(prefix, "drive_c")
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if not relative.startswith(("users", "windows/temp", "windows/logs")) and os.path.isfile(path):
                found[relative] = sha(path)
    return found


def watch_for_windows(host, run, before):
    """Titles of every window shown while the program runs, other than the
    display's own windows listed in before."""
    seen = set()
    while run.running():
        seen.update(host.window_titles(ignore=before))
        time.sleep(0.2)
    return seen


def answer(ctx, run, title, keys, shot=None):
    """Waits for the window, keeps a screenshot, presses the keys; False
    when the window never came."""
    window = ctx.host.wait_for(title, run)
    if not ctx.expect(window is not None, "the window %r is shown" % title):
        return False
    if shot:
        ctx.host.screenshot(shot)
    return ctx.expect(ctx.host.press_until_gone(window, title, *keys), "the window %r takes %r" % (title, keys))


def watch_installing_dialog(ctx, prefix, action, *more):
    """Starts the helper that finds the "Installing" dialog and waits for it
    to close ("find"; it prints a line once the dialog is found) or
    clicks its Cancel button ("cancel", once the file named next exists).
    Started together with the installer: Wine takes seconds to start a
    program, and the helper waits for the dialog on its own. Its answer
    comes from .communicate()."""
    return ctx.host.popen(prefix, [ctx.helpers["installing_dialog"], action, str(WINDOW_HANG)] + list(more),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def installing_dialog_seen(ctx, helper):
    said = helper.communicate(timeout=HANG)[0].decode(errors="replace")
    return ctx.expect(helper.returncode == 0, "the Installing dialog is shown: %r" % said), said


def installing_dialog_closed(ctx, finder):
    said = finder.communicate(timeout=HANG)[0].decode(errors="replace")
    return ctx.expect(finder.returncode == 0, "the Installing dialog closes: %r" % said)
