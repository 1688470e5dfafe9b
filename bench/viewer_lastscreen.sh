#!/bin/bash
# The last screen of a text file painted, every side on the same real X
# display and timed from its start to the screen quiet (unchanged for
# QUIET_MS, 500) after the last screen: Zelmarosh's viewer and FeatherPad
# get Ctrl+End as real key input (XTest) once their window has painted;
# `less -n +G` runs in xterm (-n: less reaches the last screen without
# counting every line first, as the viewer does not count them either); the floor (zmbench_floor_text, a minimal Qt
# Widgets program) maps a window and paints the file's last lines. Rows:
# 1m (a 1 MiB text, every side) and 1g (1 GiB: ours, less and the floor; an
# editor loads the whole file). Each side has a fresh configuration that has
# had its first run; rounds rotate the order of the sides. Prints per row each
# side's median and range and ours over each other side, round by round.
# The end point is the whole window quiet after the last screen: the
# viewer's Info pane, which fills in once its metadata reader answers, counts
# as the rest of the window does.
#   bench/viewer_lastscreen.sh DIR [ROUNDS]   (DIR/1m.txt and DIR/1g.txt made when missing)
#   ZELMAROSH_BEFORE=PATH adds the side "before": that build of ours, as ours
#   runs (to compare a change with what it replaces, in the same rounds).
#   ROWS="1m" runs the 1 MiB row alone; PIN_CPUS=2,3 pins every side (see screen_bench_lib.sh).
#   INFO_PANE=hidden starts ours (and "before") with the Info pane hidden, as
#   its user may keep it: the text alone, beside the same other sides.
# The files end in lines full of "M": the check of each run is that the
# window's picture then holds much ink (at least MIN_INK, 0.12), which an
# ordinary screen of the file's text does not.
set -u
dir=$1 rounds=${2:-5}
source "$(dirname "$0")/screen_bench_lib.sh"
quiet=${QUIET_MS:-500}
min_ink=${MIN_INK:-0.12}
rows=${ROWS:-1m 1g}

mkdir -p "$dir"
ending=$work/ending
for ((i = 0; i < 150; ++i)); do printf '%0100d\n' 0 | tr 0 M; done >"$ending"
make_file() { # path bytes
    yes "a line of text for the viewer benchmark, with some words in it" | head -c $(($2 - $(stat -c %s "$ending"))) >"$1"
    cat "$ending" >>"$1"
}
[[ -s $dir/1m.txt ]] || make_file "$dir/1m.txt" 1048576
[[ " $rows " != *" 1g "* || -s $dir/1g.txt ]] || make_file "$dir/1g.txt" 1073741824
bench_display
# Every window three quarters of the screen, as the viewer opens: xterm's
# size is given in cells of its "fixed" font, 6 by 13 pixels.
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
xterm_size=$((screen_w * 3 / 4 / 6))x$((screen_h * 3 / 4 / 13))

sides=(zelmarosh)
[[ -n ${ZELMAROSH_BEFORE:-} ]] && sides+=(before)
command -v xterm >/dev/null && command -v less >/dev/null && sides+=(less) || echo "xterm or less not installed: skipped"
command -v featherpad >/dev/null && sides+=(featherpad) || echo "featherpad not installed: skipped (apt-get install featherpad)"
sides+=(floor)
make_homes
if [[ ${INFO_PANE:-shown} == hidden ]]; then
    for side in zelmarosh before; do
        [[ -n ${homes[$side]:-} ]] || continue
        mkdir -p "${homes[$side]}/.config/Zelmarosh/Ini"
        printf '[QuickView]\nMMShowMetadataPane=0\n' >"${homes[$side]}/.config/Zelmarosh/Ini/Zelmarosh.ini"
    done
fi

side_command() { # side file
    local file=$2 name
    name=$(basename "$file")
    key=
    case $1 in
    zelmarosh) title=$name key=ctrl+End cmd=("${ZELMAROSH:-$bin/zelmarosh}" -ZMViewer "$file") ;;
    before) title=$name key=ctrl+End cmd=("$ZELMAROSH_BEFORE" -ZMViewer "$file") ;;
    less) title="less $name" cmd=(xterm -fn fixed -geometry "$xterm_size" -T "less $name" -e less -n +G "$file") ;;
    featherpad) title=$name key=ctrl+End cmd=(featherpad "$file") ;;
    floor) title="floor text" cmd=("$bin/zmbench_floor_text" "$file") ;;
    esac
}

run_file() { # side row round (0: the untimed first run)
    local side=$1 row=$2 round=$3
    side_command "$side" "$dir/$row.txt"
    home_env "${homes[$side]}"
    local label="$side $row round $round"
    local options=(--title "$title" --quiet "$quiet" --limit 120000)
    [[ -n $key ]] && options+=(--key "$key")
    watch_run "$label" "${options[@]}" -- "${henv[@]}" "${cmd[@]}" || return
    ((round == 0)) && return
    check "$label" "the last screen is not shown (ink $W_ink)" ink_at_least "$W_ink" "$min_ink" || return
    record "$row" "$side" "$round" "$W_painted"
    return 0
}

run_side() { # side round
    local row
    for row in $rows; do
        [[ $row == 1g ]] && { (($2 > 0)) && [[ $1 != featherpad ]] || continue; }
        run_file "$1" "$row" "$2"
    done
}

run_rounds "$rounds"
summary "${sides[@]}"
