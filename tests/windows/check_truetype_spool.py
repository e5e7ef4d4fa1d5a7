#!/usr/bin/env python3
"""Checks the spool file of a TrueType text call: N, then GK, GM with a PCX file, GG, nothing
else; the PCX decodes with netpbm's pcxtoppm and has ink inside the bitmap.

    check_truetype_spool.py SPOOL NAME X Y
    check_truetype_spool.py --stand-in CX CY SPOOL_203 SPOOL_300

The second form checks the stand-in device's two drawings of one text (name TT1 at 10,20): at
203 dpi the bitmap is the text's extent CX x CY rounded up to multiples of 32 and its ink spans
that extent; at 300 dpi the ink is 300/203 as large.
"""
import re
import subprocess
import sys


def fail(message):
    sys.exit("truetype spool file: " + message)


def decode(path, name, x, y):
    """The graphic of the spool file as (width, height, rows of booleans, True = ink)."""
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
    rows = [[pixels[(row * width + column) * 3] < 128 for column in range(width)]
            for row in range(height)]
    return width, height, rows


def ink_box(rows):
    """(left, top, right, bottom) of the ink, right and bottom exclusive; None without ink."""
    ink = [(column, row) for row, line in enumerate(rows) for column, dot in enumerate(line) if dot]
    if not ink:
        return None
    columns = [column for column, _ in ink]
    lines = [row for _, row in ink]
    return min(columns), min(lines), max(columns) + 1, max(lines) + 1


def round_up(value):
    return (value + 31) // 32 * 32


def check_stand_in(cx, cy, spool_203, spool_300):
    width, height, rows = decode(spool_203, b"TT1", 10, 20)
    if (width, height) != (round_up(cx), round_up(cy)):
        fail("203 dpi: a %dx%d bitmap for an extent of %dx%d" % (width, height, cx, cy))
    box = ink_box(rows)
    if box is None:
        fail("203 dpi: no ink")
    left, top, right, bottom = box
    if right > cx or bottom > cy or right - left < 0.8 * cx or bottom - top < 0.5 * cy:
        fail("203 dpi: ink at %r does not fill the extent %dx%d" % (box, cx, cy))
    width_300, height_300, rows_300 = decode(spool_300, b"TT1", 10, 20)
    box_300 = ink_box(rows_300)
    if box_300 is None:
        fail("300 dpi: no ink")
    scale = 300 / 203
    for what, small, large in (("width", right - left, box_300[2] - box_300[0]),
                               ("height", bottom - top, box_300[3] - box_300[1])):
        if abs(large - small * scale) > 2 + 0.03 * small * scale:
            fail("the ink's %s is %d at 203 dpi and %d at 300 dpi" % (what, small, large))
    if width_300 < round_up(int(cx * scale) - 2) or height_300 < round_up(int(cy * scale) - 2):
        fail("300 dpi: a %dx%d bitmap for an extent of %dx%d at 203 dpi" %
             (width_300, height_300, cx, cy))
    print("stand-in: %dx%d bitmap with ink %r at 203 dpi, %dx%d with ink %r at 300 dpi" %
          (width, height, box, width_300, height_300, box_300))


def main():
    if sys.argv[1] == "--stand-in":
        check_stand_in(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5])
        return
    path, name, x, y = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), int(sys.argv[4])
    width, height, rows = decode(path, name, x, y)
    black = sum(dot for line in rows for dot in line)
    if not 0 < black < width * height // 2:
        fail("%d of %d pixels are ink" % (black, width * height))
    print("truetype: %dx%d bitmap, %d ink pixels, GK GM GG in order" % (width, height, black))


if __name__ == "__main__":
    main()
