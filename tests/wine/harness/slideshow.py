"""The slideshow screen saver as the suites install and start it: its
places, the two test pictures and where they show on a 1024 x 768 screen."""
from .installation import watch_for_windows
from .screen import BLACK, BLUE, CYAN, LIME, MAGENTA, RED, YELLOW


SLIDES_FOLDER = "C:\\ProgramData\\Quillot LLC\\Vistamere\\Slides"
SLIDES_SAVER = "C:\\windows\\Slides.scr"
SLIDES_KEY = r"HKCU\Software\Quillot LLC\Vistamere\Slides"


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
