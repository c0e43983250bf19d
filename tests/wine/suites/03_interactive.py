"""The interactive sequence: confirmation, licence, installing, completion
and ordering information, and the boxes that may come between them."""
import os
import shutil
import subprocess

from harness.installation import (CAPTION, Places, answer, installing_dialog_closed, sha, snapshot,
                                  watch_installing_dialog)
from harness.packages import seeded_bytes, seeded_text
from harness.runner import test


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
