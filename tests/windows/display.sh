# Sourced by the Windows runners (run.sh, run_webview.sh, run-installer.sh): a display of the
# tests' own, and its end together with the tests' Wine server.
#
#   start_display WIDTHxHEIGHTxDEPTH [openbox]
#   stop_display
#
# The display is a free one, chosen by Xvfb itself (-displayfd), so that runs side by side on
# one machine never meet; openbox is there for the tests whose window states need a window
# manager. stop_display ends only this run's Wine server (WINEPREFIX says which), so that a
# leftover process cannot keep the next run waiting.

start_display() {
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
  display_processes=($!)
  local number
  read -r -t 30 number <&"$display_fd"
  export DISPLAY=":$number"
  if [ "${2:-}" = openbox ]; then
    openbox >/dev/null 2>&1 &
    display_processes=($! "${display_processes[@]}")
  fi
}

stop_display() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  kill "${display_processes[@]}" 2>/dev/null || true
  wait "${display_processes[@]}" 2>/dev/null || true
}
