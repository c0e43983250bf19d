"""Silent installation: what it installs, registers and activates, where
it puts its data folder and what it does with one found there, the report
of media the machine cannot play, and the uninstaller."""
import os
import subprocess

from harness.installation import UNINSTALL_KEY, Places, answer, read, sha, snapshot, watch_for_windows
from harness.packages import seeded_bytes, seeded_text
from harness.runner import test
from harness.wine_env import HANG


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
