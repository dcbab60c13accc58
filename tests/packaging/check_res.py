#!/usr/bin/env python3
"""Checks the compiled Windows resources (.res) of the executable against the build's constants.

Usage: check_res.py RES BUILD_CONFIG_H

Reads what Windows reads: the version resource (fixed part, string table, translation), the
manifest and the icon group that the program loads its window icon from.
"""

import struct
import sys
import xml.etree.ElementTree as ET

from facts import Report, build_constants, png_size

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
APP_ICON_ID = 32512
ICON_SIDES = [16, 24, 32, 48, 64, 256]
MANIFEST_NS = "{urn:schemas-microsoft-com:asm.v1}"


def align4(n):
    return (n + 3) & ~3


def read_id(data, pos):
    """A resource type or name: 0xFFFF and a number, or a NUL-terminated UTF-16 string."""
    if struct.unpack_from("<H", data, pos)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def read_resources(data):
    """{(type, name): (language, bytes)} of a .res file."""
    resources = {}
    pos = 0
    while pos + 8 <= len(data):
        size, header_size = struct.unpack_from("<II", data, pos)
        kind, after = read_id(data, pos + 8)
        name, after = read_id(data, after)
        _, _, language = struct.unpack_from("<IHH", data, align4(after))
        body = data[pos + header_size:pos + header_size + size]
        if size:
            resources[(kind, name)] = (language, body)
        pos = align4(pos + header_size + size)
    return resources


def read_version_node(data, pos):
    """One node of a VS_VERSIONINFO tree: (key, value, children)."""
    length, value_length, text = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_start = pos + 6
    key_end = key_start
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    value_bytes = value_length * 2 if text else value_length
    value = data[value_start:value_start + value_bytes]
    if text:
        value = value.decode("utf-16-le").rstrip("\0")
    children = []
    child = align4(value_start + value_bytes)
    while child < end:
        node, child = read_version_node(data, child)
        children.append(node)
    return (key, value, children), align4(end)


def check_version(report, body, constants):
    (key, fixed, children), _ = read_version_node(body, 0)
    report.equal("version resource key", key, "VS_VERSION_INFO")
    signature, _, file_ms, file_ls, product_ms, product_ls, _, _, os_, kind, _, _, _ = (
        struct.unpack("<13I", fixed))
    report.equal("fixed version signature", signature, 0xFEEF04BD)
    major, minor, patch = (int(p) for p in constants["VERSION"].split("."))
    four_part = (major << 16 | minor, patch << 16)
    report.equal("FILEVERSION", (file_ms, file_ls), four_part)
    report.equal("PRODUCTVERSION", (product_ms, product_ls), four_part)
    report.equal("FILEOS and FILETYPE (NT 32-bit Windows, application)", (os_, kind),
                 (0x40004, 1))
    blocks = {k: c for k, _, c in children}
    tables = blocks.get("StringFileInfo", [])
    report.equal("string tables", [k for k, _, _ in tables], ["000004b0"])
    strings = {k: v for k, v, _ in tables[0][2]} if tables else {}
    report.equal("version strings", strings, {
        "CompanyName": constants["COMPANY_NAME"],
        "FileDescription": constants["PRODUCT_NAME"],
        "FileVersion": constants["VERSION"],
        "LegalCopyright": constants["COPYRIGHT"],
        "ProductName": constants["PRODUCT_NAME"],
        "ProductVersion": constants["VERSION"],
    })
    translations = {k: v for k, v, _ in blocks.get("VarFileInfo", [])}
    report.equal("Translation (language, code page)",
                 translations.get("Translation"), struct.pack("<HH", 0x0000, 0x04b0))


def check_manifest(report, body):
    root = ET.fromstring(body)
    tags = sorted(element.tag.replace(MANIFEST_NS, "") for element in root.iter())
    # Only the common-controls dependency: no DPI awareness, no execution level, nothing else.
    report.equal("manifest elements", tags,
                 ["assembly", "assemblyIdentity", "dependency", "dependentAssembly"])
    identity = root.find(f"{MANIFEST_NS}dependency/{MANIFEST_NS}dependentAssembly/"
                         f"{MANIFEST_NS}assemblyIdentity")
    report.equal("manifest dependency", identity.attrib if identity is not None else None, {
        "type": "win32",
        "name": "Microsoft.Windows.Common-Controls",
        "version": "6.0.0.0",
        "processorArchitecture": "*",
        "publicKeyToken": "6595b64144ccf1df",
        "language": "*",
    })


def check_icon_group(report, body, resources):
    reserved, kind, count = struct.unpack_from("<HHH", body, 0)
    report.equal("icon group header (reserved, type)", (reserved, kind), (0, 1))
    sides = []
    for i in range(count):
        width, height, _, _, planes, bits, size, icon_id = struct.unpack_from(
            "<BBBBHHIH", body, 6 + 14 * i)
        side = width or 256
        sides.append(side)
        image = resources.get((RT_ICON, icon_id), (None, b""))[1]
        report.check(f"icon {side}x{side}: 32-bit, planes 1, PNG of that size, size as declared",
                     (width, planes, bits, len(image), png_size(image)) ==
                     (height, 1, 32, size, (side, side)),
                     f"planes {planes} bits {bits} declared {size} has {len(image)} "
                     f"png {png_size(image)}")
    report.equal("icon group sides", sorted(sides), ICON_SIDES)


def main(res_path, header_path):
    report = Report()
    constants = build_constants(header_path)
    with open(res_path, "rb") as f:
        resources = read_resources(f.read())
    wanted = {(RT_VERSION, 1): "version resource 1", (RT_MANIFEST, 1): "manifest 1",
              (RT_GROUP_ICON, APP_ICON_ID): f"icon group {APP_ICON_ID}"}
    for key, label in wanted.items():
        if report.check(f"{label} present", key in resources):
            report.equal(f"{label} language (neutral)", resources[key][0], 0)
    if report.failed:
        report.exit()
    check_version(report, resources[(RT_VERSION, 1)][1], constants)
    check_manifest(report, resources[(RT_MANIFEST, 1)][1])
    check_icon_group(report, resources[(RT_GROUP_ICON, APP_ICON_ID)][1], resources)
    report.exit()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check_res.py RES BUILD_CONFIG_H")
    main(sys.argv[1], sys.argv[2])
