"""DLLs planted beside the installer and the saver, which must never run."""
import os
import shutil

from harness.runner import test
from harness.screen import wait_for_screen
from harness.slideshow import TALL_ON_SCREEN, WIDE_ON_SCREEN, end_show, slideshow_pictures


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
