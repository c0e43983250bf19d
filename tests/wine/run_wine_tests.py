#!/usr/bin/env python3
"""End-to-end tests of built installers under Wine, each in its own Wine
prefix on a virtual display, driven with xdotool the way a user would.
Screenshots of every box and dialog go to --artifacts. Exits 77 (skipped)
when this machine's Wine cannot run 32-bit Windows programs."""
import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from packages import Builder, crafted_installers, seeded_bytes, seeded_text  # noqa: E402
from wine_env import HANG, WINDOW_HANG, Display, WineHost, wait_for_server  # noqa: E402

SKIPPED = 77
UNINSTALL_ROOT = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_KEY = UNINSTALL_ROOT + r"\Aurora"
CAPTION = "Aurora Screen Saver Installation"
TESTS = []


def test(function):
    TESTS.append(function)
    return function


class Checks:
    def __init__(self):
        self.passed = 0
        self.failures = []
        self.current = ""

    def expect(self, condition, what):
        if condition:
            self.passed += 1
        else:
            self.failures.append("%s: %s" % (self.current, what))
        return condition


class Context:
    def __init__(self, host, builder, checks, helpers):
        self.host = host
        self.packages = builder
        self.checks = checks
        self.helpers = helpers

    def expect(self, condition, what):
        return self.checks.expect(condition, what)

    def prefix(self, name):
        return self.host.new_prefix(name)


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


# --- Part 1.1: the run mode -------------------------------------------------

@test
def switch_table(ctx):
    """Silent mode is decided from the argument text alone: only the first
    "/" counts, "-" only when there is no "/"."""
    setup = ctx.packages.installer("plain")
    cases = [(["/S"], True), (["/s"], True), (["-s"], True), (["/Silent"], True), (["-sq"], True),
             (["x/s"], True), (["/x", "/s"], False), (["C:/dir", "-s"], False), (["setup-file", "-s"], False),
             ([], False)]
    # The runs meant to show the window are cancelled and install nothing:
    # they share one prefix and Wine session, and each looks for the saver
    # afterwards, so one that installs is named by the first failure. Each
    # silent run installs into a prefix of its own.
    shown = ctx.prefix("switch-shown")
    for args, silent in cases:
        prefix = ctx.prefix("switch") if silent else shown
        run = ctx.host.start(prefix, setup, args)
        window = ctx.host.wait_for(CAPTION, run)
        if window is not None:
            ctx.host.press_until_gone(window, CAPTION, "Escape")  # Cancel: nothing is installed
        ctx.expect(run.finish(settle=silent) == 0, "%r exits with 0" % args)
        ctx.expect((window is None) == silent, "%r runs %s" % (args, "silently" if silent else "interactively"))
        ctx.expect(os.path.exists(Places(ctx.host, prefix).saver) == silent,
                   "%r installs only when silent" % args)


# --- Parts 4.1 to 4.4 in silent mode, and the uninstaller -------------------

