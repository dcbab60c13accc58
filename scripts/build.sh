#!/usr/bin/env bash
# Installs what is missing and builds the client (release preset).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
