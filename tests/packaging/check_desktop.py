#!/usr/bin/env python3
"""Checks that the installed desktop entry, AppStream metadata and icons agree with the program.

Usage: check_desktop.py PREFIX BUILD_CONFIG_H

The validators check each file on its own; this checks that they name the program the
way it names itself: the window's class and the theme icon by its identifier, its name and
description, the executable's name and the link scheme it reads, the publisher and the release
that was built.
"""

import configparser
import os
import sys
import xml.etree.ElementTree as ET

from facts import Report, build_constants, png_size

ICON_SIDES = [16, 24, 32, 48, 64, 128, 256]


def check_desktop_entry(report, prefix, c):
    path = os.path.join(prefix, "share/applications", c["IDENTIFIER"] + ".desktop")
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    group = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
    exec_program = group.get("Exec", "").split(" ")[0]
    report.equal("desktop entry Name, Comment, Icon, StartupWMClass, Exec", {
        key: group.get(key) for key in ("Name", "Comment", "Icon", "StartupWMClass")
    } | {"Exec": exec_program}, {
        "Name": c["PRODUCT_NAME"], "Comment": c["DESCRIPTION"], "Icon": c["IDENTIFIER"],
        "StartupWMClass": c["IDENTIFIER"], "Exec": c["PACKAGE_NAME"],
    })
    report.check("desktop entry Exec names an installed program",
                 os.access(os.path.join(prefix, "bin", exec_program), os.X_OK), exec_program)
    # Links of the program's own scheme start it with the link as its one argument.
    report.equal("desktop entry Exec passes one address", group.get("Exec", "").split(" ")[1:],
                 ["%u"])
    report.check("desktop entry declares the link scheme",
                 f"x-scheme-handler/{c['LINK_SCHEME']}" in group.get("MimeType", "").split(";"),
                 group.get("MimeType"))
    report.check("desktop entry is in the Office category",
                 "Office" in group.get("Categories", "").split(";"), group.get("Categories"))


def check_metainfo(report, prefix, c):
    path = os.path.join(prefix, "share/metainfo", c["IDENTIFIER"] + ".metainfo.xml")
    root = ET.parse(path).getroot()
    text = lambda tag: (root.findtext(tag) or "").strip()
    releases = [r.get("version") for r in root.findall("releases/release")]
    report.equal("metainfo id, name, developer, binary, launchable", {
        "id": text("id"), "name": text("name"), "developer_name": text("developer_name"),
        "developer": text("developer/name"), "binary": text("provides/binary"),
        "launchable": text("launchable[@type='desktop-id']"),
    }, {
        "id": c["IDENTIFIER"], "name": c["PRODUCT_NAME"], "developer_name": c["AUTHORS"],
        "developer": c["AUTHORS"], "binary": c["PACKAGE_NAME"],
        "launchable": c["IDENTIFIER"] + ".desktop",
    })
    report.equal("metainfo newest release is the version built", releases[:1], [c["VERSION"]])
    report.check("metainfo has a summary, a description and a content rating",
                 text("summary") and root.find("description/p") is not None
                 and root.find("content_rating") is not None)


def check_icons(report, prefix, c):
    apps = os.path.join(prefix, "share/icons/hicolor/{}/apps/" + c["IDENTIFIER"])
    for side in ICON_SIDES:
        path = apps.format(f"{side}x{side}") + ".png"
        size = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                size = png_size(f.read())
        report.equal(f"theme icon {side}x{side} is a PNG of that size", size, (side, side))
    svg = apps.format("scalable") + ".svg"
    try:
        tag = ET.parse(svg).getroot().tag
    except (OSError, ET.ParseError) as e:
        tag = str(e)
    report.equal("scalable theme icon is an SVG", tag, "{http://www.w3.org/2000/svg}svg")


def main(prefix, header_path):
    report = Report()
    constants = build_constants(header_path)
    check_desktop_entry(report, prefix, constants)
    check_metainfo(report, prefix, constants)
    check_icons(report, prefix, constants)
    report.exit()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check_desktop.py PREFIX BUILD_CONFIG_H")
    main(sys.argv[1], sys.argv[2])
