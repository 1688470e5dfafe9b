#!/bin/bash
# Start-up of a dual-pane file manager on two folders, every side timed to the
# same visible states on a real X display: the main window mapped, and both
# panes painted with the screen quiet (unchanged for QUIET_MS, 700). Sides:
# Zelmarosh, Double Commander and Krusader (each skipped with a message when
# not installed) and the two floors (zmbench_floor_panes: a minimal Qt Widgets
# program that maps a window with two views of the same folders, names alone,
# and with --details on Qt's file-system model with sizes, dates and icons). Each
# side runs with a fresh configuration of its own that has had its first
# run (Double Commander through --config-dir, the others through HOME and the
# XDG folders); rounds rotate the order of the sides. Prints per row each
# side's median and range and ours over each other side, round by round.
#   bench/mainwin_startup.sh LEFT RIGHT [ROUNDS]
# With PIN_CPUS (e.g. 2,3) every side runs on those processors together with
# a private X server and window manager, as a user's machine shares them
# (screen_bench_lib.sh).
# Every window opens at three quarters of the screen, as ours and the floors
# do on a fresh configuration (the peers' configurations are set to it), so
# each side paints the same area.
# Checks per run: the window with the side's title mapped, the screen quiet
# in time, the picture of the window not blank (ink: the share of pixels
# not of its commonest colour, at least MIN_INK, 0.02), and the window of
# that size.
set -u
left=$1 right=$2 rounds=${3:-5}
source "$(dirname "$0")/screen_bench_lib.sh"
quiet=${QUIET_MS:-700}
min_ink=${MIN_INK:-0.02}
bench_display

file_manager_sides
make_homes


run_side() { # side round (0: the untimed first run)
    local side=$1 round=$2
    file_manager_command "$side" "$left" "$right"
    local label="$side round $round"
    home_env "${homes[$side]}"
    watch_run "$label" --title "$title" --quiet "$quiet" -- "${henv[@]}" "${cmd[@]}" || return
    ((round == 0)) && return
    check "$label" "the window is blank (ink $W_ink)" ink_at_least "$W_ink" "$min_ink" || return
    check "$label" "the window is $W_size, not the size every side opens at" same_window_size || return
    record mapped "$side" "$round" "$W_mapped"
    record painted "$side" "$round" "$W_painted"
}

run_rounds "$rounds"
summary "${sides[@]}"
