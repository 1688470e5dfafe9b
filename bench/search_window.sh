#!/bin/bash
# A name search typed in the real window, beside find on the same cores:
# Zelmarosh's time from Enter in the search tab's mask box to the last match
# shown (the last change of the screen before it stayed unchanged for
# QUIET_MS, 1500: the rows, the list in its final order, the status bar's
# counts), over find -iname MASK -print (the names alone) and over the find
# that reads each match's entry as the list does (-printf '%s %T@ %p\n'),
# each find's output read to its end through a pipe.
#   bench/search_window.sh FOLDER MASK [ROUNDS]
# ZELMAROSH names the executable timed (default build/bin/zelmarosh);
# ZELMAROSH_BASELINE another build's, timed as the side "baseline" in the
# same rounds, for old-against-new ratios.
# e.g. on search_data.sh's f50 tree: MASK '*.txt' (50% of the files) or '*'
# (every file and folder). The program runs as a user starts it, on a fresh
# configuration that has had its first run, its classic menus shown: the
# left pane on FOLDER, Tools > Search items (Alt+T, Enter) opens the search
# tab, Ctrl+A and the mask are typed (xdotool) and Tab leaves the box (its
# blinking caret would keep the screen from being quiet), and the watcher
# presses Shift+Tab and Enter and follows the screen; the search counts as
# shown only once the left half of the window holds ROWS (30) lines of text:
# the search tab with its list of matches, not the empty tab. The X server (a private Xvfb),
# the window manager (openbox), the program and each find all run on the
# processors PIN_CPUS (default 2,3), as a user's machine shares its cores;
# the watcher runs outside them (screen_bench_lib.sh does so with PIN_CPUS). Rounds rotate the order of the sides; each
# ratio is taken round by round. A run whose step did not happen (no
# window, no change of the screen after a key, a find that failed or found
# nothing) is an error and gives no figure; the script then exits 1.
set -u
folder=$(cd "$1" && pwd) mask=$2 rounds=${3:-7}
export PIN_CPUS=${PIN_CPUS:-2,3}
source "$(dirname "$0")/screen_bench_lib.sh"
quiet=${QUIET_MS:-1500}
for tool in xdotool openbox; do
    command -v "$tool" >/dev/null || { echo "error: $tool is not installed" >&2; exit 2; }
done

bench_display
declare -A homes executables
homes[zelmarosh]=$(fresh_home zelmarosh) executables[zelmarosh]=${ZELMAROSH:-$bin/zelmarosh}
if [[ -n ${ZELMAROSH_BASELINE:-} ]]; then
    homes[baseline]=$(fresh_home baseline) executables[baseline]=$ZELMAROSH_BASELINE
fi

# Starts the program on FOLDER in both panes (a pane on a near-empty folder
# shows the free bytes to the byte, which change with every write to the
# disk: the screen would never be quiet) and waits until its window is
# there (the next step waits for it to be quiet).
start_program() { # side label
    home_env "${homes[$1]}"
    taskset -c "$PIN_CPUS" "${henv[@]}" "${executables[$1]}" -New -ZMLeft "$folder" -ZMRight "$folder" >/dev/null 2>&1 &
    program=$!
    local tries
    for ((tries = 0; tries < 600; ++tries)); do
        xdotool search --onlyvisible --name zelmarosh >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "error: $2: no window of the program was shown"
    errors=$((errors + 1))
    return 1
}

stop_program() {
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null
}

# The first run writes the configuration; the menus are then asked for in it.
first_run() { # side
    local ini=${homes[$1]}/.config/Zelmarosh/Ini/Zelmarosh.ini
    start_program "$1" "$1 first run" || exit 1
    watch_run "$1 first run" --existing --title zelmarosh --quiet 500 -- xdotool key Down || exit 1
    stop_program
    if [[ ! -f $ini ]] || ! grep -q '^ShowOldToolbars=' "$ini"; then
        echo "error: the first run wrote no configuration ($ini)" >&2
        exit 1
    fi
    sed -i 's/^ShowOldToolbars=.*/ShowOldToolbars=1/' "$ini"
}

run_zelmarosh() { # side round
    local label="$1 round $2"
    start_program "$1" "$label" || return
    # Each step waits for the screen to change and settle: the next keys go to what it shows.
    if watch_run "$label: Tools > Search items" --existing --title zelmarosh --quiet 300 -- xdotool key alt+t Return \
        && watch_run "$label: typing the mask" --existing --title zelmarosh --quiet 300 \
            -- sh -c 'xdotool key ctrl+a; xdotool type --delay 20 "$1"; xdotool key Tab' sh "$mask" \
        && watch_run "$label" --existing --title zelmarosh --quiet "$quiet" --limit "${LIMIT_MS:-120000}" \
            --rows "${ROWS:-30}" -- xdotool key shift+Tab Return; then
        (($2 > 0)) && record search "$1" "$2" "$W_painted"
    fi
    stop_program
}

# One find, timed from its start to the end of its output; its line count in found.
run_find() { # side round find-arguments...
    local side=$1 round=$2 start end
    shift 2
    start=$(date +%s%N)
    found=$(taskset -c "$PIN_CPUS" sh -c 'find "$@" | wc -l' find "$folder" -mindepth 1 -iname "$mask" "$@")
    end=$(date +%s%N)
    check "$side round $round" "find found nothing" test "${found:-0}" -gt 0 || return
    ((round > 0)) && record search "$side" "$round" "$(((end - start) / 1000000))"
}

run_side() { # side round
    case $1 in
    zelmarosh | baseline) run_zelmarosh "$1" "$2" ;;
    find) run_find find "$2" -print ;;
    find-stat) run_find find-stat "$2" -printf '%s %T@ %p\n' ;;
    esac
}

sides=(zelmarosh)
[[ -n ${executables[baseline]:-} ]] && sides+=(baseline)
for side in "${sides[@]}"; do first_run "$side"; done
sides+=(find find-stat)
for side in "${sides[@]}"; do run_side "$side" 0; done
for ((round = 1; round <= rounds; ++round)); do
    for ((i = 0; i < ${#sides[@]}; ++i)); do run_side "${sides[(i + round) % ${#sides[@]}]}" "$round"; done
done
summary "${sides[@]}"
