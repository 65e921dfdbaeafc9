#!/usr/bin/env bash
# Registers the ovrane programs with the desktop for the current user, under
# ${XDG_DATA_HOME:-~/.local/share}: the desktop entries (their Exec and those of their actions
# naming the programs of this build) in applications/, the icon in the hicolor theme, the
# session bus's activation of the search provider (dbus-1/services/, which starts
# `ovrane --background` when the desktop's search asks) and KRunner's runner
# (krunner/dbusplugins/). Default applications are left as they are (only the "Open with"
# lists learn of Ovrane). The quick preview program beside ovrane, when it is built, is
# registered with it. GNOME Shell reads search providers only from the system's folders:
# `cmake --install` puts its provider there.
#   scripts/register-desktop.sh /path/to/ovrane
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:?path of the ovrane program}
bin=$(dirname "$program")
cli="$bin/ovrane-cli"
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps" "$data/dbus-1/services" "$data/krunner/dbusplugins"

# quoted PATH: the path quoted as the desktop entry format asks (spaces, quotes, backslashes).
quoted() {
  local text=$1
  text=${text//\\/\\\\\\\\}
  for c in '"' '`' '$'; do text=${text//"$c"/\\\\$c}; done
  printf '"%s"' "$text"
}

# register ENTRY NAME PROGRAM: writes the entry with its Exec and TryExec naming PROGRAM, and
# the Exec of its actions that start ovrane-cli naming the command line beside it.
register() {
  local entry=$1 name=$2 path=$3
  while IFS= read -r line; do
    case "$line" in
      "Exec=$name "*) printf 'Exec=%s %s\n' "$(quoted "$path")" "${line#Exec=$name }" ;;
      "Exec=ovrane-cli "*) printf 'Exec=%s %s\n' "$(quoted "$cli")" "${line#Exec=ovrane-cli }" ;;
      "TryExec=$name") printf 'TryExec=%s\n' "$path" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done < "$entry" > "$data/applications/$name.desktop.new"
  mv "$data/applications/$name.desktop.new" "$data/applications/$name.desktop"
}

register packaging/ovrane.desktop ovrane "$program"
preview="$bin/ovrane-preview"
if [[ -x "$preview" ]]; then
  register OvraneQuickLook/ovrane-preview.desktop ovrane-preview "$preview"
fi
cp Ovrane/Resources/icons/ovrane.svg "$data/icons/hicolor/scalable/apps/ovrane.svg"

# The search provider's activation: the bus splits Exec as a shell would, so the path goes in
# single quotes (a quote in it closed, escaped and reopened).
service="$data/dbus-1/services/fr.ovrane.Ovrane.SearchProvider.service"
single=${program//\'/\'\\\'\'}
{
  grep -v '^Exec=' packaging/search/fr.ovrane.Ovrane.SearchProvider.service.in
  printf "Exec='%s' --background\n" "$single"
} > "$service.new"
mv "$service.new" "$service"
cp packaging/search/ovrane-krunner.desktop "$data/krunner/dbusplugins/ovrane-krunner.desktop"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data/applications" || true
fi
