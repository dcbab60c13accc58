#!/usr/bin/env bash
# Runs the end-to-end tests: the built client as a user runs it, under Xvfb with a window
# manager, against a stand-in HTTPS service, inside a private network and mount namespace.
#
#   tests/e2e/run.sh BUILD_DIR [unittest names, e.g. test_window.WindowTest]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [tests...]}" && pwd)
shift
. "$here/namespace.sh"
enter_namespace "$0" "$build" "$@"

prepare_namespace "$build"
# The tests' verdict is the run's status: a helper that has already exited (kill and wait then
# fail, which errexit would turn into the status) changes nothing.
trap 'status=$?; jobs -p | xargs -r kill 2>/dev/null || true; wait 2>/dev/null || true
      rm -rf "$work"; exit $status' EXIT
start_display

cd "$here"
if [ $# -gt 0 ]; then
  python3 -m unittest -v "$@"
else
  python3 -m unittest discover -v -s "$here" -p 'test_*.py'
fi
