#!/usr/bin/env bash
# Removes what `cmake --install` of a build put in place: every file listed in
# the build's install_manifest.txt, then the program's own folders (those named
# zelmarosh, and the folders inside them) that are left empty. Folders shared
# with other programs (bin/, share/applications/, ...) stay. The manifest names
# the files without DESTDIR: give the same DESTDIR to remove a staged install.
#   sudo bash scripts/uninstall.sh [BUILD_DIR]               (default: build)
#   DESTDIR=/some/stage bash scripts/uninstall.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
manifest=${1:-${ZM_BUILD_DIR:-build}}/install_manifest.txt
stage=${DESTDIR:-}
if [[ ! -f "$manifest" ]]; then
  echo "uninstall.sh: $manifest not found: nothing was installed from this build" >&2
  exit 1
fi

folders=()
while IFS= read -r file; do
  [[ -n "$file" ]] || continue
  if [[ -e "$stage$file" || -L "$stage$file" ]]; then
    rm -f -- "$stage$file"
    echo "Removed: $stage$file"
  fi
  folders+=("$(dirname -- "$file")")
done < "$manifest"

# Deepest folders first, so a folder emptied by its sub-folder's removal goes too.
mapfile -t folders < <(printf '%s\n' "${folders[@]}" | sort -u -r)
for folder in "${folders[@]}"; do
  while [[ "$folder" == */zelmarosh || "$folder" == */zelmarosh/* ]]; do
    rmdir -- "$stage$folder" 2>/dev/null || break
    echo "Removed: $stage$folder/"
    folder=$(dirname -- "$folder")
  done
done
