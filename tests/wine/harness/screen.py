"""The virtual screen read back pixel by pixel, and the waiting for it to
show what a test expects."""
import subprocess
import time

from .wine_env import WINDOW_HANG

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
