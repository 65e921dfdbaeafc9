#!/usr/bin/env bash
# Sets up, builds and starts Ovrane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=${OVRANE_BUILD_DIR:-build}
if [[ -x "$build/bin/ovrane" ]]; then
  exec "$build/bin/ovrane" "$@"
fi
echo "Everything is built; the application window does not exist yet, so there is nothing to start."
