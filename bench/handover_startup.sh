#!/bin/bash
# A second start that hands its folder to the running window, every side
# timed to the same visible state on a real X display: from the second start
# to the folder shown in the running window, the screen then quiet (unchanged
# for QUIET_MS, 700). Our second start waits until the running window has
# taken the folder, Double Commander's `--client` only sends it: a timer of
# the second process alone would compare unlike end points, so the watcher
# (zmbench_screen_watch --existing) times what reaches the screen. Sides:
# Zelmarosh (-ZMLeft DIR, "one instance" set) and Double Commander
# (doublecmd --client -L DIR, skipped with a message when not installed).
# Each run starts its side's running window afresh in its own fresh home
# (untimed, until its window is shown and the screen quiet), times the
# handover and ends the window; rounds rotate the order of the sides. Prints
# each side's median and range and ours over the other side, round by round.
#   bench/handover_startup.sh DIR [ROUNDS]
# Beside it, the cold start to first paint: mainwin_startup.sh.
# ZELMAROSH may name the executable (default: ZM_BIN_DIR/zelmarosh).
set -u
dir=$1 rounds=${2:-5}
source "$(dirname "$0")/screen_bench_lib.sh"
quiet=${QUIET_MS:-700}
bench_display

sides=(zelmarosh)
command -v doublecmd >/dev/null && sides+=(doublecmd) || echo "doublecmd not installed: skipped (apt-get install doublecmd-qt)"
make_homes

# Waits until the running window listens on its socket (or pipe).
wait_for() { # pattern
    for _ in $(seq 300); do
        compgen -G "$1" >/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Starts the side's running window in the background (its pid in server)
# and sets title and cmd for the second start.
serve() { # side
    local home=${homes[$1]}
    home_env "$home"
    case $1 in
    zelmarosh)
        mkdir -p "$home/.config/Zelmarosh/Ini"
        printf '[General]\nRunOnce=1\n' >"$home/.config/Zelmarosh/Ini/Zelmarosh.ini"
        rm -f "$home/runtime/zelmarosh-$(id -u)/Zelmarosh."* # a socket left by a window that was killed
        "${henv[@]}" "${ZELMAROSH:-$bin/zelmarosh}" -New >/dev/null 2>&1 &
        server=$!
        title=zelmarosh cmd=("${ZELMAROSH:-$bin/zelmarosh}" -ZMLeft "$dir")
        wait_for "$home/runtime/zelmarosh-$(id -u)/Zelmarosh.*" ;;
    doublecmd)
        rm -f "$home/runtime/doublecmd.pipe"
        "${henv[@]}" doublecmd --no-splash >/dev/null 2>&1 &
        server=$!
        title="double commander" cmd=(doublecmd --client -L "$dir")
        wait_for "$home/runtime/doublecmd.pipe" ;;
    esac
}

run_side() { # side round (0: the untimed first run)
    local side=$1 round=$2 label="$1 round $2"
    if ! serve "$side"; then
        echo "error: $label: the running window did not start"
        errors=$((errors + 1))
    else
        watch_run "$label" --existing --title "$title" --quiet "$quiet" --limit "${LIMIT_MS:-60000}" \
            -- "${henv[@]}" "${cmd[@]}" && ((round > 0)) && record handover "$side" "$round" "$W_painted"
    fi
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
}

run_rounds "$rounds"
summary "${sides[@]}"
