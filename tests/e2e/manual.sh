#!/usr/bin/env bash
# Starts the client by hand against the stand-in service, on your display, to try it:
#
#   tests/e2e/manual.sh BUILD_DIR          (as root or through sudo; DISPLAY must be set)
#
# The namespace, host name, test authority and service are those of the end-to-end tests; the
# service's requests are printed as they arrive, and everything stops when the client exits.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: manual.sh BUILD_DIR}" && pwd)
. "$here/namespace.sh"
enter_namespace "$0" "$build"

prepare_namespace "$build"
trap 'status=$?; set +e; rm -rf "$work"; exit $status' EXIT
[ -n "${DISPLAY:-}" ] || start_display
cd "$here"
python3 - <<'PY'
import os, subprocess, time
from harness import Desktop, Service, Client
service = Service().start()
desktop = Desktop(os.environ["ORVANE_E2E_WORK"])
client = Client(desktop).start()
seen = 0
while client.alive():
    log = service.log()
    for r in log[seen:]:
        print(r["method"], r["path"] + ("?" + r["query"] if r["query"] else ""), flush=True)
    seen = len(log)
    time.sleep(0.2)
for url in desktop.opened():
    print("opened in the default browser:", url)
PY
