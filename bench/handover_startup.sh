#!/bin/bash
# A second start that hands its folder to the running window, for a
# whole-process timer: returns once the running window has taken it. Needs
# DISPLAY (an X server, e.g. Xvfb). Every command of one sitting names the same
# PLACE, a folder of its own for settings and sockets, so nothing of the
# user's own windows or settings is met or changed.
#   handover_startup.sh serve PLACE zelmarosh   (starts the running window, "one instance" set)
#   handover_startup.sh serve PLACE doublecmd
#   handover_startup.sh zelmarosh PLACE DIR     (zelmarosh -ZMLeft DIR, handed over)
#   handover_startup.sh doublecmd PLACE DIR     (doublecmd --client -L DIR, handed over)
#   handover_startup.sh stop PLACE              (ends the running windows started here)
# Beside them, the cold start to first paint: mainwin_startup.sh zelmarosh LEFT RIGHT.
# ZELMAROSH may name the executable (default: build/bin/zelmarosh beside this script's repo).
set -u
kind=$1 place=$2
here=$(cd "$(dirname "$0")/.." && pwd)
zelmarosh=${ZELMAROSH:-$here/build/bin/zelmarosh}

mkdir -p "$place/config/Zelmarosh/Ini" "$place/run"
chmod 700 "$place/run"
export XDG_CONFIG_HOME=$place/config XDG_RUNTIME_DIR=$place/run

# Waits until the running window listens on its socket (or pipe).
wait_for() { # path
    for _ in $(seq 300); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    echo "the running window did not start" >&2
    return 1
}

case $kind in
serve)
    case $3 in
    zelmarosh)
        printf '[General]\nRunOnce=1\n' >"$place/config/Zelmarosh/Ini/Zelmarosh.ini"
        rm -f "$place/run/zelmarosh-$(id -u)/Zelmarosh."* # a socket left by a window that was killed
        "$zelmarosh" -New >/dev/null 2>&1 &
        echo $! >"$place/zelmarosh.pid"
        wait_for "$place/run/zelmarosh-$(id -u)/Zelmarosh."* ;;
    doublecmd)
        rm -f "$place/run/doublecmd.pipe"
        doublecmd --no-splash >/dev/null 2>&1 &
        echo $! >"$place/doublecmd.pid"
        wait_for "$place/run/doublecmd.pipe" ;;
    *)
        echo "unknown file manager: $3" >&2; exit 2 ;;
    esac ;;
zelmarosh)
    exec "$zelmarosh" -ZMLeft "$3" ;;
doublecmd)
    exec doublecmd --client -L "$3" ;;
stop)
    for pidfile in "$place"/*.pid; do
        [ -e "$pidfile" ] || continue
        kill "$(cat "$pidfile")" 2>/dev/null
        rm -f "$pidfile"
    done ;;
*)
    echo "unknown command: $kind" >&2; exit 2 ;;
esac
