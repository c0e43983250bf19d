"""Installers for the end-to-end tests, built with vmpack from the project's
programs and seeded files, and crafted damaged copies of them."""
import json
import os
import random
import struct
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
SAMPLE = os.path.join(ROOT, "sample")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from make_demo_media import add_exif_orientation, exif_orientation_segment  # noqa: E402


class Builder:
    def __init__(self, vmpack, vminst, folder):
        self.vmpack = vmpack
        self.vminst = vminst
        self.build = os.path.dirname(vminst)
        self.folder = folder
        self.saver = os.path.join(self.build, "Aurora.scr")
        self.uninstaller = os.path.join(self.build, "UNINSTAL.exe")
        self.data = self.file("data.bin", seeded_bytes(1, 20000))  # incompressible: stored raw
        self.wav = os.path.join(SAMPLE, "chime.wav")
        self.licence = os.path.join(SAMPLE, "licence.txt")

    def file(self, name, content):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def installer(self, name, saver=None, data=None, uninstaller=None, media=(), licence=None, base=18,
                  title="Aurora", level="fast", signed=False):
        """Builds <name>.exe (at the fast level, as the tests are about the
        installer, not the encoder); returns its path."""
        out = os.path.join(self.folder, name + ".exe")
        command = [self.vmpack, "build", "--stub", self.vminst, "-o", out, "--name", title,
                   "--saver", saver or self.saver, "--data", data or self.data,
                   "--uninstaller", uninstaller or self.uninstaller, "--media-base", str(base), "--level", level]
        for path in media:
            command += ["--media", path]
        if licence:
            command += ["--licence", licence]
        if signed:
            command += ["--sign-command", self.signing_command()]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        return out

    def slideshow(self, name, pictures, sounds=(), title="Slides", seconds=3, fade=False, base=1, portrait="black",
                  caption="none"):
        """Builds a slideshow installer <name>.exe from picture and sound
        folders or files; returns its path. Pictures go on black unless
        portrait is "fill", so a test can look for the bands beside them."""
        out = os.path.join(self.folder, name + ".exe")
        command = [self.vmpack, "build", "--stub", self.vminst, "-o", out, "--name", title, "--level", "fast",
                   "--media-base", str(base), "--seconds", str(seconds), "--fade", "yes" if fade else "no",
                   "--portrait", portrait, "--caption", caption]
        command += ["--pictures"] + list(pictures)
        if sounds:
            command += ["--sounds"] + list(sounds)
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        return out

    def picture(self, name, width, height, blocks):
        """A picture of large blocks of known colours, made with ImageMagick:
        blocks is a list of (colour, x0, y0, x1, y1) in pixels, drawn over
        black. The format follows the name's extension."""
        path = os.path.join(self.folder, name)
        command = ["convert", "-size", "%dx%d" % (width, height), "xc:black"]
        for colour, x0, y0, x1, y1 in blocks:
            command += ["-fill", colour, "-draw", "rectangle %d,%d %d,%d" % (x0, y0, x1 - 1, y1 - 1)]
        subprocess.run(command + [path], check=True)
        return path

    def photo(self, name, orientation, width, height, blocks, profiled=False):
        """A JPEG as a camera stores it: the upright picture (as picture()
        draws it) turned so that the recorded Exif orientation (3, 6 or 8)
        turns it upright again. profiled: a colour-profile segment of the
        most bytes a segment holds (64 KiB) comes before the Exif one."""
        upright = self.picture(name + ".png", width, height, blocks)
        path = os.path.join(self.folder, name)
        turn = {3: "180", 6: "-90", 8: "90"}[orientation]
        subprocess.run(["convert", upright, "-rotate", turn, "-strip", "-quality", "95", path], check=True)
        if not profiled:
            add_exif_orientation(path, orientation)
            return path
        with open(path, "rb") as f:
            data = f.read()
        profile = b"ICC_PROFILE\0\x01\x01" + seeded_bytes(2, 0xFFFF - 2 - 14)
        exif = exif_orientation_segment(orientation)
        # A camera's Exif block also holds a thumbnail of a few KiB.
        exif = exif[:2] + struct.pack(">H", len(exif) - 2 + 4096) + exif[4:] + bytes(4096)
        with open(path, "wb") as f:
            f.write(data[:2] + b"\xff\xe2" + struct.pack(">H", len(profile) + 2) + profile + exif + data[2:])
        return path

    def dated_photo(self, name, width, height, blocks, taken):
        """A JPEG (blocks as picture() draws them) whose Exif records when
        it was taken: DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") in the Exif
        directory the first directory points to, as a camera writes it."""
        upright = self.picture(name + ".png", width, height, blocks)
        path = os.path.join(self.folder, name)
        subprocess.run(["convert", upright, "-strip", "-quality", "95", path], check=True)
        # Big-endian: header (8), first directory at 8 with one entry
        # (2 + 12 + 4), the Exif directory at 26 with one entry (2 + 12 + 4),
        # the date at 44.
        first = struct.pack(">H", 1) + struct.pack(">HHII", 0x8769, 4, 1, 26) + struct.pack(">I", 0)
        exif = struct.pack(">H", 1) + struct.pack(">HHII", 0x9003, 2, 20, 44) + struct.pack(">I", 0)
        payload = b"Exif\0\0" + b"MM\0\x2a" + struct.pack(">I", 8) + first + exif + taken.encode() + b"\0"
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload + data[2:])
        return path

    def signing_command(self):
        """The documented signing step with a certificate made for this run
        only: vmpack build --sign-command runs it on the programs it packs
        and on the installer."""
        key = os.path.join(self.folder, "signing-key.pem")
        certificate = os.path.join(self.folder, "signing-cert.pem")
        if not os.path.exists(certificate):
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                            "-out", certificate, "-days", "2", "-subj", "/CN=Screen Saver Test Author"],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return "osslsigncode sign -certs '%s' -key '%s' -n 'Aurora Screen Saver' -in {in} -out {out}" % (
            certificate, key)

    def listing(self, installer):
        result = subprocess.run([self.vmpack, "list", "--json", installer], check=True, stdout=subprocess.PIPE)
        return json.loads(result.stdout)


