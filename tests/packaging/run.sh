#!/usr/bin/env bash
# Packaging checks: the installed desktop files, the Debian package and the Windows resources.
#
# Usage: tests/packaging/run.sh BUILD_DIR
# BUILD_DIR is a configured build tree in which the orvane target has been built. Prints one
# line a check and exits non-zero when any check fails. Writes only to a temporary directory.
set -uo pipefail
export LC_ALL=C  # one collation for sort and comm

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "usage: $0 BUILD_DIR (a configured build tree)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
header="$build/generated/orvane/build_config.h"
app_id=com.brevonco.orvane
if [ ! -x "$build/orvane" ] || [ ! -f "$header" ]; then
  echo "FAIL $build has no built orvane executable; build the orvane target first" >&2
  exit 1
fi
version=$(sed -n 's/.*std::string_view VERSION = "\(.*\)";/\1/p' "$header")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
extension="$libdir/orvane/web-extensions/liborvane-web-extension.so"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

# check DESCRIPTION COMMAND...: runs the command quietly, prints its output only on failure.
check() {
  local what=$1
  shift
  if "$@" >"$tmp/out" 2>&1; then
    echo "  ok   $what"
  else
    echo "  FAIL $what"
    sed 's/^/         /' "$tmp/out"
    failed=1
  fi
}

# python_check DESCRIPTION SCRIPT ARGS...: the script prints its own lines.
python_check() {
  local what=$1 script=$2
  shift 2
  echo "$what"
  python3 "$here/$script" "$@" || failed=1
}

# same_lines FILE_A FILE_B: the two sorted lists are equal; shows the difference otherwise.
same_lines() {
  diff <(sort "$1") <(sort "$2")
}

# check_hardening EXECUTABLE: the protections of a hardened release build, read from the binary.
# Stack-clash protection leaves probes of each page of a large stack frame ("or $0x0,(%rsp)");
# control-flow protection an endbr64 at the start of every function, which GCC emits for no
# other reason (the few in the C start-up files are far below the threshold).
check_hardening() {
  local exe=$1
  readelf -hldW --dyn-syms "$exe" >"$tmp/readelf" 2>&1
  objdump -d --no-show-raw-insn "$exe" >"$tmp/objdump" 2>&1
  check "position-independent executable" bash -c "
    grep -q 'Type:.*DYN' '$tmp/readelf' && grep -q 'FLAGS_1.*PIE' '$tmp/readelf'"
  check "full RELRO: read-only relocations, bound at start" bash -c "
    grep -q GNU_RELRO '$tmp/readelf' && grep -Eq 'BIND_NOW|FLAGS_1.* NOW' '$tmp/readelf'"
  check "stack protector (calls __stack_chk_fail)" grep -q '__stack_chk_fail' "$tmp/readelf"
  check "fortified libc calls (__*_chk)" grep -Eq ' __[a-z_]+_chk@' "$tmp/readelf"
  check "stack-clash protection (probes of large stack frames)" \
    grep -Eq 'or[q]? +\$0x0,\(%rsp\)' "$tmp/objdump"
  check "control-flow protection (endbr64 at function entries)" \
    test "$(grep -c 'endbr64' "$tmp/objdump")" -gt 200
}

# Every file that an install must put in place, relative to the prefix, and nothing else.
expected="$tmp/expected-files"
{
  echo bin/orvane
  echo "$extension"
  echo "share/applications/$app_id.desktop"
  echo "share/metainfo/$app_id.metainfo.xml"
  for side in 16 24 32 48 64 128 256; do
    echo "share/icons/hicolor/${side}x${side}/apps/$app_id.png"
  done
  echo "share/icons/hicolor/scalable/apps/$app_id.svg"
  echo share/man/man1/orvane.1.gz
  echo share/doc/orvane/changelog.gz
  echo share/doc/orvane/copyright
} >"$expected"

echo "Install into a temporary prefix"
root="$tmp/root"
check "cmake --install into $root/usr" cmake --install "$build" --prefix "$root/usr"
(cd "$root/usr" && find . -type f -printf '%P\n') >"$tmp/installed-files"
check "installs exactly the program, its web process extension, desktop entry, metadata and icons" \
  same_lines "$tmp/installed-files" "$expected"