@test
def silent_install_registers_activates_and_uninstalls(ctx):
    host = ctx.host
    text = ctx.packages.file("story.txt", seeded_text(3, 300000))
    setup = ctx.packages.installer("silent", data=text, media=[ctx.packages.wav, ctx.packages.wav])
    listing = ctx.packages.listing(setup)
    ctx.expect([r["compressed"] for r in listing["records"]][:2] == [True, True], "saver and data are compressed")
    prefix = ctx.prefix("silent")
    before = snapshot(prefix)
    display_windows = host.shown_windows()
    run = host.start(prefix, setup, ["/S"])
    shown = watch_for_windows(host, run, display_windows)
    ctx.expect(run.finish() == 0, "silent install exits with 0")
    ctx.expect(not shown, "no window is shown in silent mode: %r" % sorted(shown))
    places = Places(host, prefix)
    installed = [(places.saver, ctx.packages.saver), (places.data, text),
                 (places.uninstaller, ctx.packages.uninstaller),
                 (places.media("JUK_0018.WAV"), ctx.packages.wav), (places.media("JUK_0019.WAV"), ctx.packages.wav)]
    for path, source in installed:
        ctx.expect(os.path.exists(path) and sha(path) == sha(source), "%s installed byte for byte" % path)
    lines = places.log_lines() or []
    expected = ["C:\\windows\\Aurora.scr"] + ["C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\" + name for name in
                                              ("Aurora.dat", "UNINSTAL.EXE", "JUK_0018.WAV", "JUK_0019.WAV")]
    ctx.expect([line.lower() for line in lines] == [line.lower() for line in expected],
               "INSTALL.LOG lists the files in manifest order: %r" % lines)
    # As Wine saves them: '"text"' is REG_SZ, 'str(2):"text"' REG_EXPAND_SZ.
    values = host.registry(prefix, UNINSTALL_KEY) or {}
    folder = "C:\\\\ProgramData\\\\Quillot LLC\\\\Vistamere\\\\Aurora"
    wanted = {"DisplayName": '"Aurora Screen Saver"',
              "UninstallString": 'str(2):"%s\\\\UNINSTAL.EXE"' % folder,
              "InstallLocation": 'str(2):"%s"' % folder,
              "DisplayIcon": '"C:\\\\windows\\\\Aurora.scr,-0"',
              "Publisher": '"Made with Vistamere"',
              "VersionMajor": "dword:00000006", "VersionMinor": "dword:00000000",
              # What deployment tools read, beside the seven above.
              "QuietUninstallString": '"\\"%s\\\\UNINSTAL.EXE\\" /s"' % folder,
              "EstimatedSize": "dword:%08x" % ((listing["installed_size"] + 1023) // 1024),
              "NoModify": "dword:00000001", "NoRepair": "dword:00000001"}
    ctx.expect(sorted(values) == sorted(wanted), "exactly the eleven values: %r" % sorted(values))
    for name, data in wanted.items():
        ctx.expect((values.get(name) or "").lower() == data.lower(), "%s is %s, not %s" % (name, data, values.get(name)))
    ini = (read(os.path.join(places.windows, "system.ini")) or b"").decode("latin-1")
    ctx.expect("SCRNSAVE.EXE=C:\\windows\\Aurora.scr" in ini or "SCRNSAVE.EXE=C:\\windows\\AURORA.SCR" in ini,
               "system.ini names the screen saver's short path: %r" % ini[-200:])
    desktop = host.registry(prefix, r"HKCU\Control Panel\Desktop") or {}
    ctx.expect(desktop.get("ScreenSaveActive") == '"1"', "the screen saver is active: %r" % desktop.get("ScreenSaveActive"))

    # A second run appends the same lines again.
    host.run(prefix, setup, ["/S"])
    ctx.expect(places.log_lines() == lines + lines, "a second run appends to INSTALL.LOG")

    # The uninstaller with /s, waited for as a deployment tool waits for
    # that one process, has removed everything by the time it exits, and
    # puts the prefix back as it was.
    state = uninstall_as_deployment_tool(ctx, prefix, lines + ["C:\\ProgramData\\Quillot LLC"])
    ctx.expect(state.get("exit") == "0", "the uninstaller exits with 0: %r" % state.get("exit"))
    ctx.expect(state.get("key") == "absent", "the key is gone when the uninstaller exits")
    left = [path for path, where in state.items() if path not in ("exit", "key") and where != "absent"]
    ctx.expect(not left and len(state) == len(set(lines)) + 3,
               "every logged file and the folder chain are gone when the uninstaller exits: %r" % left)
    after = snapshot(prefix)
    changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
    ctx.expect(changed in ([], ["windows/system.ini"]), "uninstall leaves no file behind: %r" % changed)
    ini = (read(os.path.join(places.windows, "system.ini")) or b"").decode("latin-1")
    ctx.expect("aurora" not in ini.lower(), "uninstall removes the SCRNSAVE.EXE setting")
    ctx.expect(host.registry(prefix, UNINSTALL_KEY) is None, "uninstall removes the key")


def uninstall_as_deployment_tool(ctx, prefix, paths):
    """Starts UNINSTAL.EXE /s through a helper that waits for that process
    alone and looks at once; {"exit": status, "key": "present|absent",
    path: "present|absent"}."""
    instructions = ctx.host.windows_path(prefix, "windows", "temp", "inspect.txt")
    with open(instructions, "w", newline="\r\n") as f:
        f.write('"C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\UNINSTAL.EXE" /s\n')
        f.write(UNINSTALL_KEY.split("\\", 1)[1] + "\n")
        f.writelines(path + "\n" for path in paths)
    ctx.host.run(prefix, ctx.helpers["wait_and_inspect"], ["C:\\windows\\temp\\inspect.txt"])
    state = {}
    for line in (read(instructions + ".out") or b"").decode("latin-1").splitlines():
        word, _, rest = line.partition(" ")
        if word in ("exit", "key"):
            state[word] = rest
        else:
            state[rest] = word
    return state


@test
def shell_folder_fallback(ctx):
    """Without SHFOLDER.DLL the data folder hangs under the Windows directory."""
    setup = ctx.packages.installer("fallback")
    prefix = ctx.prefix("fallback")
    ctx.expect(ctx.host.run(prefix, setup, ["/S"], overrides="shfolder=") == 0, "exits with 0")
    places = Places(ctx.host, prefix, fallback=True)
    ctx.expect(os.path.exists(places.data) and os.path.exists(places.uninstaller),
               "the files are under All Users\\Application Data")
    ctx.expect(not os.path.exists(Places(ctx.host, prefix).quillot), "nothing under ProgramData")
    lines = places.log_lines() or []
    ctx.expect(len(lines) == 3 and lines[1].lower().endswith(
        "\\windows\\all users\\application data\\quillot llc\\vistamere\\aurora\\aurora.dat"),
        "the log names the fallback folder: %r" % lines)


@test
def data_folder_made_before_the_install(ctx):
    """The installing account made the data folder first (under Wine every
    file shows that owner) and left in it: UNINSTAL.EXE and a name outside
    the ANSI code page as second names (hard links) of a file elsewhere,
    and the data file held open for writing. The folder is used: the
    second names are removed before anything is written, so the file
    elsewhere is untouched, and each installed file is a new file, so the
    handle opened earlier writes into none of them."""
    setup = ctx.packages.installer("precreated")
    prefix = ctx.prefix("precreated")
    places = Places(ctx.host, prefix)
    os.makedirs(places.folder)
    victim = ctx.host.windows_path(prefix, "victim.txt")
    with open(victim, "wb") as f:
        f.write(b"a file the installer must not write")
    os.link(victim, places.uninstaller)
    wide_name = os.path.join(places.folder, "\u65e5\u672c \u2713.txt")
    os.link(victim, wide_name)
    with open(places.data, "wb") as f:
        f.write(b"an older data file")
    held = open(places.data, "r+b")
    try:
        ctx.expect(ctx.host.run(prefix, setup, ["/S"]) == 0, "exits with 0")
        held.write(b"written through a handle opened before the install")
        held.flush()
    finally:
        held.close()
    ctx.expect(read(victim) == b"a file the installer must not write", "the file behind the hard links is untouched")
    ctx.expect(os.path.exists(places.uninstaller) and sha(places.uninstaller) == sha(ctx.packages.uninstaller)
               and os.stat(places.uninstaller).st_nlink == 1, "UNINSTAL.EXE is the uninstaller, a file of its own")
    ctx.expect(not os.path.exists(wide_name), "the second name outside the ANSI code page is removed")
    ctx.expect(read(places.data) == read(ctx.packages.data),
               "the installed data file is a new file, not the one a handle was held on")
    ctx.expect(not [name for name in os.listdir(os.path.dirname(places.folder)) if "untrusted" in name],
               "a folder of the installing account is not moved aside")


@test
def data_folder_of_another_owner_is_moved_aside(ctx):
    """Another account made a level of the data folder chain first (a
    folder of another Unix user, which Wine shows as owned by someone
    else): that level is never used. It is moved aside whole, under a new
    name beside it and with all it holds, and the installation goes on in
    a level of its own."""
    setup = ctx.packages.installer("otherowner")
    nobody = 65534
    for level in ("data folder", "Quillot LLC"):
        prefix = ctx.prefix("otherowner")
        places = Places(ctx.host, prefix)
        os.makedirs(places.folder)
        with open(places.uninstaller, "wb") as f:
            f.write(b"an uninstaller of the user's")
        taken = places.folder if level == "data folder" else places.quillot
        # The first counted name is taken already: the next one is used.
        os.makedirs(taken + ".untrusted-1")
        for folder, _, files in os.walk(taken):
            for name in [folder] + [os.path.join(folder, n) for n in files]:
                os.chown(name, nobody, -1)
        ctx.expect(ctx.host.run(prefix, setup, ["/S"]) == 0, "exits with 0 (%s)" % level)
        aside = taken + ".untrusted-2"
        mine = os.path.join(aside, os.path.relpath(places.uninstaller, taken))
        ctx.expect(read(mine) == b"an uninstaller of the user's" and os.stat(aside).st_uid == nobody,
                   "the user's %s is moved aside whole to %s" % (level, os.path.basename(aside)))
        ctx.expect(os.listdir(taken + ".untrusted-1") == [], "the name taken before is left alone (%s)" % level)
        ctx.expect(os.stat(taken).st_uid == os.getuid() and sha(places.uninstaller) == sha(ctx.packages.uninstaller)
                   and read(places.data) == read(ctx.packages.data),
                   "the files are installed in a new %s" % level)
        ctx.expect(len(places.log_lines() or []) == 3, "the new log lists the three files (%s)" % level)


def named_uninstaller(ctx, prefix):
    """The file the uninstall entry's UninstallString names, as a path of
    this machine; None when the entry names none."""
    value = (ctx.host.registry(prefix, UNINSTALL_KEY) or {}).get("UninstallString")
    if not value or not value.startswith('str(2):"C:\\\\'):
        return None
    parts = value[len('str(2):"C:\\\\'):-1].split("\\\\")
    return ctx.host.windows_path(prefix, *parts)


@test
def uninstall_entry_names_only_the_installers_uninstaller(ctx):
    """The uninstall entry, which an administrator's uninstall runs, is
    written only once UNINSTAL.EXE is written whole. A data folder of the
    installing account (as an administrator's tool makes one, with
    permissions inherited from above) in which a user's program holds the
    found UNINSTAL.EXE open without sharing deletion is not used: that file
    could not be replaced. Wine renames the folder aside; where the system
    refuses to rename a folder with a file open in it, the install is
    refused instead (status 4), having written nothing. And when the
    uninstaller cannot be written (a folder of its name is in its way), the
    entry an earlier installation left is removed."""
    host = ctx.host
    setup = ctx.packages.installer("heldopen")
    ours = read(ctx.packages.uninstaller)
    prefix = ctx.prefix("heldopen")
    places = Places(host, prefix)
    os.makedirs(places.folder)
    with open(places.uninstaller, "wb") as f:
        f.write(b"an uninstaller of the user's")
    holder = host.popen(prefix, [ctx.helpers["hold_open"], str(HANG),
                                 "C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\UNINSTAL.EXE"],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    said = holder.stdout.readline().decode(errors="replace").strip()
    code = None
    if ctx.expect(said == "held", "the helper holds UNINSTAL.EXE open: %r" % said):
        code = host.run(prefix, setup, ["/S"], settle=False)
    holder.stdin.close()
    holder.wait(HANG)
    host.settle(prefix)
    ctx.expect(code == 0, "exits with 0, the folder moved aside (%r)" % code)
    aside = places.folder + ".untrusted-1"
    ctx.expect(read(os.path.join(aside, "UNINSTAL.EXE")) == b"an uninstaller of the user's",
               "the folder with the held file is moved aside whole")
    ctx.expect(read(places.uninstaller) == ours and len(places.log_lines() or []) == 3,
               "the files are installed in a new data folder")
    named = named_uninstaller(ctx, prefix)
    ctx.expect(named is not None and read(named) == ours,
               "the entry names the installer's own uninstaller: %r" % named)

    # Reinstalled over that installation with a folder where UNINSTAL.EXE
    # belongs: the file fails, and no entry names its path.
    os.remove(places.uninstaller)
    os.mkdir(places.uninstaller)
    code = host.run(prefix, setup, ["/S"])
    ctx.expect(code == 1, "a failed uninstaller exits with 1, not %r (%r)"
               % (code, sorted(os.listdir(os.path.dirname(places.folder)))))
    ctx.expect(os.path.isdir(places.uninstaller) and read(places.data) == read(ctx.packages.data),
               "the other files are installed beside the folder in the way")
    values = host.registry(prefix, UNINSTALL_KEY)
    ctx.expect(values is None, "the earlier uninstall entry is removed: %r" % values)


@test
def missing_media_report(ctx):
    """A type the machine cannot play is reported, even in silent mode, and
    the screen saver is then not activated."""
    junk = ctx.packages.file("clip.xyz", seeded_bytes(9, 4000))
    setup = ctx.packages.installer("media", media=[ctx.packages.wav, junk, junk])
    prefix = ctx.prefix("media")
    run = ctx.host.start(prefix, setup, ["/S"])
    answer(ctx, run, "Missing support codecs", ["Escape"], shot="missing-media")
    ctx.expect(run.finish() == 0, "exits with 0 after Cancel")
    places = Places(ctx.host, prefix)
    ctx.expect(os.path.exists(places.media("JUK_0019.XYZ")), "the unplayable file is installed all the same")
    ini = (read(os.path.join(places.windows, "system.ini")) or b"").decode("latin-1")
    ctx.expect("aurora" not in ini.lower(), "the screen saver is not activated")


# --- Parts 1.2 to 1.4: the interactive sequence -----------------------------

@test
def interactive_installation(ctx):
    """Confirmation, licence, installing, completion, ordering information,
    and the new screen saver started."""
    # Text with a stretch of random bytes: still stored compressed, and
    # slow enough to decode that the Installing dialog stays up a while.
    big = ctx.packages.file("big.txt", seeded_text(7, 4000000) + seeded_bytes(8, 2000000))
    setup = ctx.packages.installer("interactive", data=big, licence=ctx.packages.licence,
                                   media=[ctx.packages.wav])
    prefix = ctx.prefix("interactive")
    host = ctx.host
    run = host.start(prefix, setup)
    finder = watch_installing_dialog(ctx, prefix, "find")
    answer(ctx, run, CAPTION, ["Return"], shot="confirmation")
    answer(ctx, run, "License Agreement", ["Return"], shot="dialog-106-licence")
    said = finder.stdout.readline().decode(errors="replace")
    if ctx.expect(said.startswith("ok-button-visible="), "the Installing dialog is shown: %r" % said):
        host.screenshot("dialog-103-installing")
        ctx.expect("ok-button-visible=0" in said, "its OK button is never seen: %r" % said)
    # The Installing dialog bears the same caption as the box that follows
    # it: only once it has closed is a window of that caption the box.
    installing_dialog_closed(ctx, finder)
    answer(ctx, run, CAPTION, ["Return"], shot="installation-complete")
    answer(ctx, run, "Vistamere Ordering Info", ["Return"], shot="dialog-104-ordering-info")
    saver = host.wait_for("Aurora", run=None)
    ctx.expect(saver is not None, "the new screen saver is started")
    if saver is not None:
        host.screenshot("screen-saver-started")
        host.press_until_gone(saver, "Aurora", "space")
    ctx.expect(run.finish() == 0, "the installer exits with 0")
    ctx.expect(sha(Places(host, prefix).data) == sha(big), "the data file is installed whole")


@test
def licence_declined(ctx):
    setup = ctx.packages.installer("licence", licence=ctx.packages.licence)
    for mode in ([], ["/S"]):
        prefix = ctx.prefix("licence")
        run = ctx.host.start(prefix, setup, mode)
        if not mode:
            answer(ctx, run, CAPTION, ["Return"])
        answer(ctx, run, "License Agreement", ["Escape"])
        ctx.expect(run.finish() == 0, "declining exits with 0 (%r)" % mode)
        ctx.expect(Places(ctx.host, prefix).nothing_installed(), "declining writes nothing (%r)" % mode)


@test
def existing_screen_saver(ctx):
    """A screen saver of the same name asks before it is replaced; No
    leaves every file as it was."""
    setup = ctx.packages.installer("existing")
    prefix = ctx.prefix("existing")
    places = Places(ctx.host, prefix)
    with open(places.saver, "wb") as f:
        f.write(b"an older screen saver")
    before = snapshot(prefix)
    run = ctx.host.start(prefix, setup)
    answer(ctx, run, "Replace Screen Saver?", ["n"], shot="replace-prompt")
    ctx.expect(run.finish() == 0, "No exits with 0")
    ctx.expect(snapshot(prefix) == before, "No leaves every file as it was")
    run = ctx.host.start(prefix, setup)
    answer(ctx, run, "Replace Screen Saver?", ["y"])
    answer(ctx, run, CAPTION, ["Escape"])
    ctx.expect(run.finish() == 0, "Yes then Cancel exits with 0")


@test
def disk_full(ctx):
    """A package larger than the free space warns in both modes; Cancel
    writes nothing, OK goes on and reports the files that did not fit."""
    host = ctx.host
    large = ctx.packages.file("large.bin", seeded_bytes(11, 3 * 1024 * 1024))
    setup = ctx.packages.installer("diskfull", media=[large])
    for answer_key, mode in (("Escape", []), ("Return", ["/S"])):
        prefix = ctx.prefix("diskfull")
        drive = os.path.join(prefix, "drive_c")
        used = int(subprocess.run(["du", "-sk", drive], stdout=subprocess.PIPE).stdout.split()[0])
        shutil.move(drive, drive + ".full")
        os.mkdir(drive)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % (used + 1024), "small", drive],
                                 stderr=subprocess.DEVNULL).returncode == 0
        if not mounted:
            print("note: disk_full needs to mount a small file system (run as root); not run")
            return
        try:
            subprocess.run(["cp", "-a", drive + ".full/.", drive], check=True)
            run = host.start(prefix, setup, mode)
            answer(ctx, run, "Disk Full", [answer_key], shot="disk-full")
            if answer_key == "Return":
                # The cut-off media file cannot be played either.
                answer(ctx, run, "Missing support codecs", ["Escape"])
            code = run.finish()
            places = Places(host, prefix)
            if answer_key == "Escape":
                ctx.expect(code == 0 and places.nothing_installed(), "Cancel exits with 0 and writes nothing")
            else:
                ctx.expect(code == 1, "OK goes on and exits with 1 when files do not fit (%d)" % code)
                ctx.expect(os.path.exists(places.uninstaller), "the files that fit are installed")
        finally:
            subprocess.run(["wineserver", "-k"], env=host.env(prefix), stderr=subprocess.DEVNULL)
            subprocess.run(["umount", drive])


