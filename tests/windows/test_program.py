"""The Windows program under Wine: its window, menu bar, shortcuts, window state, single instance
and the answer to a missing WebView2 runtime.

Run by tests/windows/run.sh, which provides the display (Xvfb with openbox), the Wine prefix and
these environment variables: ORVANE_BUILD (the Windows build folder) and WINE (the wine64
loader). The web view itself cannot run under Wine: the runtime is never there. The shipped
program, orvane.exe, then tells the user and ends; orvane_wine_test.exe, the same program but
for win_variant.cpp, keeps its window without a page, logs each menu command it dispatches and
writes out its menu bar on request, and so lets the window, the menu and the window state be
tested. The probe (tests/windows/probe.cpp) reads and moves the window through the Win32 API
from another process.
"""

import json
import os
import pathlib
import struct
import subprocess
import unittest

from wine_world import BUILD, LOCAL, PATIENCE, ROAMING, STATE_FILE, WINE, probe, wait_for, xdotool


class Program:
    """One run of a build of the program, its standard error collected in a file."""

    def __init__(self, name, log, arguments=()):
        self.log = log
        with open(log, "w") as errors:
            self.process = subprocess.Popen([WINE, str(BUILD / name), *arguments],
                                            stdout=subprocess.DEVNULL, stderr=errors)

    def lines(self):
        return pathlib.Path(self.log).read_text(errors="replace").splitlines()

    def wait_for_line(self, prefix):
        return wait_for(lambda: next((l for l in self.lines() if l.startswith(prefix)), None),
                        "a line " + prefix)

    def wait_for_window(self):
        return wait_for(lambda: (lambda w: w if w and w["visible"] else None)(probe("window")),
                        "the main window")

    def ended(self):
        return self.process.wait(timeout=PATIENCE)

    def close(self):
        probe("close")
        return self.ended()


def press(keys):
    """Types a shortcut into the main window as the user would, through the X server."""
    window = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^ORVANE$"),
                      "the window on the display")[0]
    xdotool("windowactivate", "--sync", window)
    xdotool("key", "--clearmodifiers", keys)


