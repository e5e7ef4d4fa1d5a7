#!/usr/bin/env python3
"""Checks the spool file of a TrueType text call: N, then GK, GM with a PCX file, GG, nothing
else; the PCX decodes with netpbm's pcxtoppm and has ink inside the bitmap.

    check_truetype_spool.py SPOOL NAME X Y
"""
import re
import subprocess
import sys


def fail(message):
    sys.exit("truetype spool file: " + message)


def main():
    path, name, x, y = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), int(sys.argv[4])
    data = open(path, "rb").read()
    head = b"N\r\nGK\"" + name + b"\"\r\nGM\"" + name + b"\""
    if not data.startswith(head):
        fail("does not begin with N, GK and GM: %r" % data[:40])
    match = re.match(rb"(\d+)\r\n", data[len(head):])
    if match is None:
        fail("GM has no length")
    length = int(match.group(1))
    start = len(head) + match.end()
    pcx = data[start:start + length]
    tail = data[start + length:]
    placement = b"GG%d,%d,\"" % (x, y) + name + b"\"\r\n"
    if len(pcx) != length or tail != placement:
        fail("after %d PCX bytes expected %r, found %r" % (length, placement, tail[:40]))
    if pcx[0] != 0x0A:
        fail("the graphic is no PCX file")
    ppm = subprocess.run(["pcxtoppm"], input=pcx, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=True).stdout
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    if fields is None:
        fail("pcxtoppm gave no P6 image")
    width, height = int(fields.group(1)), int(fields.group(2))
    pixels = ppm[fields.end():]
    black = sum(1 for i in range(0, width * height * 3, 3) if pixels[i] < 128)
    if not 0 < black < width * height // 2:
        fail("%d of %d pixels are ink" % (black, width * height))
    print("truetype: %dx%d bitmap, %d ink pixels, GK GM GG in order" % (width, height, black))


if __name__ == "__main__":
    main()
