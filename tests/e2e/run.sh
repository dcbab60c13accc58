#!/usr/bin/env bash
# Runs the end-to-end tests: the built client as a user runs it, under Xvfb with a window
# manager, against a stand-in HTTPS service, inside a private network and mount namespace.
#
#   tests/e2e/run.sh BUILD_DIR [--wayland] [unittest names, e.g. test_window.WindowTest]
#
# With --wayland the display is a headless Wayland compositor instead of Xvfb; only tests that
# need no X tools belong in such a run (test_smoke).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [tests...]}" && pwd)
shift
. "$here/namespace.sh"
enter_namespace "$0" "$build" "$@"

prepare_namespace "$build"
trap 'status=$?; set +e; jobs -p | xargs -r kill 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; exit $status' EXIT
if [ "${1:-}" = --wayland ]; then
  shift
  start_wayland
else
  start_display
fi

cd "$here"
if [ $# -gt 0 ]; then
  python3 -m unittest -v "$@"
else
  python3 -m unittest discover -v -s "$here" -p 'test_*.py'
fi
