#!/usr/bin/env python3
"""Writes the studio's page with its About filled in: the version, the
licence and the third-party notices, each put in as escaped text.

Usage: fill_about.py PAGE OUTPUT VERSION LICENSE NOTICES"""
import html
import os
import sys


def main(page, output, version, licence, notices):
    text = open(page, encoding="utf-8").read()
    for mark, value in (("@VM_VERSION@", version),
                        ("@VM_LICENCE@", open(licence, encoding="utf-8").read()),
                        ("@VM_NOTICES@", open(notices, encoding="utf-8").read())):
        if text.count(mark) != 1:
            sys.exit("fill_about: %s holds %s %d times, not once" % (page, mark, text.count(mark)))
        text = text.replace(mark, html.escape(value, quote=False))
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:6])
