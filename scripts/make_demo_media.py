#!/usr/bin/env python3
"""Makes the demo slideshow's pictures and sound, all drawn by this script:
an aurora over hills (PNG), a lighthouse stored on its side as a phone
stores a portrait photo (JPEG with Exif orientation 6), a sunset (BMP), a
night sky (GIF) and rings of colour (JPEG) (the JPEGs and the GIF converted
from PNGs with ImageMagick where it is installed), and a short two-tone
chime (WAV).
Usage: make_demo_media.py FOLDER  (writes FOLDER/pictures and FOLDER/sounds)"""
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import wave
import zlib


def write_png(path, width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def write_bmp(path, width, height, pixel):
    row = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + b"\0" * (row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def exif_orientation_segment(value):
    """A JPEG APP1 segment holding only an Exif orientation tag (0x0112),
    big-endian, as a camera writes it."""
    directory = struct.pack(">H", 1) + struct.pack(">HHIHH", 0x0112, 3, 1, value, 0) + struct.pack(">I", 0)
    payload = b"Exif\0\0" + b"MM\0\x2a" + struct.pack(">I", 8) + directory
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


def add_exif_orientation(path, value):
    """Records orientation value (1..8) in the JPEG at path, right after its
    start marker."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"\xff\xd8", path
    with open(path, "wb") as f:
        f.write(data[:2] + exif_orientation_segment(value) + data[2:])


def stored_for_orientation_6(width, height, upright):
    """The pixels a camera stores for an upright picture of width x height
    that it records as orientation 6 (turn 90 degrees right to show): the
    picture turned left, height x width."""
    return lambda x, y: upright(width - 1 - y, x)


def clamp(v):
    return max(0, min(255, int(v)))


def aurora(x, y):
    w, h = 640, 400
    sky = (5, 10, 30 + 40 * y // h)
    glow = max(0.0, 1.0 - abs(y - (120 + 40 * math.sin(x / 70.0))) / 70.0)
    hills = y > 330 + 20 * math.sin(x / 90.0)
    if hills:
        return (10, 30, 20)
    return (clamp(sky[0] + 60 * glow), clamp(sky[1] + 220 * glow), clamp(sky[2] + 120 * glow))


def sunset(x, y):
    t = y / 480.0
    sky = (clamp(250 - 60 * t), clamp(160 - 120 * t), clamp(60 + 60 * t))
    if (x - 240) ** 2 + (y - 300) ** 2 < 70 ** 2:
        return (255, 220, 120)
    if y > 360:
        return (clamp(40 + 20 * math.sin(x / 15.0)), 30, 60)
    return sky


def rings(x, y):
    d = math.hypot(x - 200, y - 150)
    return (clamp(128 + 127 * math.sin(d / 12.0)), clamp(128 + 127 * math.sin(d / 17.0 + 2)),
            clamp(128 + 127 * math.sin(d / 23.0 + 4)))


def lighthouse(x, y):
    w, h = 300, 400
    if y > 330:
        return (20, 40, clamp(90 + 20 * math.sin(x / 9.0)))  # the sea
    if abs(x - 150) < 18 + (y - 120) // 12 and 120 <= y <= 330:
        return (240, 240, 235) if (y // 30) % 2 else (200, 30, 30)  # the tower, in bands
    if abs(x - 150) < 26 and 95 <= y < 120:
        return (255, 230, 120)  # the lamp
    return (clamp(30 + 120 * y / h), clamp(60 + 100 * y / h), clamp(140 + 80 * y / h))


def chime(path, seconds=1.5, rate=22050):
    frames = bytearray()
    for i in range(int(seconds * rate)):
        t = i / rate
        value = math.exp(-3 * t) * (0.5 * math.sin(2 * math.pi * 880 * t) + 0.3 * math.sin(2 * math.pi * 1320 * t))
        frames += struct.pack("<h", int(value * 20000))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def main(folder):
    pictures = os.path.join(folder, "pictures")
    sounds = os.path.join(folder, "sounds")
    os.makedirs(pictures, exist_ok=True)
    os.makedirs(sounds, exist_ok=True)
    write_png(os.path.join(pictures, "1-aurora.png"), 640, 400, aurora)
    write_bmp(os.path.join(pictures, "3-sunset.bmp"), 480, 480, sunset)
    if shutil.which("convert"):
        # A portrait photo as a phone takes it: stored on its side, with
        # the turn that shows it upright in its Exif orientation tag.
        side = os.path.join(folder, "lighthouse-side.png")
        write_png(side, 400, 300, stored_for_orientation_6(300, 400, lighthouse))
        photo = os.path.join(pictures, "2-lighthouse.jpg")
        subprocess.run(["convert", side, "-quality", "90", photo], check=True)
        add_exif_orientation(photo, 6)
        os.remove(side)
        stars = random.Random(7)
        night = os.path.join(folder, "night.png")
        points = {(stars.randrange(500), stars.randrange(300)) for _ in range(300)}
        write_png(night, 500, 300, lambda x, y: (255, 255, 230) if (x, y) in points else (0, 0, 25 + y // 12))
        subprocess.run(["convert", night, os.path.join(pictures, "4-night.gif")], check=True)
        ring = os.path.join(folder, "rings.png")
        write_png(ring, 400, 300, rings)
        subprocess.run(["convert", ring, "-quality", "90", os.path.join(pictures, "5-rings.jpg")], check=True)
        os.remove(night)
        os.remove(ring)
    chime(os.path.join(sounds, "chime.wav"))


if __name__ == "__main__":
    main(sys.argv[1])
