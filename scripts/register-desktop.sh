#!/usr/bin/env bash
# Registers an ovrane program with the desktop for the current user: its desktop entry (with
# Exec naming that program) in ~/.local/share/applications and its icon in the hicolor theme.
# Default applications are left as they are (only the "Open with" lists learn of Ovrane).
#   scripts/register-desktop.sh /path/to/ovrane
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:?path of the ovrane program}
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps"
# The program's path is quoted as the desktop entry format asks (spaces, quotes, backslashes).
quoted=$program
quoted=${quoted//\\/\\\\\\\\}
for c in '"' '`' '$'; do quoted=${quoted//"$c"/\\\\$c}; done
while IFS= read -r line; do
  case "$line" in
    "Exec=ovrane "*) printf 'Exec="%s" %s\n' "$quoted" "${line#Exec=ovrane }" ;;
    "TryExec=ovrane") printf 'TryExec=%s\n' "$program" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < packaging/ovrane.desktop > "$data/applications/ovrane.desktop.new"
mv "$data/applications/ovrane.desktop.new" "$data/applications/ovrane.desktop"
cp Ovrane/Resources/icons/ovrane.svg "$data/icons/hicolor/scalable/apps/ovrane.svg"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data/applications" || true
fi
