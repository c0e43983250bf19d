#!/usr/bin/env python3
"""Makes the demo slideshow's pictures and sound, all drawn by this script:
an aurora over hills (PNG), a sunset (BMP), a night sky (GIF) and rings of
colour (JPEG, converted from a PNG with ImageMagick where it is installed),
and a short two-tone chime (WAV).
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
    write_bmp(os.path.join(pictures, "2-sunset.bmp"), 480, 480, sunset)
    if shutil.which("convert"):
        stars = random.Random(7)
        night = os.path.join(folder, "night.png")
        points = {(stars.randrange(500), stars.randrange(300)) for _ in range(300)}
        write_png(night, 500, 300, lambda x, y: (255, 255, 230) if (x, y) in points else (0, 0, 25 + y // 12))
        subprocess.run(["convert", night, os.path.join(pictures, "3-night.gif")], check=True)
        ring = os.path.join(folder, "rings.png")
        write_png(ring, 400, 300, rings)
        subprocess.run(["convert", ring, "-quality", "90", os.path.join(pictures, "4-rings.jpg")], check=True)
        os.remove(night)
        os.remove(ring)
    chime(os.path.join(sounds, "chime.wav"))


if __name__ == "__main__":
    main(sys.argv[1])
