#!/bin/bash
# A dual-pane file manager started on a big folder (the other pane on a small
# one), every side on the same real X display: the main window mapped, the
# folder painted and idle. Painted is the last change of the screen before it
# stayed unchanged for QUIET_MS (600) that left the folder's rows on the
# screen: at least MIN_ROWS (20) lines of text in the window's left half,
# where the big folder is shown (a pane still saying that it loads the list
# does not count). Idle is when, from then on, the CPU time of the program and
# its child processes grew by less than 30 ms over QUIET_MS as well. The quiet
# stretch and the shutdown are not in the figures. Sides: Zelmarosh, Double
# Commander, Krusader (each skipped with a message when not installed) and the
# two floors (zmbench_floor_panes, minimal Qt Widgets programs with two panes
# as every other side has: names alone, and with --details Qt's file-system
# model with sizes, dates and icons). Each side has a fresh configuration that
# has had its first run; rounds rotate the order of the sides. Prints per row
# each side's median and range and ours over each other side, round by round.
#   bench/listed_idle.sh FOLDER OTHER_FOLDER [ROUNDS]
# With PIN_CPUS (e.g. 2,3) every side runs on those processors together with
# a private X server and window manager, as a user's machine shares them
# (screen_bench_lib.sh).
# Checks per run: the window with the side's title mapped, the screen and the
# CPU quiet in time (LIMIT_MS, 60000), the window's picture not blank.
set -u
folder=$1 other=$2 rounds=${3:-5}
source "$(dirname "$0")/screen_bench_lib.sh"
quiet=${QUIET_MS:-600}
min_ink=${MIN_INK:-0.02}
bench_display

file_manager_sides
make_homes

run_side() { # side round (0: the untimed first run)
    local side=$1 round=$2
    file_manager_command "$side" "$folder" "$other"
    home_env "${homes[$side]}"
    local label="$side round $round"
    watch_run "$label" --title "$title" --quiet "$quiet" --cpu --rows "${MIN_ROWS:-20}" --limit "${LIMIT_MS:-60000}" \
        -- "${henv[@]}" "${cmd[@]}" || return
    ((round == 0)) && return
    check "$label" "the window is blank (ink $W_ink)" ink_at_least "$W_ink" "$min_ink" || return
    record mapped "$side" "$round" "$W_mapped"
    record painted "$side" "$round" "$W_painted"
    record idle "$side" "$round" "$W_idle"
}

run_rounds "$rounds"
summary "${sides[@]}"