# --- Part 4.2: abort and failures --------------------------------------------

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


def cancel_during_install(ctx, prefix, setup, shot=None):
    """Confirms, then clicks Cancel in the "Installing" dialog while the
    large data file is written, and answers Yes to the question; the
    installer's exit code."""
    run = ctx.host.start(prefix, setup)
    data = "Z:" + Places(ctx.host, prefix).data.replace("/", "\\")
    clicker = watch_installing_dialog(ctx, prefix, "cancel", data)
    answer(ctx, run, CAPTION, ["Return"])
    installing_dialog_seen(ctx, clicker)
    answer(ctx, run, "Abort Installation?", ["Return"], shot=shot)
    return run.finish()


@test
def abort_during_a_large_record(ctx):
    """Cancel, Yes: the walk goes on with at most the first piece of each
    file, the uninstaller is written whole and started with /s, every path
    is logged, and no further box follows."""
    host = ctx.host
    big = ctx.packages.file("huge.txt", seeded_text(13, 12000000))
    recorder = ctx.helpers["record_arguments"]
    media = ctx.packages.file("tail.bin", seeded_bytes(14, 100000))
    setup = ctx.packages.installer("abort", data=big, uninstaller=recorder, media=[media])
    prefix = ctx.prefix("abort")
    code = cancel_during_install(ctx, prefix, setup, shot="abort-question")
    ctx.expect(code == 0, "an abort exits with 0 (%d)" % code)
    places = Places(host, prefix)
    ctx.expect(os.path.exists(places.data) and os.path.getsize(places.data) < os.path.getsize(big),
               "the large file is left partial")
    ctx.expect(read(places.uninstaller) == read(recorder), "the uninstaller is written whole")
    tail = places.media("JUK_0018.BIN")
    ctx.expect(os.path.exists(tail) and os.path.getsize(tail) <= 2048, "later files get at most their first piece")
    ctx.expect(len(places.log_lines() or []) == 4, "every path is logged: %r" % places.log_lines())
    ctx.expect(read(os.path.join(places.folder, "ARGS.TXT")) == b"/s", "the uninstaller is started with /s")

    # With the real uninstaller the partial installation is cleared away.
    setup = ctx.packages.installer("abort-real", data=big)
    prefix = ctx.prefix("abort-real")
    before = snapshot(prefix)
    cancel_during_install(ctx, prefix, setup)
    after = snapshot(prefix)
    changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
    ctx.expect(changed in ([], ["windows/system.ini"]), "the uninstaller clears the aborted install: %r" % changed)


