#!/usr/bin/env bash
# Packs a Windows build into the installer, orvane.msi, and signs both the program and the
# installer when a certificate is given.
#
#   scripts/windows-msi.sh BUILD_DIR [OUT_DIR [VERSION]]
#
# BUILD_DIR is a Windows build (scripts/windows.sh makes one and calls this script);
# OUT_DIR (default BUILD_DIR/installer), emptied first, receives orvane.msi and, in files/, what
# it installs.
# VERSION stands in for the program's version in the installer only, which is how the tests
# make a newer and an older package to upgrade and downgrade with.
#
# The package is built by wixl from the description that CMake writes with the program's
# identity (resources/windows/orvane.wxs.in), then finished with msibuild, as wixl cannot say
# everything itself: registry values under HKMU (wixl writes a root that Windows Installer does
# not know) and the Start-menu shortcut's AppUserModelID (a table wixl does not have).
#
# Signing: ORVANE_SIGNING_PFX names a PKCS#12 file with the certificate and its key and
# ORVANE_SIGNING_PASSWORD holds its password; with ORVANE_SIGNING_TIMESTAMP_URL also set, the
# signatures are timestamped by that RFC 3161 service. orvane.exe is signed after it is
# stripped and before it goes into the package, then the package itself; both with SHA-256.
#
# Reproducible: two runs on one commit make the same bytes (apart from what a signature's time
# adds). The time written into the package is SOURCE_DATE_EPOCH, or else the date of the latest
# entry of resources/debian/changelog, as for the .deb; the package code is derived from what
# the package holds.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(cd "${1:?usage: scripts/windows-msi.sh BUILD_DIR [OUT_DIR [VERSION]]}" && pwd)
out=${2:-$build/installer}
generated="$build/generated/windows"
# shellcheck source=/dev/null
. "$generated/msi.env"
version=${3:-$version}
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "windows-msi.sh: the version must be three numbers, not \"$version\"" >&2
  exit 2
fi
epoch=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l resources/debian/changelog -S Timestamp)}

# What an earlier run made goes first, so that a run that stops leaves nothing to be taken for
# its result.
rm -rf "$out"
pfx=${ORVANE_SIGNING_PFX:-}
password_set=${ORVANE_SIGNING_PASSWORD+set}
if [ -n "$pfx" ] && [ -z "$password_set" ]; then
  echo "windows-msi.sh: ORVANE_SIGNING_PFX is set but ORVANE_SIGNING_PASSWORD is not" >&2
  exit 2
fi
if [ -z "$pfx" ] && [ -n "$password_set" ]; then
  echo "windows-msi.sh: ORVANE_SIGNING_PASSWORD is set but ORVANE_SIGNING_PFX is not" >&2
  exit 2
fi
if [ -n "$pfx" ] && [ ! -r "$pfx" ]; then
  echo "windows-msi.sh: cannot read the certificate ORVANE_SIGNING_PFX names: $pfx" >&2
  exit 2
fi

sign() {
  local file=$1 timestamp=()
  [ -n "${ORVANE_SIGNING_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$ORVANE_SIGNING_TIMESTAMP_URL")
  # The password goes through a pipe, not the command line, where any process could read it.
  osslsigncode sign -pkcs12 "$pfx" -readpass <(printf '%s' "$ORVANE_SIGNING_PASSWORD") \
    -h sha256 -n "$product_name" -i "https://$app_host/" "${timestamp[@]}" \
    -in "$file" -out "$file.signed" >/dev/null
  mv "$file.signed" "$file"
}

files="$out/files"
mkdir -p "$files"
# strip writes the time into the executable's header: the package's time, not the clock's.
SOURCE_DATE_EPOCH=$epoch x86_64-w64-mingw32-strip -o "$files/orvane.exe" "$build/orvane.exe"
cp "$build/WebView2Loader.dll" "$files/"
cp "$webview2_sdk/LICENSE.txt" "$files/WebView2-LICENSE.txt"
cp "$webview2_sdk/NOTICE.txt" "$files/WebView2-NOTICE.txt"
cp resources/windows/orvane.ico "$files/"
[ -n "$pfx" ] && sign "$files/orvane.exe"
# The cabinet inside the package records each file's time.
touch -d "@$epoch" "$files"/*

# The product code changes with the version, as a major upgrade wants; the package code with
# anything the package holds.
read -r product_code package_code < <(python3 - "$upgrade_code" "$version" "$generated/orvane.wxs" \
  "$files"/* <<'EOF'
import hashlib, sys, uuid
upgrade, version, *inputs = sys.argv[1:]
digest = hashlib.sha256(version.encode())
for path in inputs:
    digest.update(open(path, "rb").read())
namespace = uuid.UUID(upgrade)
print(str(uuid.uuid5(namespace, "product " + version)).upper(),
      "{%s}" % str(uuid.uuid5(namespace, "package " + digest.hexdigest())).upper())
EOF
)

msi="$out/orvane.msi"
# wixl takes the files' folder relative to the one it runs in (an absolute one trips it up).
(cd "$files" && wixl -a x64 -D ProductVersion="$version" -D ProductCode="$product_code" \
  -D PackageCode="$package_code" -D SourceDir=. -o "$msi" "$generated/orvane.wxs")
# The shortcut's AppUserModelID, the program's identifier, which it also gives itself at start.
{
  printf '%s\t%s\t%s\t%s\n' MsiShortcutProperty Shortcut_ PropertyKey PropVariantValue
  printf '%s\t%s\t%s\t%s\n' s72 s72 s255 s255
  printf '%s\t%s\n' MsiShortcutProperty MsiShortcutProperty
  printf '%s\t%s\t%s\t%s\n' StartMenuAppUserModelID StartMenuShortcut System.AppUserModel.ID \
    "$app_id"
} >"$out/MsiShortcutProperty.idt"
# wixl numbers HKMU 4, where Windows Installer's number for it is -1, and marks a custom action
# that only sets a property as one to run without impersonation, which means nothing for it.
msibuild "$msi" -q 'UPDATE `Registry` SET `Root` = -1 WHERE `Root` = 4' \
  -q 'UPDATE `CustomAction` SET `Type` = 51 WHERE `Type` = 2099' \
  -i "$out/MsiShortcutProperty.idt"
rm "$out/MsiShortcutProperty.idt"
python3 scripts/pin-msi-summary.py "$msi" "$epoch" "$package_code"

if [ -n "$pfx" ]; then
  sign "$msi"
  echo "orvane.msi $version: orvane.exe and the package signed"
else
  echo "orvane.msi $version: UNSIGNED (ORVANE_SIGNING_PFX and ORVANE_SIGNING_PASSWORD not set)"
fi
