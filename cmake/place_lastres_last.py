#!/usr/bin/env python3
"""Makes the installer stub's "LASTRES" resource data the last resource data
of the last section, so that a built package can start at its first byte.

The linker puts the base relocations (".reloc", which ASLR needs) after
".rsrc". They are moved first: ".reloc" takes the place of ".rsrc" in the
file and in memory, and ".rsrc" follows it, every resource data address
moved by the same amount. Nothing else refers to either section's place
but the data directory, which is updated.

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


def align_up(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def read_sections(data, table, count):
    sections = []
    for i in range(count):
        h = table + 40 * i
        name = data[h:h + 8].rstrip(b"\0").decode()
        vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, h + 8)
        sections.append((name, h, vsize, va, rawsize, raw))
    return sections


def resource_leaves(data, raw):
    """Every resource data entry: (path of names and ids, file offset)."""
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

    def walk(offset, path):
        for name_word, target in entries(offset):
            here = path + [label(name_word)]
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, here)
            else:
                leaves.append((here, raw + target))

    walk(0, [])
    return leaves


def move_relocations_before_resources(data, opt, table, count):
    """Swaps ".rsrc" and a ".reloc" that directly follows it (in the section
    table, in the file and in memory). Returns True when it moved them."""
    sections = read_sections(data, table, count)
    names = [s[0] for s in sections]
    if ".reloc" not in names or ".rsrc" not in names:
        return False
    i = names.index(".rsrc")
    if names.index(".reloc") < i:
        return False
    if names.index(".reloc") != i + 1 or i + 2 != count:
        fail(".reloc does not directly follow .rsrc at the end of the section table")
    section_align = struct.unpack_from("<I", data, opt + 32)[0]
    _, rsrc_header, rsrc_vsize, rsrc_va, rsrc_rawsize, rsrc_raw = sections[i]
    _, reloc_header, reloc_vsize, reloc_va, reloc_rawsize, reloc_raw = sections[i + 1]
    if reloc_raw != rsrc_raw + rsrc_rawsize or reloc_va != rsrc_va + align_up(rsrc_vsize, section_align):
        fail(".reloc does not directly follow .rsrc in the file and in memory")
    if reloc_raw + reloc_rawsize != len(data):
        fail("bytes follow the .reloc section (symbols? strip the stub)")
    rsrc_bytes = bytes(data[rsrc_raw:rsrc_raw + rsrc_rawsize])
    reloc_bytes = bytes(data[reloc_raw:reloc_raw + reloc_rawsize])
    rsrc_header_bytes = bytes(data[rsrc_header:rsrc_header + 40])
    reloc_header_bytes = bytes(data[reloc_header:reloc_header + 40])

    new_reloc_va, new_reloc_raw = rsrc_va, rsrc_raw
    new_rsrc_va = rsrc_va + align_up(reloc_vsize, section_align)
    new_rsrc_raw = rsrc_raw + reloc_rawsize
    data[rsrc_raw:reloc_raw + reloc_rawsize] = reloc_bytes + rsrc_bytes
    # The section table stays in address order: .reloc first, then .rsrc.
    data[rsrc_header:rsrc_header + 40] = reloc_header_bytes
    data[reloc_header:reloc_header + 40] = rsrc_header_bytes
    struct.pack_into("<I", data, rsrc_header + 12, new_reloc_va)
    struct.pack_into("<I", data, rsrc_header + 20, new_reloc_raw)
    struct.pack_into("<I", data, reloc_header + 12, new_rsrc_va)
    struct.pack_into("<I", data, reloc_header + 20, new_rsrc_raw)
    delta = new_rsrc_va - rsrc_va
    for _, entry in resource_leaves(data, new_rsrc_raw):
        rva = struct.unpack_from("<I", data, entry)[0]
        struct.pack_into("<I", data, entry, rva + delta)
    # Data directories 2 (resources) and 5 (base relocations).
    struct.pack_into("<I", data, opt + 96 + 2 * 8, new_rsrc_va)
    struct.pack_into("<I", data, opt + 96 + 5 * 8, new_reloc_va)
    image_size = align_up(new_rsrc_va + rsrc_vsize, section_align)
    struct.pack_into("<I", data, opt + 56, max(image_size, struct.unpack_from("<I", data, opt + 56)[0]))
    return True


def pe_checksum(data, field):
    """The optional header's CheckSum of data, as the linker and the
    system's image helpers compute it: the 16-bit one's-complement sum of
    the file's words (the field itself read as zero) plus the file size."""
    padded = bytes(data) + b"\0" * (len(data) % 2)
    words = struct.unpack_from("<%dH" % (len(padded) // 2), padded)
    total = sum(words) - sum(struct.unpack_from("<2H", padded, field))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def write_image(path, data, opt):
    """Writes the moved image with its checksum brought up to date, so the
    header still describes the file (the linker's was for the file before)."""
    struct.pack_into("<I", data, opt + 64, pe_checksum(data, opt + 64))
    open(path, "wb").write(data)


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
    moved = move_relocations_before_resources(data, opt, table, count)
    sections = read_sections(data, table, count)
    rsrc = [s for s in sections if s[0] == ".rsrc"]
    if not rsrc:
        fail("no .rsrc section")
    name, header, vsize, va, rawsize, raw = rsrc[0]
    if max(s[5] for s in sections) != raw:
        fail(".rsrc is not the last section in the file")
    if raw + rawsize != len(data):
        fail("bytes follow the .rsrc section (symbols? strip the stub)")

    leaves = resource_leaves(data, raw)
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
        if moved:
            write_image(path, data, opt)
            print("place_lastres_last: .reloc moved before .rsrc")
        else:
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
    write_image(path, data, opt)
    print("place_lastres_last: LASTRES data moved to file offset 0x%X" % new_off)


if __name__ == "__main__":
    main(sys.argv[1])
