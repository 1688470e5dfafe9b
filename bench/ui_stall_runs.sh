#!/usr/bin/env bash
# The largest UI-thread gap of each step over several runs, seen from inside
# (zmbench_ui_stall: a 2 ms timer in an offscreen pane) and from outside
# (zmbench_ui_stall_outside: _NET_WM_PING to the real main window under the X
# server of DISPLAY). Each run is a process of its own; steps of a run with
# one name (the filter set and taken off, the view modes) count as one cell,
# their larger gap. The steps: list (the big folder listed and sorted), a sort
# by each column (sort-size, sort-type, sort-date, sort-name), reread, select
# (all), typeahead, filter and view (inside only: no key reaches them), leave,
# arrive (10,000 files written into the folder shown, as an extraction into it
# does). Prints per cell the median and the
# range in ms over the runs, the aim (a stall under 100 ms) and the median's
# ratio to it, and the load average before and after. There is no peer here:
# the probe drives our window's own steps (the header's clicks, the folder
# watch), which another program does not share.
# A step that did not do what it says (the window unchanged, timed out, the
# change not shown, the pane not gone up) is an error, not a figure: it is
# printed, left out of the summary, and the script exits 1. Each run's own
# output stays in KEEP_DIR when that is set.
# With PIN_CPUS (e.g. 2,3) the inside probe and the outside probe's program run
# on those processors, and so does a private X server that the outside probe
# then uses, as a user's machine shares its processors between them. The
# outside probe runs as started: it stands in for the window manager (the
# program answers a ping to the window manager alone), which on a user's
# machine does little while a pane sorts or lists. Without PIN_CPUS the outside
# probe uses the X server of DISPLAY, which must have no window manager.
#   bench/ui_stall_runs.sh BIN_DIR FOLDER COUNT RUNS [inside|outside|both]
# FOLDER's parent should hold little else: leaving goes up to it.
set -euo pipefail
bin=$1 folder=$2 count=$3 runs=$4 which=${5:-both}
if [[ -n ${KEEP_DIR:-} ]]; then
    out=$KEEP_DIR
    mkdir -p "$out"
else
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi

# A probe that stops short (status 1 or 2: no window, no header, bad input)
# leaves steps unmeasured: an error, with the probe's own words. Status 3 is
# a step that changed nothing, which its line shows.
errors=0
probe() { # name run command...
    local name=$1 run=$2 status=0
    shift 2
    "$@" >"$out/$name.$run" 2>"$out/messages.$name.$run" || status=$?
    if ((status != 0 && status != 3)); then
        echo "error: $name run $run: status $status: $(tail -n 1 "$out/messages.$name.$run")"
        errors=$((errors + 1))
    fi
}
# A private X server on the pinned processors.
server_pid=
if [[ -n ${PIN_CPUS:-} && $which != inside ]]; then
    trap '[[ -z $server_pid ]] || { kill "$server_pid"; wait "$server_pid"; } 2>/dev/null; [[ -n ${KEEP_DIR:-} ]] || rm -rf "$out"' EXIT
    mkfifo "$out/displayfd"
    taskset -c "$PIN_CPUS" Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$out/displayfd" 2>/dev/null &
    server_pid=$!
    read -r -t 20 number <"$out/displayfd" || { echo "error: Xvfb did not start"; exit 2; }
    rm -f "$out/displayfd"
    export DISPLAY=:$number
    echo "display $DISPLAY: X server pinned to processors $PIN_CPUS"
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= runs; ++i)); do
    if [[ $which != outside ]]; then
        probe inside "$i" ${PIN_CPUS:+taskset -c "$PIN_CPUS"} "$bin/zmbench_ui_stall" "$folder" "$count"
    fi
    if [[ $which != inside ]]; then
        probe outside "$i" "$bin/zmbench_ui_stall_outside" "$bin/zelmarosh" "$folder" "$count"
    fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# One line per run and cell: "cell gap" (a failed step gives no line, but an
# error); then the median and range per cell.
cells() { # file
    awk '$1 ~ /^(list|sort(-[a-z]+)?|reread|select|typeahead|filter|view|leave|arrive)$/ {
             if ($0 ~ /unchanged|timed out|not shown/) { print "error", $0; next }
             for (i = 2; i <= NF; ++i) if ($(i + 1) == "ms") { v = $i; break }
             if (!($1 in m) || v > m[$1]) m[$1] = v
         }
         /did not (go up|leave)/ { failedLeave = 1; print "error", $0 }
         END { for (c in m) if (!(c == "leave" && failedLeave)) print c, m[c] }' "$1"
}
summary() {
    local side=$1 f
    for f in "$out/$side".*; do
        [[ -e $f ]] || return 0
        cells "$f" | grep -v '^error' || true
    done | sort -k1,1 -k2,2n | awk -v side="$side" '
        { v[$1, ++n[$1]] = $2 }
        END {
            for (c in n) {
                k = n[c]
                med = k % 2 ? v[c, (k + 1) / 2] : (v[c, k / 2] + v[c, k / 2 + 1]) / 2
                printf "%-7s %-9s median %6.1f ms  range %6.1f-%6.1f  runs %d  aim < 100 ms  ratio %.2fx\n",
                       side, c, med, v[c, 1], v[c, k], k, med / 100
            }
        }' | sort
}
for f in "$out"/*; do
    [[ -e $f ]] || continue
    bad=$(cells "$f" | grep '^error' || true)
    if [[ -n $bad ]]; then
        echo "error: $(basename "$f"): ${bad//error /}"
        errors=$((errors + $(wc -l <<<"$bad")))
    fi
done
summary inside
summary outside
if ((errors > 0)); then
    echo "$errors step(s) or run(s) did not do what they say: not in the figures"
    exit 1
fi
exit 0
