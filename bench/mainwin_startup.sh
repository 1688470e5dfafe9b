#!/bin/bash
# Start-up time of a dual-pane file manager on two folders, for a whole-process
# timer: returns once the window is up. Needs DISPLAY (an X server, e.g. Xvfb).
#   mainwin_startup.sh zelmarosh LEFT RIGHT   (until both panes are listed and painted)
#   mainwin_startup.sh doublecmd LEFT RIGHT   (until its window is mapped)
#   mainwin_startup.sh krusader LEFT RIGHT    (until its window is mapped)
# The peers must have run once in this HOME and been closed: on its first
# run Krusader shows a welcome box and its settings window instead of its
# panes, and that is what would be timed.
# ZELMAROSH may name the executable (default: build/bin/zelmarosh beside this script's repo).
# Its settings live in a folder of the benchmark's own (ZM_BENCH_CONFIG, default
# under TMPDIR), made by the first run: what other runs of the program left in
# the user's settings (a pane's thumbnail flow, another view) does not change
# what is timed, and the timed start is not a first start.
set -u
kind=$1 left=$2 right=$3
here=$(cd "$(dirname "$0")/.." && pwd)

# Waits for the peer's window without polling (a polling loop would take the
# processors the peer starts on): xev reports each window mapped on the root as
# it happens, and only those windows' titles are read. The title is looked for
# in both properties: Qt leaves WM_NAME empty when the title is set in UTF-8.
watch_maps() {
    local events
    events=$(mktemp -u)
    mkfifo "$events"
    timeout 30 stdbuf -oL xev -root -event substructure >"$events" 2>/dev/null &
    watcher=$!
    exec 3<"$events" # returns once xev runs; the peer takes far longer to map a window
    rm -f "$events"
}

wait_mapped() { # pid, title pattern
    local pid=$1 pattern=$2 line id mapped=0 found=1
    while read -r line; do
        case $line in
        MapNotify*) mapped=1 ;;
        *override*)
            if ((mapped)); then
                id=${line#*window }; id=${id%%,*}
                if xprop -id "$id" WM_NAME _NET_WM_NAME 2>/dev/null | grep -qi "$pattern"; then found=0; break; fi
            fi
            mapped=0 ;;
        esac
    done <&3
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null
    return $found
}

case $kind in
zelmarosh)
    config=${ZM_BENCH_CONFIG:-${TMPDIR:-/tmp}/zm-startup-bench-config}
    mkdir -p "$config"
    XDG_CONFIG_HOME=$config ZM_EXIT_AFTER_FIRST_PAINT=1 exec "${ZELMAROSH:-$here/build/bin/zelmarosh}" -New -ZMLeft "$left" -ZMRight "$right" ;;
doublecmd)
    watch_maps
    doublecmd --no-splash -L "$left" -R "$right" >/dev/null 2>&1 &
    wait_mapped $! "double commander" ;;
krusader)
    watch_maps
    krusader --left "$left" --right "$right" >/dev/null 2>&1 &
    wait_mapped $! "krusader" ;;
*)
    echo "unknown file manager: $kind" >&2; exit 2 ;;
esac
