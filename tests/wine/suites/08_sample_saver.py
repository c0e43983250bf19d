"""The sample screen saver, installed and run."""
import os

from harness.runner import test
from harness.screen import wait_for_screen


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
