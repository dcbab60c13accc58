#!/usr/bin/env python3
"""Checks a Windows .ico: one 32-bit PNG-compressed image for each expected side, no others.

Usage: check_ico.py ICON SIDE...
"""

import struct
import sys

from facts import Report, png_size


def main(path, sides):
    report = Report()
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    report.equal("icon directory header (reserved, type)", (reserved, kind), (0, 1))
    seen = []
    spans = []
    for i in range(count):
        width, height, colours, reserved, planes, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        side = width or 256  # a byte cannot hold 256, so the format writes 0
        seen.append(side)
        image = data[offset:offset + size]
        report.check(f"{side}x{side}: square, no palette, planes 1, 32 bits, a PNG of that size",
                     (height, colours, reserved, planes, bits, len(image), png_size(image)) ==
                     (width, 0, 0, 1, 32, size, (side, side)),
                     f"height {height} colours {colours} planes {planes} bits {bits} "
                     f"declared {size} bytes, has {len(image)}, png {png_size(image)}")
        spans.append((offset, offset + size))
    report.equal("sides of the images", sorted(seen), sorted(sides))
    spans.sort()
    report.check("image data do not overlap each other or the directory",
                 all(a[1] <= b[0] for a, b in zip([(0, 6 + 16 * count)] + spans, spans)))
    report.exit()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: check_ico.py ICON SIDE...")
    main(sys.argv[1], [int(s) for s in sys.argv[2:]])
