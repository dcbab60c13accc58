#!/usr/bin/env bash
# Runs the installer's tests under Wine (tests/windows/test_installer.py): orvane.msi installed,
# upgraded, refused and removed, per machine and per user, its link scheme opened through the
# shell, and the signatures made with a certificate of the tests' own.
#
#   tests/windows/run-installer.sh BUILD_DIR [unittest arguments...]
#
# BUILD_DIR is a Windows build with its installer (scripts/windows.sh makes both). The tests
# install into a Wine prefix of their own, BUILD_DIR/wine-installer, made afresh on every run,
# so that nothing an install leaves behind can reach the program's own tests or the next run.
# Needs xvfb, wine64, msitools, wixl, osslsigncode and openssl (scripts/install-deps.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: tests/windows/run-installer.sh BUILD_DIR}" && pwd)
shift

export WINEPREFIX="$build/wine-installer" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINE=/usr/lib/wine/wine64 ORVANE_BUILD="$build" ORVANE_SOURCE="$here/../.."
export LANG=C.UTF-8
export TMPDIR
TMPDIR=$(mktemp -d)

. "$here/display.sh"
start_display 1280x800x24
cleanup() {
  stop_display
  rm -rf "$TMPDIR"
}
trap cleanup EXIT
/usr/lib/wine/wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
"$WINE" wineboot --init >/dev/null 2>&1
# The server that made the prefix ends first; then one server for all the tests, as each
# program then starts in about a second.
/usr/lib/wine/wineserver -w
/usr/lib/wine/wineserver -p
python3 "$here/test_installer.py" -v "$@"
