#!/usr/bin/env python3
"""Draws icon 101: one 32 x 32 image with 16 colours (a night sky with a
moon over hills, the kind of scene a screen saver shows). Writes vminst.ico."""
import struct, sys

PALETTE = [  # the standard 16-colour VGA palette, as R, G, B
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
    (128, 128, 0), (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0),
    (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]
NAVY, GREEN, BRIGHT_GREEN, YELLOW, WHITE, GREY = 1, 2, 10, 14, 15, 8


def pixel(x, y):  # y = 0 is the top row
    if (x - 21) ** 2 + (y - 9) ** 2 <= 30 and not (x - 24) ** 2 + (y - 7) ** 2 <= 22:
        return YELLOW  # crescent moon
    if (x, y) in ((5, 4), (11, 8), (3, 13), (15, 3), (27, 17), (9, 15)):
        return WHITE  # stars
    hill = 22 + int(4 * abs(((x % 16) - 8) / 8.0))
    if y >= hill:
        return BRIGHT_GREEN if y == hill else GREEN
    return NAVY if y < 24 else GREY


def main(out):
    rows = []
    for y in range(31, -1, -1):  # DIB rows go bottom-up
        row = bytearray()
        for x in range(0, 32, 2):
            row.append((pixel(x, y) << 4) | pixel(x + 1, y))
        rows.append(bytes(row))
    xor = b"".join(rows)
    and_mask = b"\0" * (4 * 32)  # fully opaque
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, len(xor) + len(and_mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    image = header + palette + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 22)
    with open(out, "wb") as f:
        f.write(icondir + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "vminst.ico")
