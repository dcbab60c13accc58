#!/usr/bin/env bash
# Runs the end-to-end tests: the built client as a user runs it, under Xvfb with a window
# manager, against a stand-in HTTPS service, inside a private network and mount namespace in
# which the service's host name resolves to loopback and a test certificate authority is trusted.
#
#   tests/e2e/run.sh BUILD_DIR [unittest arguments, e.g. test_window.WindowTest.test_title]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [tests...]}" && pwd)
shift

if [ "${ORVANE_E2E_INSIDE:-}" != 1 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  exec $SUDO env ORVANE_E2E_INSIDE=1 PATH="$PATH" unshare --net --mount --propagation private \
    "$0" "$build" "$@"
fi

app_host=$(sed -n 's/^ORVANE_APP_HOST:STRING=//p' "$build/CMakeCache.txt")
work=$(mktemp -d /tmp/orvane-e2e.XXXXXX)
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Loopback only. A second loopback address makes glibc's address-configuration check see a
# usable address, without which GIO refuses to resolve names even from /etc/hosts.
ip link set lo up
ip addr add 127.0.0.2/8 dev lo

# The service's name resolves to loopback, and a test authority signs its certificate.
{ cat /etc/hosts; echo "127.0.0.1 $app_host"; } > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=ORVANE test authority" \
  -keyout "$work/ca.key" -out "$work/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$app_host" -keyout "$work/server.key" \
  -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' "$app_host" > "$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" \
  -CAcreateserial -days 2 -extfile "$work/ext.cnf" -out "$work/server.crt" 2>/dev/null
cat /etc/ssl/certs/ca-certificates.crt "$work/ca.crt" > "$work/ca-bundle.crt"
mount --bind "$work/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt

# A display with a window manager: geometry, focus and maximise need one.
exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>"$work/xvfb.log")
read -r display_number <&3
export DISPLAY=":$display_number"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

export ORVANE_BIN="$build/orvane"
export ORVANE_APP_HOST="$app_host"
export ORVANE_E2E_WORK="$work"
export ORVANE_SERVER_CERT="$work/server.crt"
export ORVANE_SERVER_KEY="$work/server.key"
cd "$here"
if [ $# -gt 0 ]; then
  python3 -m unittest -v "$@"
else
  python3 -m unittest discover -v -s "$here" -p 'test_*.py'
fi
