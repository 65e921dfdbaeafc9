#!/usr/bin/env bash
# Sets up, builds and runs every test (under Xvfb, so tests that draw have a display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${OVRANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
cd "$build"
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure --no-label-summary -j "$(nproc)" "$@"