@test
def unwritable_destination(ctx):
    """A folder where the data file belongs: that file fails, the others are
    installed, the user is told, and the exit status is 1."""
    setup = ctx.packages.installer("blocked")
    for mode in (["/S"], []):
        prefix = ctx.prefix("blocked")
        places = Places(ctx.host, prefix)
        os.makedirs(places.data)
        run = ctx.host.start(prefix, setup, mode)
        if not mode:
            answer(ctx, run, CAPTION, ["Return"])
            answer(ctx, run, CAPTION, ["Return"], shot="files-not-installed")
            answer(ctx, run, "Vistamere Ordering Info", ["Return"])
            answer(ctx, run=None, title="Aurora", keys=["space"])  # the screen saver itself was installed
        ctx.expect(run.finish() == 1, "exits with 1 (%r)" % mode)
        ctx.expect(os.path.exists(places.saver) and os.path.exists(places.uninstaller),
                   "the other files are installed (%r)" % mode)


# --- Part 4.3: registry access ------------------------------------------------

@test
def registry_access_denied(ctx):
    """Wine checks a key's security descriptor when a handle to it is
    opened, and keeps the descriptor in its running server: a helper makes
    the key and denies everyone the right to change it, and the installer
    then runs on the same server."""
    host = ctx.host
    setup = ctx.packages.installer("denied")
    prefix = ctx.prefix("denied")
    server = subprocess.Popen(["wineserver", "-p", "-f"], env=host.env(prefix))
    try:
        # A program started before the server listens would start a
        # server of its own.
        ctx.expect(wait_for_server(prefix, server), "the Wine server listens")
        helper = subprocess.run(["wine", ctx.helpers["deny_uninstall_key"], "Aurora"], env=host.env(prefix),
                                timeout=HANG)
        ctx.expect(helper.returncode == 0, "the helper denies access")
        run = host.start(prefix, setup)
        answer(ctx, run, CAPTION, ["Return"])
        answer(ctx, run, "Error!!!", ["Return"], shot="registry-denied")
        run.process.wait(HANG)
        ctx.expect(run.process.returncode == 0, "denial exits with 0")
        ctx.expect(Places(host, prefix).nothing_installed(), "denial writes nothing")
        subprocess.run(["wineserver", "-k"], env=host.env(prefix))
        server.wait(HANG)
        values = host.registry(prefix, UNINSTALL_KEY)
        ctx.expect(not values, "no uninstall values are written: %r" % values)
    finally:
        subprocess.run(["wineserver", "-k"], env=host.env(prefix))
        server.wait(HANG)


# --- Damaged packages ---------------------------------------------------------

@test
def damaged_packages_are_refused(ctx):
    host = ctx.host
    good = ctx.packages.installer("good", media=[ctx.packages.wav])
    listing = ctx.packages.listing(good)
    with open(good, "rb") as f:
        image = f.read()
    cases = crafted_installers(image, listing["manifest_offset"], listing["records"][0])
    cases.append(("the bare stub", read(ctx.packages.vminst)))
    # One prefix and one Wine session for them all: each is refused before
    # it writes anything, which is looked at after every one, so a case
    # that writes is named by the first failure.
    prefix = ctx.prefix("damaged")
    for what, content in cases:
        path = ctx.packages.file("damaged.exe", content)
        code = host.run(prefix, path, ["/S"], settle=False)
        if what in ("not a PE", "truncated headers"):
            ctx.expect(code != 0, "%s: does not run" % what)  # no loader runs such a file
        else:
            ctx.expect(code == 2, "%s: refused with status 2, not %r" % (what, code))
        ctx.expect(Places(host, prefix).nothing_installed(), "%s: nothing is written" % what)
    path = ctx.packages.file("damaged.exe", cases[-2][1])
    run = host.start(prefix, path)
    answer(ctx, run, "Damaged Installer", ["Return"], shot="damaged-installer")
    ctx.expect(run.finish() == 2, "interactive refusal exits with 2")


