#!/usr/bin/env bash
# Makes docs/screenshot.png again: the main window of this build on a small
# fixture (a project folder on the left, a zip archive opened as a folder on
# the right), under a private Xvfb with the openbox window manager, a fresh
# home and a private session bus. The window saves its own picture once both
# panes have listed (ZM_GRAB_WINDOW) and the program ends.
#   bash scripts/screenshot.sh [OUTPUT]     (default: docs/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUTPUT=$(realpath -m "${1:-docs/screenshot.png}")
BIN=$ROOT/${ZM_BUILD_DIR:-build}/bin/zelmarosh
[[ -x "$BIN" ]] || bash scripts/configure-build.sh
for tool in Xvfb openbox dbus-run-session python3; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (bash scripts/deps.sh)" >&2; exit 1; }
done

# The fixture lies under a fixed name, so the breadcrumb bars show the same
# path at every run; the program's own files go to a private folder.
fixture=${TMPDIR:-/tmp}/zelmarosh-screenshot
if [[ -e "$fixture" && ! -O "$fixture" ]]; then
  echo "screenshot.sh: $fixture belongs to another user" >&2
  exit 1
fi
rm -rf "$fixture"
work=$(mktemp -d)
xvfb_pid=""
openbox_pid=""
cleanup() {
  [[ -n "$openbox_pid" ]] && kill "$openbox_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work" "$fixture"
}
trap cleanup EXIT

# The fixture: every file dated the same day, so the picture comes out the same.
home=$work/home
project=$fixture/Projects/atlas
downloads=$fixture/Downloads
mkdir -p "$project"/{docs,src,tests} "$downloads" "$home"
printf '# Atlas\n\nMaps the world, one tile at a time.\n' > "$project/README.md"
printf 'Copyright 2026 The Atlas authors\n' > "$project/LICENSE"
printf 'cmake -S . -B build && cmake --build build\n' > "$project/build.sh"
printf 'Tiles come from the cache first.\n' > "$project/docs/design-notes.txt"
printf 'int main() { return 0; }\n' > "$project/src/main.cpp"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><circle cx="32" cy="32" r="30" fill="#3b7dd8"/></svg>\n' \
  > "$project/logo.svg"
printf 'name,lat,lon\nOslo,59.91,10.75\nLima,-12.05,-77.04\n' > "$project/cities.csv"
head -c 300000 /dev/zero > "$project/tiles.bin"
python3 - "$downloads/atlas-2.4.zip" <<'EOF'
import sys, zipfile
entries = {"atlas-2.4/README.md": "# Atlas 2.4\n", "atlas-2.4/CHANGES.txt": "2.4: faster tiles\n" * 40,
           "atlas-2.4/bin/atlas": "#!/bin/sh\necho atlas\n", "atlas-2.4/share/cities.csv": "name,lat,lon\n" * 200,
           "atlas-2.4/share/logo.svg": "<svg xmlns='http://www.w3.org/2000/svg'/>\n"}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for name, text in entries.items():
        info = zipfile.ZipInfo(name, date_time=(2026, 3, 14, 9, 30, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, text)
EOF
find "$fixture" -exec touch -h -d '2026-03-14 09:30' {} +

# A private X server with a window manager.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x800x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q . "$work/display" 2>/dev/null && break
  sleep 0.1
done
number=$(head -n 1 "$work/display" 2>/dev/null || true)
[[ -n "$number" ]] || { echo "screenshot.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$number
openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!

mkdir -m 0700 "$work/runtime"

# The program with a fresh home, English texts and the window's own picture.
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u WAYLAND_DISPLAY \
  HOME="$home" XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
  ZM_GRAB_WINDOW="$work/window.png" ZM_GRAB_DELAY_MS=2000 \
  dbus-run-session -- "$BIN" -geometry 1180x700+0+0 \
    -ZMLeft "$project" -ZMRight "$downloads/atlas-2.4.zip/atlas-2.4" \
  || { echo "screenshot.sh: the program failed" >&2; exit 1; }
[[ -s "$work/window.png" ]] || { echo "screenshot.sh: no picture was saved" >&2; exit 1; }
mkdir -p "$(dirname "$OUTPUT")"
cp "$work/window.png" "$OUTPUT"
echo "screenshot.sh: wrote $OUTPUT"
