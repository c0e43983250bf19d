"""The run mode: silent or interactive, from the argument text alone."""
import os

from harness.installation import CAPTION, Places
from harness.runner import test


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