# The engine looks the module up by this one entry point; nothing else of it is for others.
check "the web process extension exports only the engine's entry point" bash -c "
  [ \"\$(nm -D --defined-only '$root/usr/$extension' | awk '\$2 == \"T\" { print \$3 }')\" = \
    webkit_web_extension_initialize_with_user_data ]"
check "desktop-file-validate passes" \
  desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
check "appstreamcli validate --no-net passes" \
  appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"
# The tree check also finds the desktop entry that the metadata launches.
check "appstreamcli validate-tree --no-net passes" appstreamcli validate-tree --no-net "$root"
python_check "Desktop entry, metadata and icons agree with the program" \
  check_desktop.py "$root/usr" "$header"

echo "Debian package"
check "cpack -G DEB makes a package" \
  bash -c "cd '$build' && cpack -G DEB -B '$tmp/cpack'"
deb=$(find "$tmp/cpack" -maxdepth 1 -name "*.deb" 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
  echo "  FAIL no .deb was made; the remaining package checks are skipped"
  failed=1
else
  arch=$(dpkg --print-architecture)
  check "control: package orvane, version $version, architecture $arch" test \
    "$(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')" = \
    "Package: orvane Version: $version Architecture: $arch "
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "  Depends: $depends"
  # Package names in Depends, without versions or architecture qualifiers.
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ :(].*//' | sed '/^$/d' | sort -u >"$tmp/depends"
  for tool in bubblewrap xdg-dbus-proxy; do
    check "Depends lists $tool, which the web view's sandbox runs" grep -qx "$tool" "$tmp/depends"
  done
  check "Recommends a spelling dictionary, without which nothing is spell-checked" \
    bash -c "dpkg-deb -f '$deb' Recommends | grep -q 'hunspell-dictionary'"

  dpkg-deb -x "$deb" "$tmp/unpacked"
  (cd "$tmp/unpacked/usr" && find . -type f -printf '%P\n') >"$tmp/packaged-files"
  check "the package holds the same files under /usr as an install" \
    same_lines "$tmp/packaged-files" "$expected"

  # Every shared library that the packaged executable links directly must come from a package
  # that Depends names, or the program may not start on a machine that lacks it. (The
  # libraries that those libraries need are their packages' business.)
  exe="$tmp/unpacked/usr/bin/orvane"
  ldd -r "$exe" >"$tmp/ldd" 2>&1
  check "every shared library and symbol of the packaged executable is found" \
    bash -c "! grep -E 'not found|undefined symbol' '$tmp/ldd'"
  : >"$tmp/needed-packages"
  for soname in $(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    lib=$(awk -v so="$soname" '$1 == so && $2 == "=>" { print $3 }' "$tmp/ldd")
    # The dynamic loader (needed once the program uses dynamic thread-local storage) is listed by
    # its path alone.
    [ -n "$lib" ] || lib=$(awk -v so="/$soname" 'substr($1, length($1) - length(so) + 1) == so \
                                                 { print $1 }' "$tmp/ldd")
    owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null)
    echo "${owner%%:*}" | grep . >>"$tmp/needed-packages" ||
      echo "(no package owns $soname)" >>"$tmp/needed-packages"
  done
  sort -u -o "$tmp/needed-packages" "$tmp/needed-packages"
  echo "  packages of the linked libraries: $(paste -sd' ' "$tmp/needed-packages")"
  check "Depends names the package of every linked library" \
    bash -c "! comm -23 '$tmp/needed-packages' '$tmp/depends' | grep ."
  for web_lib in libwebkit2gtk-4.1-0 libgtk-3-0; do
    if ! grep -qx "$web_lib" "$tmp/needed-packages"; then
      echo "  note $web_lib: the executable does not link it yet, so Depends cannot name it"
    fi
  done

  echo "Hardening of the packaged executable"
  check_hardening "$exe"

  changelog_version=$(dpkg-parsechangelog -l "$src/resources/debian/changelog" -SVersion)
  check "the changelog's latest entry is version $version" test "$changelog_version" = "$version"
  lintian --tag-display-limit 0 --fail-on error,warning "$deb" >"$tmp/lintian" 2>&1
  lintian_status=$?
  grep -v 'running with root privileges' "$tmp/lintian" | sed 's/^/  lintian: /'
  check "lintian finds no error or warning" test "$lintian_status" -eq 0

  # Nothing of where or when it was built: no path of the source or build tree in any file.
  check "no build path in the package's files" bash -c "
    ! grep -rlaF -e '$src/' -e '$build/' '$tmp/unpacked'"

  if [ "$(id -u)" -eq 0 ]; then
    check "dpkg --dry-run -i accepts the package on this machine" dpkg --dry-run -i "$deb"
  else
    echo "  skip dpkg --dry-run -i needs root"
  fi
  # A Debian 12 machine with nothing installed: apt must find everything that the package
  # needs in the archive. Needs the archive's package lists, which apt-get update fetched.
  if ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1; then
    : >"$tmp/empty-status"
    if apt-get -s -o Dir::State::status="$tmp/empty-status" -o Debug::NoLocking=1 \
      --no-install-recommends install "$deb" >"$tmp/apt" 2>&1; then
      echo "  ok   apt on a machine with nothing installed resolves every dependency"
      sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$tmp/apt" | sort -u >"$tmp/apt-installs"
      check "... and installs orvane with each package that Depends names" \
        bash -c "! comm -23 <(echo orvane | sort -u - '$tmp/depends') '$tmp/apt-installs' | grep ."
    else
      echo "  FAIL apt on a machine with nothing installed cannot resolve the dependencies"
      grep -E '^ |^E:' "$tmp/apt" | sed 's/^/         /'
      failed=1
    fi
  else
    echo "  skip no apt package lists on this machine (run apt-get update) to resolve against"
  fi
fi

# Reproducible: the same commit built again in another folder makes the same package, byte
# for byte. Costs a second build of the program (not of the tests).
if [ -n "$deb" ]; then
  echo "Reproducible package"
  cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
  rebuild="$tmp/rebuild/tree"
  if cmake -S "$src" -B "$rebuild" -G "$(cache CMAKE_GENERATOR)" -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" -DORVANE_APP_HOST="$(cache ORVANE_APP_HOST)" \
      -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" -DCMAKE_CXX_FLAGS="$(cache CMAKE_CXX_FLAGS)" \
      -DORVANE_PACKAGE_MAINTAINER="$(cache ORVANE_PACKAGE_MAINTAINER)" >"$tmp/rebuild.log" 2>&1 &&
    cmake --build "$rebuild" >>"$tmp/rebuild.log" 2>&1 &&
    (cd "$rebuild" && cpack -G DEB -B "$tmp/rebuild/cpack") >>"$tmp/rebuild.log" 2>&1; then
    second=$(find "$tmp/rebuild/cpack" -maxdepth 1 -name "*.deb" | head -n 1)
    if cmp -s "$deb" "$second"; then
      echo "  ok   a second build in $rebuild makes a byte-identical .deb"
    else
      echo "  FAIL a second build in $rebuild makes a different .deb"
      mkdir -p "$tmp/second"
      dpkg-deb -x "$second" "$tmp/second"
      diff -rq "$tmp/unpacked" "$tmp/second" | sed 's/^/         /'
      diff <(dpkg-deb -I "$deb") <(dpkg-deb -I "$second") | sed 's/^/         /'
      failed=1
    fi
  else
    echo "  FAIL the second build did not make a package"
    tail -n 20 "$tmp/rebuild.log" | sed 's/^/         /'
    failed=1
  fi
fi

echo "Windows resources"
win="$src/resources/windows"
# The script is generated into the build tree from orvane.rc.in, with the build's identity; the
# manifest and the icon stay in the source tree, which the include path names.
rc="$build/generated/windows/orvane.rc"
# Only the cross binutils are installed, not the cross compiler that windres would run as its
# preprocessor by default; the host's preprocessor does the same job for a resource script.
windres=(x86_64-w64-mingw32-windres --preprocessor=cpp --preprocessor-arg=-DRC_INVOKED -I "$win")
check "windres compiles orvane.rc to a .res" "${windres[@]}" "$rc" -O res -o "$tmp/orvane.res"
check "windres compiles orvane.rc to an object" "${windres[@]}" "$rc" -O coff -o "$tmp/orvane-res.o"
if [ -f "$tmp/orvane.res" ]; then
  python_check "Compiled resources: version, manifest, icon group" check_res.py "$tmp/orvane.res" "$header"
fi
python_check "orvane.ico" check_ico.py "$win/orvane.ico" 16 24 32 48 64 256
check "orvane.ico is what tools/make_ico.py makes from resources/icons" bash -c "
  python3 '$src/tools/make_ico.py' '$tmp/made.ico' \
    $(printf "'$src/resources/icons/%sx%s.png' " 16 16 24 24 32 32 48 48 64 64 256 256) &&
  cmp '$tmp/made.ico' '$win/orvane.ico'"
check "make_ico.py refuses a file that is not a PNG and writes nothing" bash -c "
  ! python3 '$src/tools/make_ico.py' '$tmp/bad.ico' '$src/resources/icons/orvane.svg' &&
  [ ! -e '$tmp/bad.ico' ]"
check "make_ico.py refuses two images of one size" bash -c "
  ! python3 '$src/tools/make_ico.py' '$tmp/bad.ico' '$src/resources/icons/16x16.png' \
    '$src/resources/icons/16x16.png' && [ ! -e '$tmp/bad.ico' ]"

if [ "$failed" -ne 0 ]; then
  echo "packaging checks FAILED"
  exit 1
fi
echo "packaging checks passed"
