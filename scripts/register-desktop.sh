#!/usr/bin/env bash
# Registers the ovrane programs with the desktop for the current user: their desktop entries
# (with Exec naming those programs) in ~/.local/share/applications and the icon in the hicolor
# theme. Default applications are left as they are (only the "Open with" lists learn of Ovrane).
# The quick preview program beside ovrane, when it is built, is registered with it.
#   scripts/register-desktop.sh /path/to/ovrane
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:?path of the ovrane program}
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps"

# register ENTRY NAME PROGRAM: writes the entry with its Exec and TryExec naming PROGRAM.
register() {
  local entry=$1 name=$2 path=$3
  # The program's path is quoted as the desktop entry format asks (spaces, quotes, backslashes).
  local quoted=$path
  quoted=${quoted//\\/\\\\\\\\}
  for c in '"' '`' '$'; do quoted=${quoted//"$c"/\\\\$c}; done
  while IFS= read -r line; do
    case "$line" in
      "Exec=$name "*) printf 'Exec="%s" %s\n' "$quoted" "${line#Exec=$name }" ;;
      "TryExec=$name") printf 'TryExec=%s\n' "$path" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done < "$entry" > "$data/applications/$name.desktop.new"
  mv "$data/applications/$name.desktop.new" "$data/applications/$name.desktop"
}

register packaging/ovrane.desktop ovrane "$program"
preview="$(dirname "$program")/ovrane-preview"
if [[ -x "$preview" ]]; then
  register OvraneQuickLook/ovrane-preview.desktop ovrane-preview "$preview"
fi
cp Ovrane/Resources/icons/ovrane.svg "$data/icons/hicolor/scalable/apps/ovrane.svg"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data/applications" || true
fi
