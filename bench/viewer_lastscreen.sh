#!/bin/bash
# The last screen of a text file, for a whole-process timer: returns once the
# file is shown at its end.
#   viewer_lastscreen.sh make DIR            (writes DIR/1g.txt, DIR/1m.txt and the folder DIR/facts)
#   viewer_lastscreen.sh zelmarosh FILE      (a viewer process: open, Ctrl+End, close)
#   viewer_lastscreen.sh less FILE           (less +G in a pseudo-terminal, then q)
#   viewer_lastscreen.sh tail FILE           (tail -n1)
# ZELMAROSH may name the executable (default: build/bin/zelmarosh beside this script's repo).
set -eu
kind=$1 file=$2
here=$(cd "$(dirname "$0")/.." && pwd)

case $kind in
make)
    mkdir -p "$file"
    yes "a line of text for the viewer benchmark, with some words in it" | head -c 1073741824 > "$file/1g.txt"
    head -c 1048576 "$file/1g.txt" > "$file/1m.txt"
    mkdir -p -m 700 "$file/facts" ;;
zelmarosh)
    # The viewer's facts of the shown screen go to the data's own facts
    # folder, emptied by the shell itself: no other process is timed with
    # the viewer. Files made elsewhere get a temporary folder.
    facts=${file%/*}/facts
    if [[ -d $facts && -O $facts ]]; then
        : > "$facts/shot.txt"
    else
        facts=$(mktemp -d)
        trap 'rm -rf "$facts"' EXIT
    fi
    QT_QPA_PLATFORM=offscreen ZM_VIEWER_SNAPSHOT="$facts/shot" ZM_VIEWER_END=1 ZM_VIEWER_SNAPSHOT_DELAY=0 \
        ZM_VIEWER_NO_PICTURE=1 "${ZELMAROSH:-$here/build/bin/zelmarosh}" -ZMViewer "$file" 2>/dev/null
    [[ -s $facts/shot.txt ]] ;;
less)
    printf q | script -qec "less +G '$file'" /dev/null > /dev/null ;;
tail)
    tail -n1 "$file" > /dev/null ;;
esac
