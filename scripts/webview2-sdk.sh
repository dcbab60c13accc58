#!/usr/bin/env bash
# Restores the WebView2 SDK that the Windows program is built with: the package
# Microsoft.Web.WebView2 at the pinned version below, fetched by name and version from NuGet's
# flat container, checked against the pinned SHA-256 and unpacked into DIR (the header into
# DIR/include, the x64 loader DLL into DIR/x64). Nothing of it is ever committed.
#
#   scripts/webview2-sdk.sh DIR
#
# To move to another version, change both pins together, after reading the package's notes.
# A packager on Windows gets the same files from the same package with `nuget install
# Microsoft.Web.WebView2 -Version <version>`.
set -euo pipefail

version=1.0.4314.35
sha256=90778deb1b77e36292828b4b5833c9255c27533f40e0ddd55891ae718944edc4

dir=${1:?usage: scripts/webview2-sdk.sh DIR}
if [ -f "$dir/.restored" ] && [ "$(cat "$dir/.restored")" = "$version $sha256" ]; then
  exit 0
fi

name=microsoft.web.webview2
url="https://api.nuget.org/v3-flatcontainer/$name/$version/$name.$version.nupkg"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
curl -fsSL --retry 3 -o "$work/package.nupkg" "$url"
echo "$sha256  $work/package.nupkg" | sha256sum --check --quiet -
# Only what the build and the program need: the C++ header and the 64-bit loader, with the
# package's licence, which has to travel with the loader wherever it is shipped.
unzip -q -o "$work/package.nupkg" -d "$work/unpacked" 'build/native/include/WebView2.h' \
  'build/native/x64/WebView2Loader.dll' LICENSE.txt NOTICE.txt
rm -rf "$dir"
mkdir -p "$dir/include" "$dir/x64"
cp "$work/unpacked/build/native/include/WebView2.h" "$dir/include/"
cp "$work/unpacked/build/native/x64/WebView2Loader.dll" "$dir/x64/"
cp "$work/unpacked/LICENSE.txt" "$work/unpacked/NOTICE.txt" "$dir/"
echo "$version $sha256" >"$dir/.restored"
