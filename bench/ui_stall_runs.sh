#!/usr/bin/env bash
# The largest UI-thread gap of each step over several runs, seen from inside
# (zmbench_ui_stall: a 2 ms timer in an offscreen pane) and from outside
# (zmbench_ui_stall_outside: _NET_WM_PING to the real main window under the X
# server of DISPLAY). Each run is a process of its own; the two sort steps of
# a run count as one cell, its larger gap. Prints per cell the median and the
# range in ms, and the load average before and after. Each run's own output
# stays in KEEP_DIR when that is set.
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

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= runs; ++i)); do
    if [[ $which != outside ]]; then
        "$bin/zmbench_ui_stall" "$folder" "$count" >"$out/inside.$i" 2>/dev/null || echo "inside run $i: status $?"
    fi
    if [[ $which != inside ]]; then
        "$bin/zmbench_ui_stall_outside" "$bin/zelmarosh" "$folder" "$count" >"$out/outside.$i" 2>/dev/null \
            || echo "outside run $i: status $?"
    fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# One line per run and cell: "cell gap"; then the median and range per cell.
summary() {
    local side=$1
    for f in "$out/$side".*; do
        [[ -e $f ]] || return 0
        awk '$1 ~ /^(sort|reread|leave)$/ {
                 for (i = 2; i <= NF; ++i) if ($(i + 1) == "ms") { v = $i; break }
                 if (!($1 in m) || v > m[$1]) m[$1] = v
             }
             END { for (c in m) print c, m[c] }' "$f"
    done | sort -k1,1 -k2,2n | awk -v side="$side" '
        { v[$1, ++n[$1]] = $2 }
        END {
            for (c in n) {
                k = n[c]
                med = k % 2 ? v[c, (k + 1) / 2] : (v[c, k / 2] + v[c, k / 2 + 1]) / 2
                printf "%-7s %-7s median %6.1f ms  range %6.1f-%6.1f  runs %d\n", side, c, med, v[c, 1], v[c, k], k
            }
        }' | sort
}
summary inside
summary outside
for f in "$out"/*; do
    grep -q "timed out\|not shown\|unchanged\|did not" "$f" && { echo "== $(basename "$f"):"; cat "$f"; }
done
exit 0
