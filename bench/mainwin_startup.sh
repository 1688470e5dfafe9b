#!/bin/bash
# Start-up time of a dual-pane file manager on two folders, for a whole-process
# timer: returns once the window is up. Needs DISPLAY (an X server, e.g. Xvfb).
#   mainwin_startup.sh zelmarosh LEFT RIGHT   (until both panes are listed and painted)
#   mainwin_startup.sh doublecmd LEFT RIGHT   (until its window is mapped)
#   mainwin_startup.sh krusader LEFT RIGHT    (until its window is mapped)
# ZELMAROSH may name the executable (default: build/bin/zelmarosh beside this script's repo).
set -u
kind=$1 left=$2 right=$3
here=$(cd "$(dirname "$0")/.." && pwd)

wait_mapped() { # pid, title pattern
    local pid=$1 pattern=$2
    for _ in $(seq 1 3000); do
        for id in $(xwininfo -root -tree 2>/dev/null | grep -i "$pattern" | awk '{print $1}'); do
            if xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; then
                kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return 0
            fi
        done
        sleep 0.01
    done
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return 1
}

case $kind in
zelmarosh)
    ZM_EXIT_AFTER_FIRST_PAINT=1 exec "${ZELMAROSH:-$here/build/bin/zelmarosh}" -New -ZMLeft "$left" -ZMRight "$right" ;;
doublecmd)
    doublecmd --no-splash -L "$left" -R "$right" >/dev/null 2>&1 &
    wait_mapped $! "double commander" ;;
krusader)
    krusader --left "$left" --right "$right" >/dev/null 2>&1 &
    wait_mapped $! "krusader" ;;
*)
    echo "unknown file manager: $kind" >&2; exit 2 ;;
esac
