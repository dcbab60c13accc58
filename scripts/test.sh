#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the unit tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, a minute of fuzzing per fuzz target, and the end-to-end tests
# of the real client under Xvfb against the stand-in service. Installs the Debian packages it
# needs and starts every service itself.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n=== %s\n' "$*"; }

step "installing packages"
scripts/install-deps.sh

step "building (release)"
cmake --preset release >/dev/null
cmake --build --preset release

step "unit tests, and the configure check of ORVANE_APP_HOST"
ctest --preset release -L 'unit|configure'

step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan --target orvane_unit_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -L unit

step "the client as packagers build it: plain Release with GCC, and with clang"
cmake -S . -B build/plain-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DORVANE_WERROR=ON >/dev/null
cmake --build build/plain-release --target orvane orvane_web_extension
CC=clang CXX=clang++ cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DORVANE_WERROR=ON >/dev/null
cmake --build build/clang --target orvane orvane_web_extension

step "the Windows program and the portable layers built with mingw-w64; their tests under Wine"
scripts/windows.sh build/windows

step "fuzzing: URL policy, window-state reader, local pages, page bridge (60 s each)"
scripts/fuzz.sh 60

if [ -x tests/packaging/run.sh ]; then
  step "packaging"
  tests/packaging/run.sh build/release
fi

step "end-to-end tests"
tests/e2e/run.sh build/release

step "end-to-end smoke tests under a headless Wayland compositor"
tests/e2e/run.sh build/release --wayland test_smoke

step "all tests passed"
