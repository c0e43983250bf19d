#!/usr/bin/env python3
"""Zips a folder the same way every time: members in name order, each with
the time SOURCE_DATE_EPOCH (the last commit's, set by scripts/release.sh),
fixed permissions (programs 755, the rest 644) and no owner, so two runs on
the same files give the same bytes.

Usage: deterministic_zip.py OUTPUT FOLDER
(the members are named FOLDER's last part / path inside it)"""
import os
import sys
import time
import zipfile

PROGRAM_SUFFIXES = (".exe", ".scr")


def zip_time():
    seconds = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    # A zip time is a local date from 1980 on; UTC is taken as that date.
    return max(time.gmtime(seconds)[:6], (1980, 1, 1, 0, 0, 0))


def write_zip(output, members):
    """members: (name inside the zip, bytes) pairs."""
    stamp = zip_time()
    with zipfile.ZipFile(output, "w") as archive:
        for name, data in sorted(members):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3
            mode = 0o755 if name.lower().endswith(PROGRAM_SUFFIXES) else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)


def folder_members(folder, prefix):
    members = []
    for base, folders, names in os.walk(folder):
        folders.sort()
        for name in sorted(names):
            path = os.path.join(base, name)
            inside = os.path.relpath(path, folder).replace(os.sep, "/")
            members.append((prefix + "/" + inside, open(path, "rb").read()))
    return members


def main(output, folder):
    folder = os.path.abspath(folder)
    write_zip(output, folder_members(folder, os.path.basename(folder)))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
