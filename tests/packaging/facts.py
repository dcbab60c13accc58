"""What the packaging checks share: the build's constants, PNG sizes and a way to report."""

import re
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Report:
    """Prints one line a check and remembers whether any failed."""

    def __init__(self):
        self.failed = False

    def check(self, what, ok, detail=""):
        print(f"  {'ok  ' if ok else 'FAIL'} {what}" + (f": {detail}" if detail and not ok else ""))
        if not ok:
            self.failed = True
        return ok

    def equal(self, what, actual, expected):
        return self.check(what, actual == expected, f"{actual!r}, expected {expected!r}")

    def exit(self):
        sys.exit(1 if self.failed else 0)


def build_constants(header_path):
    """The string constants of the generated build_config.h, escapes resolved."""
    with open(header_path, encoding="utf-8") as f:
        text = f.read()
    pattern = re.compile(r'inline constexpr std::string_view (\w+) = "((?:[^"\\]|\\.)*)";')
    return {name: value.encode("ascii").decode("unicode_escape")
            for name, value in pattern.findall(text)}


def png_size(data):
    """(width, height) of a PNG whose IHDR chunk is intact, else None."""
    if not data.startswith(PNG_SIGNATURE) or len(data) < 33 or data[12:16] != b"IHDR":
        return None
    if zlib.crc32(data[12:29]) != struct.unpack(">I", data[29:33])[0]:
        return None
    return struct.unpack(">II", data[16:24])