# --- Signed installers ---------------------------------------------------------

@test
def signed_installer_installs(ctx):
    """Signed through vmpack build --sign-command: the certificate table
    follows the last packaged file, and the installer neither minds it nor
    installs it; the programs it installs carry their own signatures."""
    packages = ctx.packages
    signed = packages.installer("signed", media=[packages.wav], signed=True)
    listing = packages.listing(signed)
    signature = listing.get("signature") or {}
    last = max(r["offset"] + r["stored"] for r in listing["records"])
    ctx.expect(signature.get("offset", 0) >= last and signature["offset"] + signature["size"] == os.path.getsize(signed),
               "the certificate table follows the packaged files and ends the file: %r" % signature)
    extracted = os.path.join(packages.folder, "signed-files")
    subprocess.run([packages.vmpack, "extract", "-q", "--force", signed, "-o", extracted], check=True)
    prefix = ctx.prefix("signed")
    ctx.expect(ctx.host.run(prefix, signed, ["/S"]) == 0, "the signed installer exits with 0")
    places = Places(ctx.host, prefix)
    for path, name in [(places.saver, "Aurora.scr"), (places.data, "Aurora.dat"), (places.uninstaller, "UNINSTAL.EXE"),
                       (places.media("JUK_0018.WAV"), "JUK_0018.WAV")]:
        ctx.expect(os.path.exists(path) and sha(path) == sha(os.path.join(extracted, name)),
                   "%s installed byte for byte" % path)
    ctx.expect(os.path.getsize(places.saver) > os.path.getsize(packages.saver), "the installed saver is signed")


# --- The sample screen saver --------------------------------------------------

@test
def sample_screen_saver(ctx):
    host = ctx.host
    setup = ctx.packages.installer("saver", data=os.path.join(os.path.dirname(ctx.packages.wav), "aurora.dat"))
    prefix = ctx.prefix("saver")
    host.run(prefix, setup, ["/S"])
    run = host.start(prefix, "C:\\windows\\Aurora.scr", ["/s"])
    window = host.wait_for("Aurora", run)
    ctx.expect(window is not None, "the screen saver shows its window")
    if window is not None:
        # The screenshot once it has drawn its hills along the bottom.
        wait_for_screen(ctx, [(5, 765, (8, 40, 20)), (1018, 765, (8, 40, 20))], timeout=120, tolerance=12)
        host.screenshot("sample-screen-saver")
        host.press_until_ended(window, run, "space")
    ctx.expect(run.finish() == 0, "a key press ends it with 0")


# --- The slideshow screen saver ------------------------------------------------

SLIDES_FOLDER = "C:\\ProgramData\\Quillot LLC\\Vistamere\\Slides"
SLIDES_SAVER = "C:\\windows\\Slides.scr"
SLIDES_KEY = r"HKCU\Software\Quillot LLC\Vistamere\Slides"
RED, LIME, BLUE, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
MAGENTA, CYAN, BLACK, WHITE = (255, 0, 255), (0, 255, 255), (0, 0, 0), (255, 255, 255)


