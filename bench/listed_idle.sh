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
# The other pane shows OTHER_FOLDER (a small one). ZELMAROSH may name the
# executable (default: build/bin/zelmarosh beside this script's repo).
set -u
kind=$1 folder=$2 other=$3
here=$(cd "$(dirname "$0")/.." && pwd)
quiet_ms=${QUIET_MS:-600}
quiet_cpu_ms=${QUIET_CPU_MS:-30}
limit_ms=${LIMIT_MS:-60000}
tick_ms=$((1000 / $(getconf CLK_TCK)))

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# utime + stime of a process and every descendant, in clock ticks.
tree_ticks() {
    local pid=$1 total=0 child
    if [ -r "/proc/$pid/stat" ]; then
        # Fields after the command name (which may hold spaces): utime is the 12th, stime the 13th.
        local rest
        rest=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null) || { echo 0; return; }
        set -- $rest
        total=$((${12:-0} + ${13:-0}))
        for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
            total=$((total + $(tree_ticks "$child")))
        done
    fi
    echo "$total"
}

start=$(now_ms)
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
alive() { [ -r "/proc/$pid/stat" ] && [ "$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1)" != Z ]; }
# A picture of one colour compresses to almost nothing: nothing is drawn yet.
blank() { [ "$(xwd -silent -id "$window" 2>/dev/null | gzip -1 | wc -c)" -lt 4000 ]; }
# The first window shown may be a passing one, gone or hidden by now.
shown() { xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable'; }

quiet_since=$start
quiet_ticks=$(tree_ticks "$pid")
result=-1
while alive; do
    sleep 0.05
    t=$(now_ms)
    [ $((t - start)) -ge "$limit_ms" ] && break
    if [ -z "$window" ]; then
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
        if [ -z "$ever_shown" ]; then # quiet counts from the first window on
            quiet_since=$t
            quiet_ticks=$(tree_ticks "$pid")
        fi
        [ -n "$window" ] && ever_shown=1
        continue
    fi
    ticks=$(tree_ticks "$pid")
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
for _ in $(seq 100); do
    alive || break
    sleep 0.02
done
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "$kind listed and idle after $result ms"
[ "$result" -ge 0 ]
