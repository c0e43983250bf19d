"""The slideshow screen saver: its pictures in turn and upright, its
preview and settings, fill and caption, what it shows when its files are
missing or damaged, and transparency."""
import os
import struct
import subprocess
import time
import zlib

from harness.installation import read
from harness.packages import seeded_bytes
from harness.runner import test
from harness.screen import BLACK, BLUE, CYAN, LIME, MAGENTA, RED, WHITE, YELLOW, Screen, wait_for_screen
from harness.slideshow import (SLIDES_FOLDER, SLIDES_KEY, SLIDES_SAVER, TALL_ON_SCREEN, WIDE_ON_SCREEN,
                               end_show, install_slideshow, slideshow_pictures, start_show)
from harness.wine_env import HANG, WINDOW_HANG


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
