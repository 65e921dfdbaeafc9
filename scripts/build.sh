#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything in $OVRANE_BUILD_DIR (build/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${OVRANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