def seeded_bytes(seed, size):
    return random.Random(seed).randbytes(size)


def seeded_text(seed, size):
    """Compressible but not trivial: words drawn from a small vocabulary."""
    generator = random.Random(seed)
    words = ["aurora", "curtain", "polar", "night", "green", "violet", "sky", "star", "drift", "glow",
             "silent", "arc", "ribbon", "north", "light", "shimmer"]
    ends = [" "] * 9 + [".\r\n"]
    count = size // 5 + 16
    text = "".join(w + e for w, e in zip(generator.choices(words, k=count), generator.choices(ends, k=count)))
    while len(text) < size:
        text += text
    return text.encode("ascii")[:size]


def _resource_chain(image):
    """File offsets of the ".rsrc" section, its root directory's first entry,
    and the data entry that the first entries lead to."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    table = pe + 24 + struct.unpack_from("<H", image, pe + 20)[0]
    for i in range(sections):
        header = table + 40 * i
        if image[header:header + 8].rstrip(b"\0") == b".rsrc":
            raw = struct.unpack_from("<I", image, header + 20)[0]
            offset = 0
            for _ in range(3):
                entry = raw + offset + 16
                offset = struct.unpack_from("<I", image, entry + 4)[0] & 0x7FFFFFFF
            return header, raw + 16, raw + offset
    raise ValueError("no .rsrc section")


def crafted_installers(good, manifest_offset, saver_record):
    """(what, bytes) for every damage the installer must refuse."""
    image = bytes(good)
    section_header, root_entry, data_entry = _resource_chain(image)
    m = manifest_offset
    table = m + 264

    def patched(at, content):
        b = bytearray(image)
        b[at:at + len(content)] = content
        return bytes(b)

    scrambled = bytearray(image)
    noise = seeded_bytes(5, saver_record["stored"])
    scrambled[saver_record["offset"]:saver_record["offset"] + len(noise)] = noise
    return [
        ("not a PE", patched(struct.unpack_from("<I", image, 0x3C)[0], b"QE")),
        ("truncated headers", image[:0x120]),
        ("no .rsrc", patched(section_header, b".rdata\0\0")),
        ("resource offsets out of the file", patched(data_entry, struct.pack("<I", 0xFFFFFFF0))),
        ("first-entry walk into a loop", patched(root_entry + 4, struct.pack("<I", 0x80000000))),
        ("licence length past end of file", patched(m, b"\xff\xff")),
        ("name without NUL", patched(m + 2, b"N" * 260)),
        ("name with a backslash", patched(m + 2, b"..\\x\0")),
        ("name ..", patched(m + 2, b"..\0")),
        ("table without end marker", image[:table + 2 * 28]),
        ("record data past end of file", image[:-1]),
        ("unpackedSize 2^31", patched(table + 8, struct.pack("<I", 0x80000000))),
        ("compressed stream of random bytes", bytes(scrambled)),
        ("suffix that escapes the data folder", patched(table + 3 * 28 + 12, b"\\..\\..\\x.scr")),
        # The media record over the saver's stream: decoded again for each
        # record that shares it (thousands would keep the installer busy).
        ("two records over one stream", patched(table + 3 * 28, image[table:table + 12])),
        # Device names: Windows would open the device, not a file.
        ("name CON", patched(m + 2, b"CON\0")),
        ("name Lpt1.txt", patched(m + 2, b"Lpt1.txt\0")),
    ]
