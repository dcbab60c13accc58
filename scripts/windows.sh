#!/usr/bin/env bash
# Builds the client for 64-bit Windows with Debian's mingw-w64: orvane.exe, the portable layers
# and their unit tests, and runs the tests under Wine: the unit tests, then the program's own
# (tests/windows/run.sh: its window, menu, shortcuts, window state, single instance and the
# missing WebView2 runtime), then the shipped program on a stand-in for the WebView2 runtime
# (tests/windows/run_webview.sh).
#
#   scripts/windows.sh [BUILD_DIR]        (default build/windows)
#
# Brotli has no Windows build in Debian, so its source comes from Debian's source archive, the
# very source that libbrotli1 is built from: apt fetches it once into BUILD_DIR/deps/brotli, where
# the build looks for it, with a list of its own (the machine's apt sources stay as they are) and
# checks it against the archive's signed index. Wine's settings live in BUILD_DIR/wine, not in
# the user's ~/.wine. The build is the windows preset's (CMakePresets.json), in BUILD_DIR; once
# this script has run, `cmake --preset windows` and its build and test presets work on their own
# for build/windows.
# Needs g++-mingw-w64-x86-64-posix, wine64, dpkg-dev, curl, unzip, xvfb, openbox and xdotool
# (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps="$build/deps"
started=$SECONDS
phase_started=$SECONDS
phase() {
  printf '=== %s (after %d s)\n' "$*" $((SECONDS - phase_started))
  phase_started=$SECONDS
}

brotli="$deps/brotli"
if [ ! -f "$brotli/c/include/brotli/decode.h" ]; then
  phase "fetching Brotli's source from Debian"
  rm -rf "$deps"
  mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial"
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian $codename main" >"$deps/apt/sources.list"
  apt_options=(-o Dir::Etc::SourceList="$deps/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
               -o Dir::State::Lists="$deps/apt/lists" -o Dir::Cache="$deps/apt/cache"
               -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get -qq "${apt_options[@]}" update
  (cd "$deps" && apt-get -qq "${apt_options[@]}" source --download-only brotli)
  # The index that apt checked the files against is signed; the .dsc's own signature would
  # need Debian's keyring of developers, which this machine does not have.
  (cd "$deps" && dpkg-source --no-check -x brotli_*.dsc brotli >/dev/null)
  rm -rf "$deps/apt"
fi

# The WebView2 SDK, pinned by version and hash; never committed.
phase "restoring the WebView2 SDK"
scripts/webview2-sdk.sh "$deps/webview2"

export WINEPREFIX="$build/wine" WINEDEBUG=-all
# No Mono, Gecko or desktop menu entries: nothing here needs them, and setting them up is slow.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  phase "making a Wine prefix"
  "$wine" wineboot --init >/dev/null 2>&1
fi
phase "configuring"
cmake --preset windows -B "$build" -DORVANE_BROTLI_SOURCE_DIR="$brotli" \
  -DORVANE_WEBVIEW2_SDK_DIR="$deps/webview2" >/dev/null
phase "building"
cmake --build "$build"
phase "unit tests under Wine"
ctest --test-dir "$build" --output-on-failure -L windows
phase "the program's tests under Wine"
tests/windows/run.sh "$build"
phase "the web view's tests under Wine, on the stand-in runtime"
tests/windows/run_webview.sh "$build"
# --- The installer: orvane.msi, signed when ORVANE_SIGNING_PFX and ORVANE_SIGNING_PASSWORD are
# set (scripts/windows-msi.sh says how), and its tests under Wine in a prefix of their own
# (tests/windows/run-installer.sh). Needs msitools, wixl, osslsigncode and openssl.
phase "packing the installer"
scripts/windows-msi.sh "$build"
phase "the installer's tests under Wine"
tests/windows/run-installer.sh "$build"
# --- end of the installer
phase "done in $((SECONDS - started)) s"
