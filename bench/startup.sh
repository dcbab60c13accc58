#!/usr/bin/env bash
# Cold start and memory of the client next to the bare engine it stands on: WebKitGTK's own
# MiniBrowser with its web process sandbox on, both loading APP_URL from the stand-in service of
# the end-to-end tests, in one run, interleaved (A B A B ...), each run from a fresh home.
#
#   bench/startup.sh BUILD_DIR [options]          (as root or through sudo; builds nothing)
#
#   --runs N              measured runs per program (default 5), after
#   --warmup W            discarded rounds (default 1) that fill the desktop's shared caches
#   --settle S            seconds after "loaded" at which memory is sampled (default 2; 0 = at once)
#   --variants A,B,...    programs to run (default orvane,minibrowser-sandbox). Built in:
#                           orvane                      BUILD_DIR/orvane
#                           orvane-nocomp               the same with WEBKIT_DISABLE_COMPOSITING_MODE=1
#                           minibrowser-sandbox         MiniBrowser --enable-sandbox APP_URL
#                           minibrowser-sandbox-nocomp  the same with WEBKIT_DISABLE_COMPOSITING_MODE=1
#   --extra NAME=COMMAND  one more program (repeatable), split like a shell would; {bin} becomes
#                         BUILD_DIR/orvane and {url} APP_URL. Use `env VAR=value ...` for settings.
#   --baseline NAME       what the ratios are taken against (default minibrowser-sandbox)
#   --json FILE           every run's raw figures
#   --screenshots DIR     a screenshot of each program after its first measured run
#   --fresh-user-caches   start every run with empty font, GStreamer and shader caches too
#   --page FILE           HTML put into the body of the service's page (default: the bare page)
#   --detail              keep each process's largest mappings in --json
#   --logs DIR            keep every run's output there (default: only failed runs', in /tmp)
#   --load-timeout S      give up on a run after S seconds without "loaded" (default 30)
#
# "loaded" is the arrival of the page's load beacon at the service, measured from just before
# the program is spawned. Memory is summed over the program's whole process tree (the program,
# WebKit's web and network processes, bwrap and xdg-dbus-proxy): PSS and USS from smaps_rollup,
# and the footprint, the distinct physical pages the tree maps, which other programs using the
# same libraries cannot lower. Every run gets a new home, XDG folders and a private session bus
# whose desktop services (accessibility bus, dconf, portals where installed) are started before
# the clock. The font, GStreamer and shader caches that every program of a used desktop shares
# are kept from run to run (filled by the warm-up) unless --fresh-user-caches.
#
# The report (markdown) goes to stdout, progress to stderr. The exit status is 0 only if every
# run loaded. Figures are comparable within one run only; run it on a quiet machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
e2e="$here/../tests/e2e"
build=$(cd "${1:?usage: bench/startup.sh BUILD_DIR [options]}" && pwd)
shift
[ -x "$build/orvane" ] || { echo "no orvane binary in $build: build the orvane target first" >&2; exit 2; }
. "$e2e/namespace.sh"
enter_namespace "$0" "$build" "$@"

prepare_namespace "$build"
# Under set -e a display job that already ended would stop the clean-up half-way.
trap 'status=$?; set +e; jobs -p | xargs -r kill 2>/dev/null; wait 2>/dev/null; rm -rf "$work"
      exit $status' EXIT
start_display

PYTHONPATH="$e2e" timeout --signal=TERM "${STARTUP_BENCH_TIMEOUT:-3600}" \
  python3 "$here/startup.py" --bin "$build/orvane" "$@"
