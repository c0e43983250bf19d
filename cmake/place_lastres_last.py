#!/usr/bin/env python3
"""Makes the installer stub's "LASTRES" resource data the last resource data
of the last section, so that a built package can start at its first byte.

The resource compiler writes resource data in tree order, which puts the
first entry's data first. This moves those 4 bytes behind every other
resource's data (inside the section's raw slack) and points the data entry
there. It then checks what the package builder relies on: ".rsrc" is the last
section, nothing follows its raw data, and "LASTRES" / 1000 / 1033 is the
first entry at each level of the resource tree."""
import struct
import sys


def fail(message):
    sys.exit("place_lastres_last: " + message)


def main(path):
    data = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", data, 60)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail("not a PE file")
    count = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    if opt_size != 224:
        fail("optional header is not the PE32 size")
    opt = pe + 24
    table = opt + opt_size
    sections = []
    for i in range(count):
        h = table + 40 * i
        name = data[h:h + 8].rstrip(b"\0").decode()
        vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, h + 8)
        sections.append((name, h, vsize, va, rawsize, raw))
    rsrc = [s for s in sections if s[0] == ".rsrc"]
    if not rsrc:
        fail("no .rsrc section")
    name, header, vsize, va, rawsize, raw = rsrc[0]
    if max(s[5] for s in sections) != raw:
        fail(".rsrc is not the last section in the file")
    if raw + rawsize != len(data):
        fail("bytes follow the .rsrc section (symbols? strip the stub)")

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, raw + offset + 12)
        return [struct.unpack_from("<II", data, raw + offset + 16 + 8 * i) for i in range(named + ids)]

    def label(name_word):
        if name_word & 0x80000000:
            at = raw + (name_word & 0x7FFFFFFF)
            n = struct.unpack_from("<H", data, at)[0]
            return data[at + 2:at + 2 + 2 * n].decode("utf-16-le")
        return name_word

    leaves = []

    def walk(offset, depth, path):
        for name_word, target in entries(offset):
            here = path + [label(name_word)]
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, depth + 1, here)
            else:
                leaves.append((here, raw + target))

    walk(0, 0, [])
    first_path, first_entry = leaves[0]
    if first_path != ["LASTRES", 1000, 1033]:
        fail("first resource is %r, not LASTRES/1000/1033" % (first_path,))
    ends = []
    for _, entry in leaves[1:]:
        rva, size = struct.unpack_from("<II", data, entry)
        ends.append(rva + size)
    rva, size = struct.unpack_from("<II", data, first_entry)
    last_end = max(ends) if ends else rva
    if rva >= last_end:
        print("place_lastres_last: already last")
        return
    new_rva = (last_end + 7) & ~7
    new_off = new_rva - va + raw
    if new_off + size > raw + rawsize:
        # The section's slack is too small: grow its raw data by whole file
        # alignment units (it is the last thing in the file, so nothing
        # moves), and the image with it.
        file_align = struct.unpack_from("<I", data, opt + 36)[0]
        section_align = struct.unpack_from("<I", data, opt + 32)[0]
        needed = new_off + size - (raw + rawsize)
        grow = (needed + file_align - 1) // file_align * file_align
        data += b"\0" * grow
        rawsize += grow
        struct.pack_into("<I", data, header + 16, rawsize)
        initialized = struct.unpack_from("<I", data, opt + 8)[0]
        struct.pack_into("<I", data, opt + 8, initialized + grow)
        image_end = va + max(vsize, new_rva + size - va, rawsize)
        image_size = (image_end + section_align - 1) // section_align * section_align
        if image_size > struct.unpack_from("<I", data, opt + 56)[0]:
            struct.pack_into("<I", data, opt + 56, image_size)
    data[new_off:new_off + size] = b"\0" * size
    struct.pack_into("<I", data, first_entry, new_rva)
    new_vsize = max(vsize, new_rva + size - va)
    struct.pack_into("<I", data, header + 8, new_vsize)
    # Resource data directory (index 2) size follows the section's extent.
    struct.pack_into("<I", data, opt + 96 + 2 * 8 + 4, new_vsize)
    open(path, "wb").write(data)
    print("place_lastres_last: LASTRES data moved to file offset 0x%X" % new_off)


if __name__ == "__main__":
    main(sys.argv[1])
