#!/usr/bin/env bash
# Sets up, builds and runs every test (under Xvfb, so tests that draw have a display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd "${OVRANE_BUILD_DIR:-build}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure --no-label-summary -j "$(nproc)" "$@"
