#!/usr/bin/env bash
# Sets up, builds the programs (not the tests nor the benchmarks) and starts Ovrane. It also
# registers Ovrane with the desktop for the current user (scripts/register-desktop.sh: desktop
# entries with their actions, icon, the search provider's activation and KRunner's runner
# under ~/.local/share), so the file manager offers it under "Open with"; no default
# application is changed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh ovrane ovrane-cli ovrane-preview ovrane-import-worker
build=${OVRANE_BUILD_DIR:-build}
program="$(pwd)/$build/bin/ovrane"
bash scripts/register-desktop.sh "$program"
exec "$program" "$@"
