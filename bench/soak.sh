#!/usr/bin/env bash
# Soak of the real client: thousands of menu events, navigations, zoom changes, downloads and
# window moves mixed at random (fixed seed) against the stand-in service, for a bounded time.
# Afterwards: the process is alive, its memory has stopped growing (PSS of the whole process
# tree, sampled), no download overwrote a file, and the state file written at exit is valid.
#
#   bench/soak.sh BUILD_DIR [SECONDS=180] [SEED=20261215] [--app] [--idle-every S] [--idle S]
#                 [--settle S] [--after S]                     (as root or through sudo)
#
# --app: the service serves the start-up benchmark's application (bench/app_shape.py) at every
# /app address; every minute (--idle-every) the soak stops for --idle (20) s and measures the
# tree's CPU and wake-ups over the quiet part (after the first --settle (5) s, while the last
# actions' work still goes on), and at the end the sandboxed bare engine's idle on
# the same application; memory growth is also given from second --after (300) to the end, both
# of the samples taken during actions and of the tree's memory at the end of each pause.
# SECONDS counts the pauses too: --idle-every 90 --idle 40 and 2600 s make 30 minutes of actions.
#
# Not a test: it prints its figures and exits non-zero only when a check fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:?usage: soak.sh BUILD_DIR [SECONDS] [SEED]}" && pwd)
shift
. "$root/tests/e2e/namespace.sh"
enter_namespace "$0" "$build" "$@"

prepare_namespace "$build"
trap 'status=$?; set +e; jobs -p | xargs -r kill 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; exit $status' EXIT
start_display
python3 "$here/soak.py" "$@"