class Screen:
    """The whole virtual screen, read back pixel by pixel."""

    def __init__(self, host):
        shot = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=host.display.env(),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.pixels = shot.stdout
        self.width = 1024

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3]) if i + 3 <= len(self.pixels) else None

    def shows(self, samples, tolerance=40):
        """True when every (x, y, colour) sample is within the tolerance."""
        for x, y, colour in samples:
            seen = self.at(x, y)
            if seen is None or any(abs(a - b) > tolerance for a, b in zip(seen, colour)):
                return False
        return True

    def light_rows(self, threshold=150):
        """The rows that hold a light pixel (text on black)."""
        rows = set()
        for i in range(0, len(self.pixels) - 2, 3):
            if min(self.pixels[i:i + 3]) > threshold:
                rows.add(i // 3 // self.width)
        return rows


# The wide picture (2:1) on a 1024 x 768 screen: 1024 x 512 from row 128,
# four blocks; black bands above and below.
WIDE_ON_SCREEN = [(256, 256, RED), (768, 256, LIME), (256, 512, BLUE), (768, 512, YELLOW),
                  (512, 40, BLACK), (512, 720, BLACK)]
# The tall picture (1:2): 384 x 768 from column 320; black bands left and right.
TALL_ON_SCREEN = [(512, 192, MAGENTA), (512, 576, CYAN), (100, 384, BLACK), (920, 384, BLACK)]


def slideshow_pictures(ctx):
    wide = ctx.packages.picture("wide.png", 400, 200, [("red", 0, 0, 200, 100), ("lime", 200, 0, 400, 100),
                                                       ("blue", 0, 100, 200, 200), ("yellow", 200, 100, 400, 200)])
    tall = ctx.packages.picture("tall.bmp", 200, 400, [("magenta", 0, 0, 200, 200), ("cyan", 0, 200, 200, 400)])
    return wide, tall


def install_slideshow(ctx, name, pictures, seconds=3, fade=False):
    setup = ctx.packages.slideshow(name, pictures, [ctx.packages.wav], seconds=seconds, fade=fade)
    prefix = ctx.prefix(name)
    run = ctx.host.start(prefix, setup, ["/S"])
    shown = watch_for_windows(ctx.host, run, ctx.host.shown_windows())
    ctx.expect(run.finish() == 0, "the slideshow installer exits with 0")
    ctx.expect(not shown, "no window (no missing-codec report for pictures): %r" % sorted(shown))
    return prefix


def start_show(ctx, prefix, args=("/s",)):
    run = ctx.host.start(prefix, SLIDES_SAVER, list(args))
    window = ctx.host.wait_for("Slides", run)
    ctx.expect(window is not None, "the slideshow shows its window (%r)" % (args,))
    return run, window


def end_show(ctx, run, window, what):
    if window is not None:
        ctx.host.press_until_ended(window, run, "space")
    ctx.expect(run.finish() == 0, "%s: a key ends the saver with 0" % what)


class Change:
    """When the screen came to show something, bracketed by looks at it:
    after the start of the last look that did not show it (or a time
    given as known to be before it), by the end of the first that did;
    still shown at the start of that look."""

    def __init__(self, after, shown, by):
        self.after = after
        self.shown = shown
        self.by = by


def wait_for_screen(ctx, samples, timeout=WINDOW_HANG, since=None, tolerance=40):
    """Watches the screen until it shows the samples: a Change, or None
    (for a hang) when the time runs out. since is a time known to be
    before the change; without it, the change counts from the first look."""
    after = since
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        look = time.monotonic()
        if Screen(ctx.host).shows(samples, tolerance):
            return Change(look if after is None else after, look, time.monotonic())
        after = look
        time.sleep(0.25)
    return None


def lasted_at_least(first, second, seconds):
    """Whether the first picture may have been shown for the seconds before
    the second replaced it: the longest time the looks allow. On a slow
    machine the looks are slower and the bracket wider, but a picture
    replaced too early on a quick one is seen."""
    return first is not None and second is not None and second.by - first.after >= seconds - 0.25


@test
def slideshow_shows_pictures_in_turn(ctx):
    """/s: the wide test picture fills the screen's width, centred between
    black bands; after the set time the tall one follows, centred between
    black bands left and right; then the first again."""
    host = ctx.host
    wide, tall = slideshow_pictures(ctx)
    prefix = install_slideshow(ctx, "slides", [wide, tall], seconds=6)
    folder = host.windows_path(prefix, "ProgramData", "Quillot LLC", "Vistamere", "Slides")
    ctx.expect(sorted(os.listdir(folder)) == ["FILE0001.PNG", "FILE0002.BMP", "INSTALL.LOG", "JUK_0003.WAV",
                                               "Slides.dat", "UNINSTAL.EXE"], "installed: %r" % os.listdir(folder))
    ini = (read(os.path.join(host.windows_path(prefix, "windows"), "system.ini")) or b"").decode("latin-1")
    ctx.expect("slides.scr" in ini.lower(), "the slideshow is made the active screen saver")
    started = time.monotonic()
    run, window = start_show(ctx, prefix)
    if window is not None:
        # Each picture's time is bracketed by looks at the screen, from the
        # last look before it came to the first look that saw the next one
        # (screenshots are slow on an emulated machine, so they are taken
        # after the looks). The package's 6 seconds are more than the
        # default 5, so a saver that dropped them is seen too; a hang is
        # caught by the time a picture may take to come at all.
        wide = wait_for_screen(ctx, WIDE_ON_SCREEN, since=started)
        ctx.expect(wide is not None, "the wide picture is scaled and centred")
        host.screenshot("slideshow-wide")
        tall = wait_for_screen(ctx, TALL_ON_SCREEN, since=wide and wide.shown)
        # The first picture's clock starts when it is first painted, after
        # the sound was opened (seconds on an emulated machine), so it gets
        # its whole time too.
        ctx.expect(lasted_at_least(wide, tall, 6), "the tall picture follows after 6 seconds")
        host.screenshot("slideshow-tall")
        again = wait_for_screen(ctx, WIDE_ON_SCREEN, since=tall and tall.shown)
        ctx.expect(lasted_at_least(tall, again, 6), "then the wide one again, after 6 seconds")
    end_show(ctx, run, window, "/s")

    # The user's settings win over the package's: 9 seconds, with a fade.
    for value, data in (("Seconds", "9"), ("Fade", "1")):
        host.run(prefix, "reg", ["add", SLIDES_KEY, "/v", value, "/t", "REG_DWORD", "/d", data, "/f"], desktop=False)
    started = time.monotonic()
    run, window = start_show(ctx, prefix)
    if window is not None:
        wide = wait_for_screen(ctx, WIDE_ON_SCREEN, since=started)
        ctx.expect(wide is not None, "the wide picture, with the user's settings")
        tall = wait_for_screen(ctx, TALL_ON_SCREEN, since=wide and wide.shown)
        ctx.expect(lasted_at_least(wide, tall, 9), "the tall picture fades in after the user's 9 seconds")
    end_show(ctx, run, window, "/s with the user's settings")


@test
def slideshow_shows_photos_upright(ctx):
    """Photos stored as a camera turned them, with Exif orientations 3, 6
    and 8, and one of 6 whose Exif follows a 64 KiB colour profile: each
    shows upright, as wide as the screen between black bands (stored on its
    side, a picture of orientation 6 or 8 is tall), decoded at the screen's
    size. The bottom-right block tells them apart."""
    host = ctx.host
    # (orientation, bottom-right block, a 64 KiB colour profile before the Exif)
    shown = [(3, "yellow", YELLOW, False), (6, "magenta", MAGENTA, False), (8, "cyan", CYAN, False),
             (6, "white", WHITE, True)]
    # Larger than the screen, so each is also decoded scaled to it.
    photos = [ctx.packages.photo("o%d%s.jpg" % (o, "-profiled" if profiled else ""), o, 2000, 1000,
                                 [("red", 0, 0, 1000, 500), ("lime", 1000, 0, 2000, 500),
                                  ("blue", 0, 500, 1000, 1000), (name, 1000, 500, 2000, 1000)], profiled)
              for o, name, _, profiled in shown]
    prefix = install_slideshow(ctx, "photos", photos, seconds=2)
    run, window = start_show(ctx, prefix)
    if window is not None:
        for o, name, corner, profiled in shown:
            upright = WIDE_ON_SCREEN[:3] + [(768, 512, corner)] + WIDE_ON_SCREEN[4:]
            seen = wait_for_screen(ctx, upright) is not None
            what = "%d%s" % (o, "-profiled" if profiled else "")
            host.screenshot("slideshow-orientation-%s" % what)
            ctx.expect(seen, "the photo of orientation %s shows upright" % what)
    end_show(ctx, run, window, "photos")


@test
def slideshow_preview_and_settings(ctx):
    """/p draws a live thumbnail into a window the test made and ends with
    it; /c shows the settings dialog, whose OK keeps the user's settings
    under HKCU; the uninstaller removes them."""
    host = ctx.host
    wide, _ = slideshow_pictures(ctx)
    prefix = install_slideshow(ctx, "preview", [wide])
    helper = host.popen(prefix, [ctx.helpers["preview_parent"], SLIDES_SAVER, str(WINDOW_HANG)],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    # The parent is 320 x 240 at (100, 100): the picture 320 x 160 from row
    # 140. Wine 8 shows nothing that a process draws into another one's
    # window (the sample saver's preview, or a plain fill through GetDC,
    # stay unseen too), so the pixels are only looked at for a while, not
    # required; then the helper, which waits for the saver's child window
    # and for this line, says what it holds and closes its window.
    inside = [(180, 180, RED), (340, 180, LIME), (180, 260, BLUE), (340, 260, YELLOW), (260, 115, BLACK),
              (260, 325, BLACK)]
    drawn = wait_for_screen(ctx, inside, timeout=10) is not None
    print("note: the preview's pixels are %s on the screen" % ("seen" if drawn else "not seen"))
    host.screenshot("slideshow-preview")
    said = helper.communicate(b"\n", timeout=HANG)[0].decode(errors="replace").strip()
    ctx.expect(said == "child VistamereSlideshow 320x240 visible",
               "the preview is a visible child window filling its parent: %r" % said)
    ctx.expect(helper.returncode == 0, "the preview ends by itself when its parent window goes (%r)" % helper.returncode)
    host.settle(prefix)

    run = host.start(prefix, SLIDES_SAVER, ["/c"])
    dialog = host.wait_for("Slides Settings", run)
    if ctx.expect(dialog is not None, "/c shows the settings dialog"):
        host.screenshot("slideshow-settings")
        host.press_until_gone(dialog, "Slides Settings", "7", "alt+r", "Return")
    ctx.expect(run.finish() == 0, "OK ends the dialog with 0")
    values = host.registry(prefix, SLIDES_KEY) or {}
    # The settings not touched keep the package's: black (1), each (0), no
    # caption (0), no motion (0).
    ctx.expect(values == {"Seconds": "dword:00000007", "Fade": "dword:00000000", "Sound": "dword:00000001",
                          "Random": "dword:00000001", "Portrait": "dword:00000001", "Screens": "dword:00000000",
                          "Caption": "dword:00000000", "Motion": "dword:00000000"},
               "the settings are kept under HKCU: %r" % values)
    run = host.start(prefix, SLIDES_SAVER, ["/c"])
    dialog = host.wait_for("Slides Settings", run)
    if dialog is not None:
        host.press_until_gone(dialog, "Slides Settings", "Escape")
    ctx.expect(run.finish() == 0 and host.registry(prefix, SLIDES_KEY) == values,
               "Cancel changes nothing")
    host.run(prefix, SLIDES_FOLDER + "\\UNINSTAL.EXE", ["/s"])
    ctx.expect(host.registry(prefix, SLIDES_KEY) is None, "the uninstaller removes the settings key")
    ctx.expect(host.registry(prefix, r"HKCU\Software\Quillot LLC") is None, "and the emptied keys above it")


# A tall photo (1:2, red over blue) with fill on a 1024 x 768 screen: the
# photo 384 x 768 from column 320, and beside it its own middle, blurred
# and darkened to 110/256: dark red above, dark blue below (black bands
# would be (0, 0, 0) there).
DARK_RED, DARK_BLUE, DARK_LIME = (110, 0, 0), (0, 0, 110), (0, 110, 0)
TALL_FILLED = [(512, 192, RED), (512, 576, BLUE), (100, 100, DARK_RED), (920, 100, DARK_RED),
               (100, 668, DARK_BLUE), (920, 668, DARK_BLUE)]
# The wide picture (2:1) with fill: dark red and dark lime above it.
WIDE_FILLED = WIDE_ON_SCREEN[:4] + [(100, 40, DARK_RED), (924, 40, DARK_LIME)]
# Where a caption's letters fall: the bottom-right corner, a letter's
# height (768 / 28) in from the edges.
CAPTION_CORNER = (700, 700, 1000, 745)


def light_pixels(screen, box, threshold=200):
    """How many pixels in box (x0, y0, x1, y1) are light in every channel:
    a caption's letters, on a fill that is dark."""
    x0, y0, x1, y1 = box
    count = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            seen = screen.at(x, y)
            if seen is not None and min(seen) > threshold:
                count += 1
    return count


@test
def slideshow_fill_and_caption(ctx):
    """portrait=fill, caption=date: a tall photo with an Exif date shows
    over a blurred, darkened copy of itself (not black bands) with its
    date in the bottom-right corner; a wide picture without a date shows
    over its own fill with no caption. Then the installed data file is
    replaced by one in the form written before these settings existed,
    and the saver shows it with their defaults: fill, no caption."""
    host = ctx.host
    wide, _ = slideshow_pictures(ctx)
    photo = ctx.packages.dated_photo("harbour.jpg", 300, 600, [("red", 0, 0, 300, 300), ("blue", 0, 300, 300, 600)],
                                     "2019:07:14 18:05:09")
    setup = ctx.packages.slideshow("filled", [photo, wide], seconds=4, portrait="fill", caption="date")
    prefix = ctx.prefix("filled")
    run = host.start(prefix, setup, ["/S"])
    ctx.expect(run.finish() == 0, "the slideshow installer exits with 0")
    run, window = start_show(ctx, prefix)
    if window is not None:
        tall = wait_for_screen(ctx, TALL_FILLED)
        ctx.expect(tall is not None, "the tall photo shows over its blurred, darkened copy")
        screen = Screen(host)
        host.screenshot("slideshow-fill-caption")
        ctx.expect(light_pixels(screen, CAPTION_CORNER) > 40, "its Exif date is written in the bottom-right corner")
        filled = wait_for_screen(ctx, WIDE_FILLED, since=tall and tall.shown)
        ctx.expect(filled is not None, "the wide picture shows over its own fill")
        screen = Screen(host)
        host.screenshot("slideshow-fill-no-date")
        ctx.expect(light_pixels(screen, CAPTION_CORNER) == 0, "a picture without a date has no caption")
    end_show(ctx, run, window, "fill and caption")

    folder = host.windows_path(prefix, "ProgramData", "Quillot LLC", "Vistamere", "Slides")
    with open(os.path.join(folder, "Slides.dat"), "wb") as f:
        f.write(b"[slideshow]\r\nseconds=4\r\nfade=no\r\nsound=no\r\nrandom=no\r\n[pictures]\r\nFILE0001.JPG\r\n"
                b"[sounds]\r\n")
    run, window = start_show(ctx, prefix)
    if window is not None:
        seen = wait_for_screen(ctx, TALL_FILLED) is not None
        screen = Screen(host)
        host.screenshot("slideshow-old-data-file")
        ctx.expect(seen, "a data file of the older form shows with fill, the default")
        ctx.expect(light_pixels(screen, CAPTION_CORNER) == 0, "and no caption, the default")
    end_show(ctx, run, window, "the older data file")


def huge_png(width, height):
    """A black greyscale PNG of that size: a few kilobytes that decode to
    more pixels than the saver shows."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = zlib.compress(bytes(height * (width + 1)), 9)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", rows) + chunk(b"IEND", b""))


@test
def slideshow_fallbacks(ctx):
    """A missing or damaged data file, an empty playlist, a missing or
    damaged picture: a black screen with one line of text across the
    middle, and the saver still ends on a key with 0."""
    host = ctx.host
    wide, _ = slideshow_pictures(ctx)
    prefix = install_slideshow(ctx, "fallback", [wide])
    folder = host.windows_path(prefix, "ProgramData", "Quillot LLC", "Vistamere", "Slides")
    data = os.path.join(folder, "Slides.dat")
    picture = os.path.join(folder, "FILE0001.PNG")
    good = {path: read(path) for path in (data, picture)}

    def write(path, content):
        with open(path, "wb") as f:
            f.write(content)

    cases = [("missing data file", lambda: os.remove(data)),
             ("damaged data file", lambda: write(data, b"[slideshow]\r\nseconds=soon\r\n")),
             ("another saver's data file", lambda: write(data, b"stars=120\r\n")),
             ("empty playlist", lambda: write(data, b"[slideshow]\r\n[pictures]\r\n[sounds]\r\nJUK_0002.WAV\r\n")),
             ("missing picture", lambda: os.remove(picture)),
             ("damaged picture", lambda: write(picture, seeded_bytes(21, 3000))),
             ("picture too large", lambda: write(picture, huge_png(17000, 4000)))]
    for what, damage in cases:
        for path, content in good.items():
            write(path, content)
        damage()
        run, window = start_show(ctx, prefix)
        if window is not None:
            rows = wait_for_line(ctx)
            ctx.expect(rows and min(rows) >= 340 and max(rows) <= 430,
                       "%s: one line of text across the middle of a black screen (rows %r..%r)" %
                       (what, min(rows) if rows else None, max(rows) if rows else None))
            host.screenshot("slideshow-fallback-" + what.replace(" ", "-").replace("'", ""))
        end_show(ctx, run, window, what)


def rgba_png(width, height, pixel):
    """A PNG of 8-bit RGBA pixels: pixel(x, y) gives (red, green, blue, alpha)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def transparent_magenta(x, y):
    """400 x 200: the left half opaque lime; on the right, bright magenta
    held by pixels that are wholly transparent (top) or half (bottom)."""
    if x < 200:
        return (0, 255, 0, 255)
    return (255, 0, 255, 0 if y < 100 else 128)


# transparent_magenta on the screen: 1024 x 512 from row 128.
TRANSPARENT_ON_SCREEN = [(256, 256, LIME), (256, 512, LIME), (768, 256, BLACK), (768, 512, (128, 0, 128)),
                         (512, 40, BLACK), (512, 720, BLACK)]


@test
def slideshow_shows_transparency_on_black_and_tiff(ctx):
    """A PNG whose transparent pixels hold bright magenta shows black where
    they are wholly transparent and magenta at half strength over black
    where they are half, never the bright magenta; a TIFF (as an image
    editor saves it, LZW) is packed and shown like the other pictures."""
    host = ctx.host
    png = ctx.packages.file("transparent.png", rgba_png(400, 200, transparent_magenta))
    tiff = os.path.join(ctx.packages.folder, "wide.tiff")
    subprocess.run(["convert", "-size", "400x200", "xc:black", "-fill", "red", "-draw", "rectangle 0,0 199,99",
                    "-fill", "lime", "-draw", "rectangle 200,0 399,99", "-fill", "blue",
                    "-draw", "rectangle 0,100 199,199", "-fill", "yellow", "-draw", "rectangle 200,100 399,199",
                    "-type", "TrueColor", "-depth", "8", "-compress", "lzw", tiff], check=True)
    prefix = install_slideshow(ctx, "seethrough", [png, tiff], seconds=4)
    folder = host.windows_path(prefix, "ProgramData", "Quillot LLC", "Vistamere", "Slides")
    ctx.expect("FILE0002.TIF" in os.listdir(folder), "the TIFF installs as FILE0002.TIF: %r" % os.listdir(folder))
    run, window = start_show(ctx, prefix)
    if window is not None:
        # The look that shows the PNG is the one searched for magenta.
        deadline = time.monotonic() + WINDOW_HANG
        screen = Screen(host)
        while not screen.shows(TRANSPARENT_ON_SCREEN) and time.monotonic() < deadline:
            time.sleep(0.25)
            screen = Screen(host)
        host.screenshot("slideshow-transparent-png")
        ctx.expect(screen.shows(TRANSPARENT_ON_SCREEN),
                   "the transparent PNG shows on black, its half-transparent part at half strength")
        bright = sum(1 for i in range(0, len(screen.pixels) - 2, 3)
                     if screen.pixels[i] > 200 and screen.pixels[i + 1] < 60 and screen.pixels[i + 2] > 200)
        ctx.expect(bright == 0, "no bright magenta shows (%d pixels)" % bright)
        shown = wait_for_screen(ctx, WIDE_ON_SCREEN) is not None
        host.screenshot("slideshow-tiff")
        ctx.expect(shown, "the TIFF shows, scaled and centred")
    end_show(ctx, run, window, "transparency and TIFF")


def wait_for_line(ctx, timeout=WINDOW_HANG):
    """The light rows of the screen once they are one line's across the
    middle (the saver's message on black), or the last rows seen when the
    time runs out."""
    deadline = time.monotonic() + timeout
    while True:
        rows = Screen(ctx.host).light_rows()
        if (rows and min(rows) >= 340 and max(rows) <= 430) or time.monotonic() > deadline:
            return rows
        time.sleep(0.25)


PLANTED_DLLS = ("winmm.dll", "shfolder.dll", "msimg32.dll")


@test
def planted_dlls_never_run(ctx):
    """A Downloads folder also holds a winmm.dll, shfolder.dll and
    msimg32.dll that a web page could have left there, each leaving a mark
    if it is ever loaded. With Wine told to take native DLLs first (as
    Windows searches for any DLL that is not a KnownDLL), the installer run
    from there installs silently, and the slideshow saver run from there
    shows its pictures with a fade and its sound, and none of them is
    loaded."""
    host = ctx.host
    wide, tall = slideshow_pictures(ctx)
    setup = ctx.packages.slideshow("planted", [wide, tall], [ctx.packages.wav], seconds=2, fade=True)
    prefix = ctx.prefix("planted")
    downloads = host.windows_path(prefix, "Downloads")
    os.makedirs(downloads)
    for dll in PLANTED_DLLS:
        shutil.copy(os.path.join(ctx.helpers["planted"], dll), downloads)
    shutil.copy(setup, os.path.join(downloads, "SlidesSetup.exe"))
    overrides = "winmm,shfolder,msimg32=n,b"

    def marks():
        return sorted(name for name in os.listdir(downloads) if name.endswith(".ran"))

    run = host.start(prefix, "C:\\Downloads\\SlidesSetup.exe", ["/S"], overrides=overrides)
    box = host.wait_for("Missing support codecs", run)
    if box is not None:
        host.press_until_gone(box, "Missing support codecs", "Return")
    ctx.expect(box is None, "no missing-codec report: the system's WINMM.DLL opened the sound")
    status = run.finish()
    ctx.expect(status == 0, "the installer beside the planted DLLs exits with 0 (%r)" % status)
    folder = host.windows_path(prefix, "ProgramData", "Quillot LLC", "Vistamere", "Slides")
    ctx.expect(os.path.exists(os.path.join(folder, "UNINSTAL.EXE")),
               "the files are in the data folder the system's SHFOLDER.DLL names")
    ctx.expect(marks() == [], "no planted DLL ran in the installer: %r" % marks())
    for name in marks():
        os.remove(os.path.join(downloads, name))  # so the saver is judged on its own

    shutil.copy(os.path.join(host.windows_path(prefix, "windows"), "Slides.scr"), downloads)
    run = host.start(prefix, "C:\\Downloads\\Slides.scr", ["/s"], overrides=overrides)
    window = host.wait_for("Slides", run)
    ctx.expect(window is not None, "the saver beside the planted DLLs shows its window")
    if window is not None:
        ctx.expect(wait_for_screen(ctx, WIDE_ON_SCREEN) is not None, "the wide picture is shown")
        ctx.expect(wait_for_screen(ctx, TALL_ON_SCREEN) is not None, "the tall one fades in after it")
    end_show(ctx, run, window, "the saver beside the planted DLLs")
    ctx.expect(marks() == [], "no planted DLL ran in the saver: %r" % marks())


# Runs last: after it, the interactive installation of a later test was
# seen to wait forever for its boxes in the emulated machine (what it
# leaves behind is not yet known), while each passes on its own.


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
    if options.list:
        for function in TESTS:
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
        for function in TESTS:
            if options.only and function.__name__ not in options.only:
                continue
            checks.current = function.__name__
            started = time.monotonic()
            failures = len(checks.failures)
            try:
                function(ctx)
            except Exception as error:  # one broken test must not hide the others
                checks.failures.append("%s: %s: %s" % (function.__name__, type(error).__name__, str(error)[:300]))
            host.drop_prefixes()
            times.append((time.monotonic() - started, function.__name__))
            print("%-50s %s  %.0f s" % (function.__name__, "ok" if len(checks.failures) == failures else "FAILED",
                                        times[-1][0]), flush=True)
            # Said at once, not only at the end: a long run is watched.
            for failure in checks.failures[failures:]:
                print("    " + failure, flush=True)
    finally:
        host.close()
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    if times:
        print("the ten slowest tests:")
        for seconds, name in sorted(times, reverse=True)[:10]:
            print("  %-48s %5.0f s" % (name, seconds))
        print("all %d tests: %.0f s" % (len(times), sum(seconds for seconds, _ in times)))
    for failure in checks.failures:
        print("FAIL:", failure)
    print("%d checks passed, %d failed" % (checks.passed, len(checks.failures)))
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
