#!/usr/bin/env python3
"""Pins what wixl writes from the clock into an MSI's summary information.

    scripts/pin-msi-summary.py MSI EPOCH PACKAGE_CODE

wixl stamps the package with the time it was built (created, last saved) and gives it a random
package code, whatever the description says; everything else it writes follows from its input.
This sets both times to EPOCH (seconds since 1970, SOURCE_DATE_EPOCH as for the .deb) and the
package code to PACKAGE_CODE ({GUID}), in place: the values keep their sizes, so no other byte
of the file moves. Called by scripts/windows-msi.sh before the package is signed.

The summary information is a property set in the stream "\\x05SummaryInformation" of the MSI's
compound file; the stream is small, so it lives in the mini stream, whose sectors need not lie
one after another in the file. Only what reaching that stream needs is read here.
"""

import struct
import sys

FREE, END = 0xFFFFFFFF, 0xFFFFFFFE
STREAM = "\x05SummaryInformation"
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
# Seconds from 1601 (where Windows counts file times from) to 1970.
EPOCH_1601 = 11644473600


class CompoundFile:
    def __init__(self, data):
        if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
            raise ValueError("not a compound file")
        self.data = data
        self.sector_size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini_size = 1 << struct.unpack_from("<H", data, 0x20)[0]
        fat_count, self.first_directory = struct.unpack_from("<II", data, 0x2C)
        self.mini_cutoff, first_minifat, minifat_count, first_difat, difat_count = \
            struct.unpack_from("<IIIII", data, 0x38)
        fat_sectors = [s for s in struct.unpack_from("<109I", data, 0x4C) if s != FREE]
        per_sector = self.sector_size // 4
        sector = first_difat
        for _ in range(difat_count):
            entries = struct.unpack_from("<%dI" % per_sector, data, self.offset(sector))
            fat_sectors += [s for s in entries[:-1] if s != FREE]
            sector = entries[-1]
        fat_sectors = fat_sectors[:fat_count]
        self.fat = []
        for s in fat_sectors:
            self.fat += struct.unpack_from("<%dI" % per_sector, data, self.offset(s))
        self.minifat = []
        for s in self.chain(first_minifat):
            self.minifat += struct.unpack_from("<%dI" % per_sector, data, self.offset(s))

    def offset(self, sector):
        return (sector + 1) * self.sector_size

    def chain(self, sector):
        sectors = []
        while sector not in (END, FREE):
            if len(sectors) > len(self.fat):
                raise ValueError("a sector chain that loops")
            sectors.append(sector)
            sector = self.fat[sector]
        return sectors

    def entries(self):
        for sector in self.chain(self.first_directory):
            base = self.offset(sector)
            for at in range(base, base + self.sector_size, 128):
                length = struct.unpack_from("<H", self.data, at + 64)[0]
                name = self.data[at:at + max(length - 2, 0)].decode("utf-16-le")
                kind = self.data[at + 66]
                start, size = struct.unpack_from("<II", self.data, at + 116)
                yield name, kind, start, size

    def stream_offsets(self, name):
        """Where each byte of the named stream is in the file."""
        entries = list(self.entries())
        root_start = entries[0][2]
        for entry_name, kind, start, size in entries:
            if entry_name == name and kind == 2:
                break
        else:
            raise ValueError("no stream " + repr(name))
        if size >= self.mini_cutoff:
            return [self.offset(s) + i for s in self.chain(start)
                    for i in range(self.sector_size)][:size]
        mini_stream = [self.offset(s) + i for s in self.chain(root_start)
                       for i in range(self.sector_size)]
        offsets = []
        sector = start
        while sector not in (END, FREE) and len(offsets) < size:
            offsets += mini_stream[sector * self.mini_size:(sector + 1) * self.mini_size]
            sector = self.minifat[sector]
        return offsets[:size]


def main():
    path, epoch, package_code = sys.argv[1], int(sys.argv[2]), sys.argv[3].upper()
    if len(package_code) != 38 or not (package_code[0], package_code[-1]) == ("{", "}"):
        sys.exit("the package code must be a {GUID}, not " + package_code)
    data = bytearray(open(path, "rb").read())
    offsets = CompoundFile(data).stream_offsets(STREAM)
    stream = bytes(data[o] for o in offsets)

    def write(at, value):
        for i, byte in enumerate(value):
            data[offsets[at + i]] = byte

    section = struct.unpack_from("<I", stream, 44)[0]
    count = struct.unpack_from("<I", stream, section + 4)[0]
    properties = dict(struct.unpack_from("<%dI" % (2 * count), stream, section + 8)[i:i + 2]
                      for i in range(0, 2 * count, 2))
    filetime = struct.pack("<Q", (epoch + EPOCH_1601) * 10_000_000)
    for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
        at = section + properties[pid]
        if struct.unpack_from("<I", stream, at)[0] != VT_FILETIME:
            sys.exit("property %d of the summary is not a time" % pid)
        write(at + 4, filetime)
    at = section + properties[PID_REVNUMBER]
    kind, length = struct.unpack_from("<II", stream, at)
    text = package_code.encode("ascii") + b"\0"
    if kind != VT_LPSTR or length != len(text):
        sys.exit("the summary's package code is not a {GUID} that can be replaced in place")
    write(at + 8, text)
    open(path, "wb").write(data)


if __name__ == "__main__":
    main()
