"""What every Windows suite under Wine shares: the build and the Wine prefix its runner gives it,
the prefix's user folders, waiting with patience, Windows paths, and the probe.

The runners (run.sh, run_webview.sh, run-installer.sh) set ORVANE_BUILD (the Windows build
folder), WINE (the wine64 loader) and WINEPREFIX.
"""

import getpass
import json
import os
import pathlib
import subprocess
import tempfile
import time

BUILD = pathlib.Path(os.environ["ORVANE_BUILD"])
WINE = os.environ["WINE"]
PREFIX = pathlib.Path(os.environ["WINEPREFIX"])
DRIVE_C = PREFIX / "drive_c"
USER = DRIVE_C / "users" / getpass.getuser()
ROAMING = USER / "AppData" / "Roaming" / "com.brevonco.orvane"
LOCAL = USER / "AppData" / "Local" / "com.brevonco.orvane"
STATE_FILE = ROAMING / ".window-state.json"
# Generous: Wine starts slowly on a busy machine. Every wait ends as soon as its condition holds.
PATIENCE = 60.0


def wait_for(condition, what, patience=PATIENCE):
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("gave up waiting for " + what)


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def probe(*args):
    # The answer goes through a file, not a pipe: a Wine service that the probe happens to start
    # (the desktop's own process) would hold a pipe open long after the probe has ended.
    with tempfile.TemporaryFile(mode="w+") as out:
        run = subprocess.run([WINE, str(BUILD / "orvane_wine_probe.exe"), *args], stdout=out,
                             stderr=subprocess.DEVNULL, timeout=PATIENCE)
        out.seek(0)
        lines = out.read().strip().splitlines()
    return json.loads(lines[-1]) if run.returncode == 0 and lines else None


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True,
                          timeout=PATIENCE).stdout.split()
