#!/usr/bin/env bash
# Runs the Windows program's tests under Wine (tests/windows/test_program.py) on a display of
# their own: Xvfb with openbox, whose window management the maximised state needs.
#
#   tests/windows/run.sh BUILD_DIR [unittest arguments...]
#
# Without arguments every test runs; a test is named with its module first
# (test_desktop.DesktopTest.test_title_bar_follows_the_dark_mode).
#
# BUILD_DIR is a Windows build (scripts/windows.sh makes one), with its Wine prefix in
# BUILD_DIR/wine. Needs xvfb, openbox, xdotool and wine64 (scripts/install-deps.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: tests/windows/run.sh BUILD_DIR}" && pwd)
shift

export WINEPREFIX="$build/wine" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINE=/usr/lib/wine/wine64 ORVANE_BUILD="$build"
# Wine reads the command line in the locale's character set.
export LANG=C.UTF-8
export TMPDIR
TMPDIR=$(mktemp -d)

. "$here/display.sh"
start_display 1920x1200x24 openbox
cleanup() {
  stop_display
  rm -rf "$TMPDIR"
}
trap cleanup EXIT
# One Wine server for all the tests: each program then starts in about a second.
/usr/lib/wine/wineserver -p
[ $# -gt 0 ] || set -- test_program test_desktop
cd "$here" && python3 -m unittest -v "$@"
