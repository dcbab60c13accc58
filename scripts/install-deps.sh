#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the client need.
# Idempotent: packages already present are not fetched again. Works as root or through sudo.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libidn2-dev libsqlite3-dev libenchant-2-dev
  libgtest-dev googletest
  # run: the web view's sandbox
  bubblewrap xdg-dbus-proxy
  # end-to-end tests: display, window manager, input, namespaces, TLS, screenshots
  xvfb openbox xdotool wmctrl x11-utils dbus dbus-x11 at-spi2-core iproute2 util-linux
  openssl ca-certificates python3 imagemagick procps psmisc
  # end-to-end tests: reading native dialogs through the accessibility bus
  python3-gi gir1.2-atspi-2.0
  # end-to-end tests: another program's clipboard and drags (GTK from Python), and a sound server
  # with a silent microphone, without which the engine asks for no capture at all
  gir1.2-gtk-3.0 pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio
  # end-to-end smoke tests on Wayland: a headless compositor
  weston
  # end-to-end tests: a compositing window manager, under which GTK draws its own decorations
  metacity
  # end-to-end tests: a dictionary for spell checking
  hunspell-en-us
  # hardening: sanitizers and fuzzing
  clang libclang-rt-14-dev
  # packaging checks
  desktop-file-utils appstream dpkg-dev file binutils-mingw-w64-x86-64 librsvg2-bin lintian
  # the portable layers built for Windows and their unit tests run under Wine
  g++-mingw-w64-x86-64-posix wine64
  # the Windows program: the WebView2 SDK fetched from NuGet, and the public suffix list it carries
  curl unzip publicsuffix
  # the Windows installer: built from its WiX description, signed and verified
  msitools wixl osslsigncode
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
