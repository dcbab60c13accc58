#!/usr/bin/env bash
# Builds the client if needed and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
exec build/release/orvane
