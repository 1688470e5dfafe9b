#!/bin/bash
# Time until a dual-pane file manager started on a big folder has listed it
# and gone idle, for a whole-process timer (which also gives the peak memory).
# Idle: the CPU time of the program and its child processes, read from /proc,
# grows by less than QUIET_CPU_MS over QUIET_MS, counted only once the
# program's window is on screen (mapped and painted: its picture stays the
# same over the quiet stretch and is not blank). Prints the milliseconds from
# the start to the beginning of that quiet stretch. A whole-process timer also
# counts the QUIET_MS (600) the stretch lasts and the program's exit after
# SIGTERM (waited for, not slept). Needs DISPLAY (an X server, e.g. Xvfb),
# xdotool and xwd.
#   listed_idle.sh zelmarosh|doublecmd|krusader FOLDER OTHER_FOLDER
# The peers must have run once in this HOME and been closed: on its first
# run Krusader shows a welcome box and its settings window instead of its
# panes, and that is what would be timed.
# The other pane shows OTHER_FOLDER (a small one). ZELMAROSH may name the
# executable (default: build/bin/zelmarosh beside this script's repo).
# Each 50 ms look at the program starts no process once its window is known
# (clock, sleep and /proc are read by the shell itself): on a loaded machine
# a look that started sed and date took a second or more, and that, not the
# program, set the figure.
set -u
kind=$1 folder=$2 other=$3
here=$(cd "$(dirname "$0")/.." && pwd)
quiet_ms=${QUIET_MS:-600}
quiet_cpu_ms=${QUIET_CPU_MS:-30}
limit_ms=${LIMIT_MS:-60000}
tick_ms=$((1000 / $(getconf CLK_TCK)))

now_ms() { now=${EPOCHREALTIME/[.,]/}; now=$((now / 1000)); }

# A sleep without a process: a read that times out on a pipe nobody writes.
pause_fifo=$(mktemp -u)
mkfifo "$pause_fifo"
exec {pause_fd}<>"$pause_fifo"
rm -f "$pause_fifo"
pause() { read -r -t "$1" -u "$pause_fd" _ || true; }

# The fields of /proc/PID/stat after the command name (which may hold
# spaces), in stat_fields; false once the process is gone.
read_stat() {
    local line
    { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
    read -r -a stat_fields <<<"${line##*) }"
}

# utime + stime of a process and every descendant, in clock ticks, added to ticks.
add_tree_ticks() {
    local child file list
    read_stat "$1" || return 0
    # utime is the 12th field, stime the 13th.
    ticks=$((ticks + ${stat_fields[11]:-0} + ${stat_fields[12]:-0}))
    for file in /proc/"$1"/task/*/children; do
        { read -r list <"$file"; } 2>/dev/null || continue
        for child in $list; do add_tree_ticks "$child"; done
    done
}
tree_ticks() { ticks=0; add_tree_ticks "$1"; }

now_ms
start=$now
case $kind in
zelmarosh) "${ZELMAROSH:-$here/build/bin/zelmarosh}" -New -ZMLeft "$folder" -ZMRight "$other" >/dev/null 2>&1 & ;;
doublecmd) doublecmd --no-splash -L "$folder" -R "$other" >/dev/null 2>&1 & ;;
krusader) krusader --left "$folder" --right "$other" >/dev/null 2>&1 & ;;
*) echo "unknown file manager: $kind" >&2; exit 2 ;;
esac
pid=$!

# The program's visible top-level window, once it has one.
window= ever_shown=
# Still running: a child that ended stays a zombie until it is waited for.
alive() { read_stat "$pid" && [ "${stat_fields[0]}" != Z ]; }
# A picture of one colour compresses to almost nothing: nothing is drawn yet.
blank() { [ "$(xwd -silent -id "$window" 2>/dev/null | gzip -1 | wc -c)" -lt 4000 ]; }
# The first window shown may be a passing one, gone or hidden by now.
shown() { xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable'; }

quiet_since=$start
tree_ticks "$pid"
quiet_ticks=$ticks
result=-1
while alive; do
    pause 0.05
    now_ms
    t=$now
    [ $((t - start)) -ge "$limit_ms" ] && break
    if [ -z "$window" ]; then
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
        if [ -z "$ever_shown" ]; then # quiet counts from the first window on
            quiet_since=$t
            tree_ticks "$pid"
            quiet_ticks=$ticks
        fi
        [ -n "$window" ] && ever_shown=1
        continue
    fi
    tree_ticks "$pid"
    if [ $(((ticks - quiet_ticks) * tick_ms)) -ge "$quiet_cpu_ms" ]; then
        quiet_since=$t
        quiet_ticks=$ticks
    elif [ $((t - quiet_since)) -ge "$quiet_ms" ]; then
        if ! shown; then
            window= # look again; the quiet stretch goes on
        elif ! blank; then
            result=$((quiet_since - start))
            break
        else
            quiet_since=$t
        fi
    fi
done
kill -TERM "$pid" 2>/dev/null
for _ in {1..100}; do
    alive || break
    pause 0.02
done
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "$kind listed and idle after $result ms"
[ "$result" -ge 0 ]
