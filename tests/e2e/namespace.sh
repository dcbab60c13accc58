# Sourced by run.sh and manual.sh: a private network and mount namespace in which the service's
# host name resolves to loopback and a test certificate authority is trusted.
#
# enter_namespace "$0" "$@"   re-executes the calling script inside a new namespace (as root)
# prepare_namespace BUILD     sets up loopback, /etc/hosts and the CA; exports what tests need

enter_namespace() {
  if [ "${ORVANE_E2E_INSIDE:-}" = 1 ]; then return 0; fi
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  exec $sudo env ORVANE_E2E_INSIDE=1 PATH="$PATH" DISPLAY="${DISPLAY:-}" \
    XAUTHORITY="${XAUTHORITY:-}" unshare --net --mount --propagation private "$@"
}

prepare_namespace() {
  local build=$1
  app_host=$(sed -n 's/^ORVANE_APP_HOST:STRING=//p' "$build/CMakeCache.txt")
  # Another site, with a name and an address of its own, as a payment provider or an embed has.
  other_host=other-site.test
  # A sign-in provider on the build's default list, and a firm's own server that is on no list.
  idp_host=login.microsoftonline.com
  federation_host=sts.firm.test
  # A host that begins with the service's own name, on another site's domain.
  lookalike_host="$app_host.secure-signin.test"
  work=$(mktemp -d /tmp/orvane-e2e.XXXXXX)

  # Loopback only. A second loopback address makes glibc's address-configuration check see a
  # usable address, without which GIO refuses to resolve names even from /etc/hosts.
  ip link set lo up
  ip addr add 127.0.0.2/8 dev lo
  ip addr add 127.0.0.3/8 dev lo
  ip addr add 127.0.0.4/8 dev lo

  { cat /etc/hosts; echo "127.0.0.1 $app_host"; echo "127.0.0.2 $other_host $lookalike_host"
    echo "127.0.0.3 $idp_host"; echo "127.0.0.4 $federation_host"; } > "$work/hosts"
  mount --bind "$work/hosts" /etc/hosts
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=ORVANE test authority" \
    -keyout "$work/ca.key" -out "$work/ca.crt" 2>/dev/null
  # A leaf certificate from the test authority: $work/NAME.{key,crt}, for the DNS names given,
  # the first of them its common name.
  issue() {
    local name=$1; shift
    local names
    names=$(printf 'DNS:%s,' "$@")
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$work/$name.key" \
      -out "$work/$name.csr" 2>/dev/null
    printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "${names%,}" > "$work/$name.cnf"
    openssl x509 -req -in "$work/$name.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" \
      -CAcreateserial -days 2 -extfile "$work/$name.cnf" -out "$work/$name.crt" 2>/dev/null
  }
  issue server "$app_host" "$other_host" "$lookalike_host"
  # Each sign-in host has a certificate of its own, as a real provider has.
  issue "$idp_host" "$idp_host"
  issue "$federation_host" "$federation_host"
  cat /etc/ssl/certs/ca-certificates.crt "$work/ca.crt" > "$work/ca-bundle.crt"
  mount --bind "$work/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt

  export ORVANE_BIN="$build/orvane"
  export ORVANE_APP_HOST="$app_host"
  export ORVANE_OTHER_HOST="$other_host"
  export ORVANE_E2E_WORK="$work"
  export ORVANE_SERVER_CERT="$work/server.crt"
  export ORVANE_SERVER_KEY="$work/server.key"
  export ORVANE_IDP_HOST="$idp_host" ORVANE_FEDERATION_HOST="$federation_host"
  export ORVANE_LOOKALIKE_HOST="$lookalike_host"
}

# A display with a window manager: geometry, focus and maximise need one.
start_display() {
  # The display's socket file in /tmp/.X11-unix is shared by every namespace, its abstract socket
  # is not: a display server in another namespace takes the same number and replaces or removes
  # our file, and a sandboxed web process, which reaches the display only through that file,
  # then fails to start. A private folder keeps the file ours.
  mkdir -p /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
  # Without -noreset the server starts over each time its last client leaves: the probe below
  # can be that client, and a window manager connecting meanwhile is refused and never runs.
  Xvfb -displayfd 5 -noreset -screen 0 "${1:-1920x1080x24}" -nolisten tcp 5>"$work/display" \
    2>"$work/xvfb.log" &
  # Generous waits for a busy machine; without a display or a window manager no test means
  # anything, so the run stops there and says why.
  for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.05; done
  if [ ! -s "$work/display" ]; then
    echo "the display server did not start:" >&2
    cat "$work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && return 0
    sleep 0.1
  done
  echo "the window manager did not start:" >&2
  cat "$work/openbox.log" >&2
  return 1
}

# A headless Wayland compositor instead of the X display: the tests that must hold on Wayland
# desktops run against it. Each test's user reaches its socket through a link in that user's
# runtime folder (ORVANE_WAYLAND_SOCKET), where the web view's sandbox also looks for it.
start_wayland() {
  mkdir -m 700 "$work/wayland"
  XDG_RUNTIME_DIR="$work/wayland" weston --backend=headless-backend.so --width=1920 \
    --height=1080 --socket=wayland-orvane --idle-time=0 >"$work/weston.log" 2>&1 &
  for _ in $(seq 300); do
    [ -S "$work/wayland/wayland-orvane" ] && break
    sleep 0.1
  done
  if [ ! -S "$work/wayland/wayland-orvane" ]; then
    echo "the Wayland compositor did not start:" >&2
    cat "$work/weston.log" >&2
    return 1
  fi
  unset DISPLAY
  export ORVANE_WAYLAND_SOCKET="$work/wayland/wayland-orvane"
}
