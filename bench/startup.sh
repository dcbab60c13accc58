#!/usr/bin/env bash
# Cold start and memory of the client next to the bare engine it stands on: WebKitGTK's own
# MiniBrowser with its web process sandbox on, both loading APP_URL from the stand-in service of
# the end-to-end tests, in one run, interleaved (A B A B ...), each run from a fresh home.
#
#   bench/startup.sh BUILD_DIR [options]          (as root or through sudo; builds nothing)
#
#   --runs N              measured runs per program (default 9), after
#   --warmup W            discarded rounds (default 1) that fill the desktop's shared caches
#   --settle S            seconds after "loaded" at which memory is sampled (default 2; 0 = at once,
#                         while the first frame after the load is still being drawn)
#   --variants A,B,...    programs to run (default orvane,minibrowser-sandbox,
#                         minibrowser-nosandbox-nocomp). Built in:
#                           orvane                        BUILD_DIR/orvane
#                           orvane-nocomp                 the same with WEBKIT_DISABLE_COMPOSITING_MODE=1
#                           minibrowser-sandbox           MiniBrowser --enable-sandbox APP_URL
#                           minibrowser-sandbox-nocomp    the same with WEBKIT_DISABLE_COMPOSITING_MODE=1
#                           minibrowser-nosandbox-nocomp  MiniBrowser APP_URL with neither the sandbox
#                                                         nor compositing: the engine's own floor
#                           chromium-app                  Debian's chromium --app=APP_URL, on a profile of
#                                                         its own (installed here if missing)
#                           epiphany-app                  GNOME Web's web-app mode (epiphany-browser,
#                                                         installed here if missing)
#   --extra NAME=COMMAND  one more program (repeatable), split like a shell would; {bin} becomes
#                         BUILD_DIR/orvane and {url} APP_URL. Use `env VAR=value ...` for settings.
#   --baseline NAME       what the ratios are taken against (default minibrowser-sandbox)
#   --json FILE           every run's raw figures
#   --screenshots DIR     a screenshot of each program after its first measured run
#   --fresh-user-caches   start every run with empty font, GStreamer and shader caches too
#   --page FILE           HTML put into the body of the service's page (default: the bare page)
#   --detail              keep each process's largest mappings in --json
#   --app                 a returning user on a real application: the service serves a single-page
#                         application (36 script modules, about 3 MB, generated from a fixed seed;
#                         two style sheets, two web fonts, all cached for a year; one API answer
#                         before the first screen, which then sends a "ready" beacon). Every program
#                         keeps one home from run to run, filled by the warm-up round, so each
#                         measured start finds cookies, HTTP cache and storage; "ready" replaces
#                         "loaded", and the report counts what still came from the network.
#   --navigate N          with --app: after each measured start the client is moved N times by its
#                         menu's navigation keys (Ctrl+2 ... Ctrl+6, Ctrl+1) and the bare engine by the
#                         same addresses typed into its location bar, each timed from the key to the
#                         next screen's ready mark, with the tree's CPU per navigation
#   --logs DIR            keep every run's output there (default: only failed runs', in /tmp)
#   --load-timeout S      give up on a run after S seconds without "loaded" (default 30)
#   --latency MS          a distant service: its name is no longer in the hosts file but comes
#                         from a name server in the namespace that answers after MS ms, and the
#                         service waits MS ms before each TLS handshake and before each answer
#                         (0 = the same path without waiting). The report then counts each
#                         program's look-ups of the name, which shows that every one paid for it.
#
# Examples:
#   bench/startup.sh build/dev                                   # 9 + 1 rounds of three programs, about 3 min
#   bench/startup.sh build/dev --runs 9 --json raw.json --screenshots shots/
#   for ms in 0 50 150; do bench/startup.sh build/dev --runs 9 --latency $ms; done
#   taskset -c 2,3 bench/startup.sh build/release --app --navigate 10 \
#     --variants orvane,minibrowser-sandbox,minibrowser-nosandbox-nocomp,chromium-app,epiphany-app
#   bench/startup.sh build/dev --variants orvane,minibrowser-sandbox,minibrowser-sandbox-nocomp \
#     --extra 'orvane-dmabuf-off=env WEBKIT_DISABLE_DMABUF_RENDERER=1 {bin}'
#
# "first frame" is the first time the centre of a new window of the program, viewable and at
# least 300x200, shows a light, even patch: the client's splash background or a page (the
# engine's empty view is white too); before that it shows the desktop or the window manager's
# frame. It is polled every 5 ms over an X connection of the benchmark's own.
# "loaded" is the arrival at the service of the page's load beacon, timed from just before the
# program is spawned; for the client that includes its reachability check. Memory is sampled
# --settle seconds after that and summed over the program's whole process tree (the program,
# WebKit's network and web processes, bwrap and xdg-dbus-proxy; the sandboxed ones live in pid
# namespaces of their own but are still its descendants here): PSS, and USS (Private_Clean +
# Private_Dirty) from smaps_rollup, and "distinct pages", the physical pages the tree maps, each
# counted once. PSS and USS fall whenever another program that maps the same libraries runs on
# the machine (the report counts such neighbours); distinct pages do not. Every run gets a new
# home, XDG folders, runtime folder and a private session bus whose desktop services
# (accessibility bus, dconf, portals where installed) are started before the clock, as on a
# logged-in desktop. The font, GStreamer and shader caches that every program of a used desktop
# shares are kept from run to run (filled by the warm-up) unless --fresh-user-caches; files the
# programs mapped before are read into the page cache before each run, as this machine evicts
# unmapped page cache in the background.
#
# The report ends with the client's targets: loaded at most 1.00x minibrowser-nosandbox-nocomp
# and 0.82x minibrowser-sandbox, PSS at most 0.76x minibrowser-sandbox (ratios of the medians),
# each marked met or missed.
# The report (markdown) goes to stdout, progress to stderr. The exit status is 0 only if every
# measured run loaded. STARTUP_BENCH_TIMEOUT (seconds, default 3600) bounds the whole run.
# Figures are comparable within one run only, and the times only on a quiet machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
e2e="$here/../tests/e2e"
build=$(cd "${1:?usage: bench/startup.sh BUILD_DIR [options]}" && pwd)
shift
[ -x "$build/orvane" ] || { echo "no orvane binary in $build: build the orvane target first" >&2; exit 2; }
if [ "${ORVANE_E2E_INSIDE:-}" != 1 ]; then
  # The peers are installed only when asked for, and outside the namespace, which has no network.
  # Not in scripts/install-deps.sh: CI runs no benchmark.
  wanted=()
  case " $* " in *chromium-app*) [ -x /usr/bin/chromium ] || wanted+=(chromium)
                                 command -v certutil >/dev/null || wanted+=(libnss3-tools) ;; esac
  case " $* " in *epiphany-app*) [ -x /usr/bin/epiphany ] || wanted+=(epiphany-browser) ;; esac
  if [ ${#wanted[@]} -gt 0 ]; then
    as_root=""
    [ "$(id -u)" -ne 0 ] && as_root=sudo
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${wanted[@]}" >&2
  fi
fi
. "$e2e/namespace.sh"
enter_namespace "$0" "$build" "$@"

prepare_namespace "$build"
latency=""
previous=""
for arg in "$@"; do
  [ "$previous" = --latency ] && latency=$arg
  case $arg in --latency=*) latency=${arg#--latency=} ;; esac
  previous=$arg
done
if [ -n "$latency" ]; then
  # The name must be looked up as on a real network: out of the hosts file, and answered by the
  # slow name server that startup.py runs on 127.0.0.1. The web process sandbox sees this mount
  # namespace's /etc, so the engine pays for the look-up as well.
  # Rewritten in place: a second mount over the first would pin its file until the end.
  awk -v host="$app_host" '!(NF == 2 && $1 == "127.0.0.1" && $2 == host)' "$work/hosts" > "$work/hosts.dns"
  cat "$work/hosts.dns" > "$work/hosts"
  printf 'nameserver 127.0.0.1\n' > "$work/resolv.conf"
  mount --bind "$work/resolv.conf" /etc/resolv.conf
fi
# Under set -e a display job that already ended would stop the clean-up half-way.
trap 'status=$?; set +e; jobs -p | xargs -r kill 2>/dev/null; wait 2>/dev/null; rm -rf "$work"
      exit $status' EXIT
start_display

PYTHONPATH="$e2e" timeout --signal=TERM "${STARTUP_BENCH_TIMEOUT:-3600}" \
  python3 "$here/startup.py" --bin "$build/orvane" "$@"
