#!/usr/bin/env python3
"""Makes the studio's site zip for any web host: the site (build/web) with
a service worker that keeps every file for offline use, a web app manifest
and its icons, and the licence and notices.

Usage: site_zip.py SITE_FOLDER OUTPUT VERSION LICENSE NOTICES
The members sit in a folder named as OUTPUT without ".zip", in name order,
with the time SOURCE_DATE_EPOCH (see deterministic_zip.py)."""
import hashlib
import json
import os
import re
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deterministic_zip import write_zip  # noqa: E402

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "offline")
ACCENT = (0x1F, 0x5F, 0xA8)


def inside_polygon(x, y, points):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def icon_png(size):
    """The studio's icon (favicon.svg: a rounded square with a white hill
    line) drawn at size x size pixels, as an RGBA PNG."""
    hills = [(2, 12), (6, 6), (9, 10), (11, 8), (14, 12)]
    rows = bytearray()
    for row in range(size):
        rows.append(0)
        for column in range(size):
            x, y = (column + 0.5) * 16 / size, (row + 0.5) * 16 / size
            dx, dy = max(3 - x, x - 13, 0), max(3 - y, y - 13, 0)
            if dx * dx + dy * dy > 9:
                rows += bytes((0, 0, 0, 0))
            elif inside_polygon(x, y, hills):
                rows += bytes((255, 255, 255, 255))
            else:
                rows += bytes(ACCENT + (255,))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def manifest(version):
    return json.dumps({
        "name": "Vistamere Studio",
        "short_name": "Vistamere",
        "description": "Make a screen-saver installer from your pictures, or look inside one.",
        "version": version,
        "start_url": "./",
        "scope": "./",
        "display": "standalone",
        "background_color": "#f2f5f8",
        "theme_color": "#1f5fa8",
        "icons": [
            {"src": "icon-192.png", "sizes": "192x192", "type": "image/png"},
            {"src": "icon-512.png", "sizes": "512x512", "type": "image/png"},
            {"src": "favicon.svg", "sizes": "any", "type": "image/svg+xml"},
        ],
    }, indent=2) + "\n"


def with_offline(page):
    """The page with the manifest linked and the service worker registered."""
    entry = '<script type="module" src="studio.js"></script>'
    if page.count(entry) != 1 or page.count("</head>") != 1:
        sys.exit("site_zip: index.html does not load studio.js once in one head")
    return page.replace(entry, entry + '\n<script type="module" src="offline.js"></script>\n'
                        '<link rel="manifest" href="manifest.webmanifest">')


def main(site, output, version, licence, notices):
    files = {}
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if os.path.isfile(path):
            files[name] = open(path, "rb").read()
    files["index.html"] = with_offline(files["index.html"].decode("utf-8")).encode("utf-8")
    files["offline.js"] = open(os.path.join(HERE, "offline.js"), "rb").read()
    files["manifest.webmanifest"] = manifest(version).encode("utf-8")
    files["icon-192.png"] = icon_png(192)
    files["icon-512.png"] = icon_png(512)
    files["LICENSE"] = open(licence, "rb").read()
    files["THIRD-PARTY-NOTICES"] = open(notices, "rb").read()
    # The release is named after every file kept, so any change makes a new
    # one, and the service worker keeps a file only if its bytes have the
    # SHA-256 listed here ("./" is the folder's page, index.html).
    digest = hashlib.sha256()
    sums = {}
    for name in sorted(files):
        sums[name] = hashlib.sha256(files[name]).hexdigest()
        digest.update(name.encode("utf-8") + b"\0" + bytes.fromhex(sums[name]))
    kept = {"./": sums["index.html"], **sums}
    worker = open(os.path.join(HERE, "sw.js"), encoding="utf-8").read()
    worker = worker.replace("@VM_RELEASE@", "%s-%s" % (version, digest.hexdigest()[:16]))
    worker = worker.replace("@VM_FILES@", json.dumps(kept, indent=1))
    if re.search(r"@VM_\w+@", worker):
        sys.exit("site_zip: sw.js holds a mark that was not filled")
    files["sw.js"] = worker.encode("utf-8")
    folder = os.path.basename(output)[:-len(".zip")] if output.endswith(".zip") else os.path.basename(output)
    write_zip(output, [(folder + "/" + name, data) for name, data in files.items()])


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:6])
