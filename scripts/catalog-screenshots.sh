#!/bin/bash
# Writes pictures of the catalogue window (empty, the example library, a fuller catalogue, the
# list; light and dark) into a folder for review: scripts/catalog-screenshots.sh [FOLDER]
# (default: build/screenshots). Needs a built tree (cmake --build build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/screenshots}
mkdir -p "$out"
OVRANE_SCREENSHOT_DIR=$(cd "$out" && pwd) QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$root/build/tests/tst_Ovrane_CatalogWindow" --gtest_filter='CatalogWindowScreenshots.*'
