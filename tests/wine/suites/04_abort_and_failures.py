"""An installation the user aborts, and files that cannot be written."""
import os

from harness.installation import (CAPTION, Places, answer, installing_dialog_seen, read, snapshot,
                                  watch_installing_dialog)
from harness.packages import seeded_bytes, seeded_text
from harness.runner import test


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
