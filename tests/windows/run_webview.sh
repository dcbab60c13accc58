#!/usr/bin/env bash
# Runs the web view's tests under Wine (tests/windows/test_webview.py): the shipped orvane.exe
# beside the stand-in for the WebView2 runtime (tests/windows/standin), in a world of its own:
# a network namespace where the service's host name is this machine (its start-up check then
# meets the tests' listener, or nobody), a display (Xvfb with openbox), and a default browser
# that only writes down what it is given.
#
#   tests/windows/run_webview.sh BUILD_DIR [unittest arguments...]
#
# BUILD_DIR is a Windows build (scripts/windows.sh makes one), with its Wine prefix in
# BUILD_DIR/wine. Needs util-linux (unshare), iproute2, xvfb, openbox and wine64.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: tests/windows/run_webview.sh BUILD_DIR}" && pwd)
shift

if [ -z "${ORVANE_IN_TEST_WORLD:-}" ]; then
  # Private network and mounts: the host name and the listener on port 443 exist for these
  # tests only.
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  exec $sudo env ORVANE_IN_TEST_WORLD=1 PATH="$PATH" unshare --net --mount --propagation private \
    "$0" "$build" "$@"
fi

ip link set lo up
world=$(mktemp -d)
# The service's host is a setting of the build.
ORVANE_APP_HOST=$(sed -n 's/^ORVANE_APP_HOST:STRING=//p' "$build/CMakeCache.txt")
export ORVANE_APP_HOST
printf '127.0.0.1 localhost %s\n::1 localhost\n' "$ORVANE_APP_HOST" >"$world/hosts"
mount --bind "$world/hosts" /etc/hosts
# The default browser of the test world: Wine hands addresses to xdg-open, found on PATH.
mkdir -p "$world/bin"
cat >"$world/bin/xdg-open" <<'EOF'
#!/bin/sh
printf '%s\n' "$1" >>"$ORVANE_BROWSER_LOG"
EOF
chmod +x "$world/bin/xdg-open"
export PATH="$world/bin:$PATH" ORVANE_BROWSER_LOG="$world/browser.log"

export WINEPREFIX="$build/wine" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINE=/usr/lib/wine/wine64 ORVANE_BUILD="$build" LANG=C.UTF-8
export TMPDIR="$world"
# Wine points the user's Downloads at the home folder; the tests' downloads land in the prefix.
downloads="$WINEPREFIX/drive_c/users/$(id -un)/Downloads"
if [ -L "$downloads" ]; then
  rm "$downloads"
  mkdir -p "$downloads"
fi

. "$here/display.sh"
start_display 1920x1200x24 openbox
cleanup() {
  stop_display
  umount /etc/hosts 2>/dev/null || true
  rm -rf "$world"
}
trap cleanup EXIT
/usr/lib/wine/wineserver -p
python3 "$here/test_webview.py" -v "$@"
