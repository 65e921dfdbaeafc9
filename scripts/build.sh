#!/usr/bin/env bash
# Installs what is missing, then configures and builds in $OVRANE_BUILD_DIR (build/): the
# targets named as arguments, or everything. A compiler warning fails the build, so none creeps in.
#   scripts/build.sh [TARGET…]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${OVRANE_BUILD_DIR:-build}
launcher=()
# A compiler cache, when the machine has one, makes rebuilds of other checkouts cheap.
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVRANE_WARNINGS_AS_ERRORS=ON "${launcher[@]}" >/dev/null
targets=()
if (($# > 0)); then
  targets=(--target "$@")
fi
cmake --build "$build" "${targets[@]}"