class WindowsProgramTest(unittest.TestCase):
    def setUp(self):
        # Each test starts as a first run: nothing remembered.
        for path in (STATE_FILE, ROAMING / ".place.json"):
            path.unlink(missing_ok=True)
        self.logs = pathlib.Path(os.environ.get("TMPDIR", "/tmp"))

    def start(self, name="orvane_wine_test.exe", arguments=()):
        program = Program(name, self.logs / (self.id().rsplit(".", 1)[-1] + ".log"), arguments)
        self.addCleanup(lambda: program.process.poll() is None and program.process.kill())
        return program

    def test_window_opens_with_its_sizes_and_the_menu_bar(self):
        program = self.start()
        window = program.wait_for_window()
        self.assertEqual(window["title"], "ORVANE")
        self.assertEqual(window["client"], [1440, 900])
        self.assertTrue(window["has_menu"])
        # Microsoft's loader ran, beside the executable, and found no runtime.
        program.wait_for_line("web view unavailable: no WebView2 runtime")

        probe("describe-menu")
        bar = json.loads(program.wait_for_line("menu bar: ")[len("menu bar: "):])
        self.assertEqual([m["text"] for m in bar],
                         ["&ORVANE", "&File", "&Edit", "&View", "&Go", "&Window", "&Help"])
        items = {item["text"]: item["enabled"]
                 for menu in bar for item in menu["items"] if "text" in item}
        for text, enabled in [("About ORVANE", True), ("Settings...\tCtrl+,", True),
                              ("Services", False), ("Hide Others\tCtrl+Alt+H", False),
                              ("New Invoice\tCtrl+Shift+N", True), ("Zoom In\tCtrl+=", True),
                              ("Toggle Full Screen", False), ("Tasks", True),
                              ("Compliance", True), ("Zoom", True)]:
            self.assertEqual(items.get(text), enabled, text)

        # The least size holds whatever is asked of the window.
        self.assertEqual(probe("resize", "300", "200")["client"], [1000, 680])
        self.assertEqual(program.close(), 0)

    def test_about_from_the_menu(self):
        program = self.start()
        program.wait_for_window()
        # The first item of the first menu, reached from the keyboard as a user reaches it.
        press("F10")
        xdotool("key", "Return")
        xdotool("key", "Return")
        about = wait_for(lambda: probe("message-box"), "the About dialog")
        self.assertEqual(about["title"], "About ORVANE")
        self.assertTrue(about["owned_by_main"])
        for line in ["Name: ORVANE", "Version: 1.0.0", "Copyright \u00a9 2026"]:
            self.assertIn(line, about["text"])
        dialog = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^About ORVANE$"),
                          "the dialog on the display")[0]
        xdotool("windowactivate", "--sync", dialog)
        # Its OK button, from the keyboard. (Esc, which the dialog allows on Windows, does
        # nothing in Wine 8's task dialog.)
        xdotool("key", "Return")
        wait_for(lambda: probe("message-box") is None, "the About dialog closed")
        self.assertTrue(probe("window")["visible"])
        self.assertEqual(program.close(), 0)

    def test_shortcuts_reach_the_dispatch(self):
        program = self.start()
        program.wait_for_window()
        cases = [("ctrl+2", "go_matters"), ("ctrl+shift+n", "new_invoice"),
                 ("ctrl+comma", "settings"), ("ctrl+equal", "zoom_in"),
                 ("ctrl+minus", "zoom_out"), ("ctrl+0", "zoom_reset"), ("ctrl+r", "reload")]
        for keys, _ in cases:
            press(keys)
        commands = wait_for(
            lambda: (lambda c: c if len(c) >= len(cases) else None)(
                [l[len("menu command: "):] for l in program.lines()
                 if l.startswith("menu command: ")]),
            "every command")
        self.assertEqual(commands, [command for _, command in cases])
        # A greyed-out item does nothing through its shortcut either: the window stays.
        press("ctrl+alt+h")
        self.assertTrue(probe("window")["visible"])
        self.assertEqual(program.close(), 0)

    def test_window_state_survives_a_restart(self):
        program = self.start()
        program.wait_for_window()
        probe("move", "120", "80")
        moved = probe("resize", "1300", "850")
        self.assertEqual(program.close(), 0)
        record = json.loads(STATE_FILE.read_text())["main"]
        self.assertEqual((record["x"], record["y"]), (120, 80))
        self.assertEqual([record["width"], record["height"]], moved["client"])

        program = self.start()
        window = program.wait_for_window()
        self.assertEqual(window["outer"], moved["outer"])
        self.assertEqual(window["client"], moved["client"])
        self.assertFalse(window["maximized"])
        wait_for(lambda: probe("maximize")["maximized"], "the window maximised")
        self.assertEqual(program.close(), 0)

        # Maximised: the size and place it returns to are kept.
        program = self.start()
        self.assertTrue(program.wait_for_window()["maximized"])
        self.assertEqual(program.close(), 0)
        record = json.loads(STATE_FILE.read_text())["main"]
        self.assertTrue(record["maximized"])
        self.assertEqual((record["prev_x"], record["prev_y"]), (120, 80))
        self.assertEqual([record["width"], record["height"]], moved["client"])

    def test_second_launch_brings_the_first_back(self):
        first = self.start()
        first.wait_for_window()
        press("ctrl+h")
        wait_for(lambda: not probe("window")["visible"], "the window hidden by Ctrl+H")
        second = self.start()
        self.assertEqual(second.ended(), 0)
        window = wait_for(lambda: (lambda w: w if w["visible"] else None)(probe("window")),
                          "the first window shown again")
        self.assertEqual(window["title"], "ORVANE")
        self.assertEqual(probe("count")["count"], 1)
        self.assertEqual(first.close(), 0)

    def test_executable_carries_its_resources_and_protections(self):
        resources = probe("resources", "Z:" + str(BUILD / "orvane.exe"))
        self.assertEqual(resources, {"icon_group": True, "ProductName": "ORVANE",
                                     "ProductVersion": "1.0.0", "CompanyName": "brevonco"})
        # The PE header: a GUI program with ASLR (high entropy) and DEP. GCC has no Control Flow
        # Guard, so that flag stays clear.
        image = (BUILD / "orvane.exe").read_bytes()
        header = struct.unpack_from("<I", image, 0x3C)[0]
        optional = header + 24
        self.assertEqual(struct.unpack_from("<H", image, optional)[0], 0x20B)  # PE32+
        subsystem, characteristics = struct.unpack_from("<HH", image, optional + 68)
        self.assertEqual(subsystem, 2)  # Windows GUI
        for flag, name in [(0x20, "high entropy"), (0x40, "ASLR"), (0x100, "DEP")]:
            self.assertTrue(characteristics & flag, name)
        self.assertFalse(characteristics & 0x4000, "Control Flow Guard")

    def test_addresses_on_the_command_line_arrive_whole(self):
        # A character that the ANSI code page cannot hold: read from the wide command line, it
        # reaches the program as UTF-8 (and is escaped in the line that says it was ignored).
        program = self.start(arguments=["ftp://\u03c9mega.example/"])
        line = program.wait_for_line("ORVANE: ignored")
        self.assertIn("ftp://\\xcf\\x89mega.example/", line)
        program.wait_for_window()
        self.assertEqual(program.close(), 0)

    def test_missing_runtime_is_told_and_ends_the_program(self):
        # What an earlier run left must stay exactly as it was.
        ROAMING.mkdir(parents=True, exist_ok=True)
        remembered = '{\n  "main": {"width": 1200, "height": 760, "x": 40, "y": 30, ' \
                     '"prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, ' \
                     '"decorated": true, "fullscreen": false}\n}'
        STATE_FILE.write_text(remembered)
        program = self.start("orvane.exe")
        box = wait_for(lambda: probe("message-box"), "the message box")
        self.assertEqual(box["title"], "ORVANE")
        self.assertIn("needs the Microsoft Edge WebView2 Runtime", box["text"])
        self.assertIn("https://go.microsoft.com/fwlink/p/?LinkId=2124703", box["text"])
        self.assertTrue(box["owned_by_main"])
        # The user answers the box as a user does: its OK button, by the keyboard.
        boxes = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^ORVANE$"),
                         "the box on the display")
        xdotool("windowactivate", "--sync", boxes[-1])
        xdotool("key", "Return")
        self.assertNotEqual(program.ended(), 0)
        self.assertEqual(STATE_FILE.read_text(), remembered)
        self.assertFalse(LOCAL.exists())


if __name__ == "__main__":
    unittest.main()
