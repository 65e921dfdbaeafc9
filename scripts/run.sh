#!/usr/bin/env bash
# Sets up, builds and starts Ovrane. The first time, it also registers Ovrane with the desktop
# for the current user (desktop entry and icon under ~/.local/share), so the file manager offers
# it under "Open with"; no default application is changed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=${OVRANE_BUILD_DIR:-build}
program="$(pwd)/$build/bin/ovrane"
bash scripts/register-desktop.sh "$program"
exec "$program" "$@"
