#!/usr/bin/env python3
"""Packs square PNG images into one Windows .ico file, keeping each image PNG-compressed.

Usage: make_ico.py OUTPUT.ico INPUT.png...

Windows (Vista and later) reads a PNG stored as-is inside an icon directory entry, so the
images need no conversion to bitmaps. Every input must be an 8-bit RGBA PNG, because each
entry declares 32 bits a pixel, and square, from 1 to 256 pixels a side. Entries are written
smallest first, whatever the order of the arguments, so that the output depends only on the
images.
"""

import os
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
ICONDIR = struct.Struct("<HHH")  # reserved, type (1 = icon), number of images
ICONDIRENTRY = struct.Struct("<BBBBHHII")  # width, height, colours, reserved, planes,
# bit count, size of the image data, offset of the image data from the start of the file
RGBA = 6


class IconError(Exception):
    pass


def png_side(path, data):
    """Returns the side of a square 8-bit RGBA PNG, or raises IconError saying what is wrong."""
    if not data.startswith(PNG_SIGNATURE):
        raise IconError(f"{path}: not a PNG file")
    header = data[len(PNG_SIGNATURE):len(PNG_SIGNATURE) + 8 + 13 + 4]
    if len(header) < 25 or header[4:8] != b"IHDR":
        raise IconError(f"{path}: the PNG has no IHDR chunk where it must be")
    length, = struct.unpack(">I", header[0:4])
    if length != 13 or zlib.crc32(header[4:21]) != struct.unpack(">I", header[21:25])[0]:
        raise IconError(f"{path}: the PNG's IHDR chunk is damaged")
    width, height, depth, colour = struct.unpack(">IIBB", header[8:18])
    if depth != 8 or colour != RGBA:
        raise IconError(f"{path}: needs 8-bit RGBA (32 bits a pixel), has bit depth {depth} "
                        f"and colour type {colour}")
    if width != height:
        raise IconError(f"{path}: not square ({width}x{height})")
    if not 1 <= width <= 256:
        raise IconError(f"{path}: {width} pixels a side is outside 1 to 256")
    return width


def build_ico(images):
    """images: (side, PNG bytes) pairs with distinct sides. Returns the bytes of the .ico."""
    images = sorted(images)
    offset = ICONDIR.size + ICONDIRENTRY.size * len(images)
    directory = [ICONDIR.pack(0, 1, len(images))]
    for side, png in images:
        # A byte cannot hold 256; the format writes 0 for it.
        byte_side = side % 256
        directory.append(ICONDIRENTRY.pack(byte_side, byte_side, 0, 0, 1, 32, len(png), offset))
        offset += len(png)
    return b"".join(directory) + b"".join(png for _, png in images)


def main(argv):
    if len(argv) < 3:
        print("usage: make_ico.py OUTPUT.ico INPUT.png...", file=sys.stderr)
        return 2
    output, inputs = argv[1], argv[2:]
    images = {}
    try:
        for path in inputs:
            with open(path, "rb") as f:
                data = f.read()
            side = png_side(path, data)
            if side in images:
                raise IconError(f"{path}: a {side}x{side} image was already given")
            images[side] = data
    except (OSError, IconError) as e:
        print(f"make_ico: {e}", file=sys.stderr)
        return 1
    ico = build_ico(images.items())
    # Written whole to a temporary name first, so a failed run never leaves half an icon.
    temporary = output + ".tmp"
    try:
        with open(temporary, "wb") as f:
            f.write(ico)
        os.replace(temporary, output)
    except OSError as e:
        print(f"make_ico: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
