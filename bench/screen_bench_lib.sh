# Shared by the benchmarks that time file managers and viewers on a real X
# display: sourced, not run. Every side is timed by zmbench_screen_watch (what
# reaches the screen, seen through XDamage), rounds rotate the order of the
# sides, and each ratio is taken round by round.
#   ZM_BIN_DIR   where the built programs are (default build/bin of this repo)
#   DISPLAY      an X server to use; unset (or BENCH_OWN_XVFB=1): a private Xvfb
#   ZELMAROSH_BASELINE  (file-manager benchmarks) another build's executable,
#                timed as one more side, "baseline", for old-against-new ratios
#   PIN_CPUS     when set (e.g. 2,3), every side runs on those processors
#                (taskset), and so do a private X server and window manager
#                (openbox, when installed) that it draws through, as a user's
#                machine shares its processors between them; the watcher
#                runs outside them
# A run whose step did not happen (no window, the screen not quiet in time,
# no change after the key, a check of the script) is printed as an error and
# gives no figure; the script then exits 1.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${ZM_BIN_DIR:-$here/build/bin}
work=$(mktemp -d "${TMPDIR:-/tmp}/zm-screen-bench-XXXXXX")
results=$work/results
errors=0
: >"$results"
bench_pids=()

bench_cleanup() {
    local pid
    for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${bench_pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap bench_cleanup EXIT

# A private X server (its number read from -displayfd) and one session bus
# for every side, as a desktop session would have. With PIN_CPUS the X server
# is always a private one, so that it can be pinned, and a window manager
# runs on it, pinned too.
bench_display() {
    if [[ ! -x $bin/zmbench_screen_watch ]]; then
        echo "error: $bin/zmbench_screen_watch is not built (needs libxcb-damage0-dev and libxcb-xtest0-dev)" >&2
        exit 2
    fi
    local pin=()
    [[ -n ${PIN_CPUS:-} ]] && pin=(taskset -c "$PIN_CPUS")
    if [[ -z ${DISPLAY:-} || ${BENCH_OWN_XVFB:-0} == 1 || -n ${PIN_CPUS:-} ]]; then
        local fifo=$work/displayfd
        mkfifo "$fifo"
        "${pin[@]}" Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$fifo" 2>/dev/null &
        bench_pids+=($!)
        local number
        read -r -t 20 number <"$fifo" || { echo "error: Xvfb did not start" >&2; exit 2; }
        export DISPLAY=:$number
    fi
    if [[ -n ${PIN_CPUS:-} ]]; then
        if command -v openbox >/dev/null; then
            "${pin[@]}" openbox >/dev/null 2>&1 &
            bench_pids+=($!)
            bench_wm=openbox
            # Managing once it has set its check window on the root.
            local w
            for ((w = 0; w < 200; ++w)); do
                xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
                sleep 0.05
            done
        else
            echo "openbox not installed: no window manager"
        fi
    fi
    if command -v dbus-daemon >/dev/null; then
        local address
        address=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | tr '\n' ' ')
        export DBUS_SESSION_BUS_ADDRESS=${address%% *}
        local bus_pid=${address#* }
        bench_pids+=(${bus_pid% })
    fi
    echo "display $DISPLAY, load before: $(cut -d' ' -f1-3 /proc/loadavg)${PIN_CPUS:+, sides, X server and window manager pinned to processors $PIN_CPUS}"
}

# The size every side's main window opens at, in window_width and
# window_height: three quarters of the screen, as ours and the floors open
# on a fresh configuration, centred.
window_size() {
    local dims
    dims=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2; exit }')
    if [[ $dims != *x* ]]; then
        echo "error: the size of the screen of $DISPLAY is not known (xdpyinfo)" >&2
        exit 2
    fi
    window_width=$((${dims%x*} * 3 / 4)) window_height=$((${dims#*x} * 3 / 4))
    window_left=$(((${dims%x*} - window_width) / 2)) window_top=$(((${dims#*x} - window_height) / 2))
}

# A fresh home for one side: HOME and the XDG folders point into it.
fresh_home() { # name
    local home=$work/home-$1
    mkdir -p "$home/.config" "$home/.local/share" "$home/.cache"
    mkdir -p -m 700 "$home/runtime"
    # What Krusader keeps once its first run (the welcome box and the set-up
    # window) is over; without it that first run is what would be timed. Its
    # window opens at the size every side opens at, not its own smaller one.
    # Under a window manager ours opens maximised on a fresh configuration:
    # its profile starts at the size and place every side opens at.
    if [[ ($1 == zelmarosh || $1 == baseline) && -n ${bench_wm:-} ]]; then
        window_size
        mkdir -p "$home/.config/Zelmarosh/Ini"
        printf '[General]\nWinMaximized=0\nWinLeft=%d\nWinTop=%d\nWinWidth=%d\nWinHeight=%d\n' \
            "$window_left" "$window_top" "$window_width" "$window_height" >"$home/.config/Zelmarosh/Ini/Zelmarosh.ini"
    fi
    if [[ $1 == krusader ]]; then
        window_size
        printf 'First Time=false\nVersion=2.8.0\n\n[Private]\nStart Size=%d,%d\nStart Position=%d,%d\n' \
            "$window_width" "$window_height" "$window_left" "$window_top" >"$home/.config/krusaderrc"
    fi
    echo "$home"
}

# Double Commander writes its configuration on its first run, its window at
# 833x500 and maximised (which, without a window manager, it is not): once
# that run is over, its window is given the size every side opens at.
size_peer_windows() {
    local config=${homes[doublecmd]:-}/dc/doublecmd.xml
    [[ -n ${homes[doublecmd]:-} ]] || return 0
    if [[ ! -f $config ]]; then
        echo "error: Double Commander wrote no configuration on its first run ($config)"
        errors=$((errors + 1))
        return
    fi
    window_size
    sed -i "/<MainWindow>/,/<\/MainWindow>/{s|<Left>[0-9-]*</Left>|<Left>$window_left</Left>|;s|<Top>[0-9-]*</Top>|<Top>$window_top</Top>|;s|<Width>[0-9]*</Width>|<Width>$window_width</Width>|;s|<Height>[0-9]*</Height>|<Height>$window_height</Height>|;s|<Maximized>True</Maximized>|<Maximized>False</Maximized>|}" "$config"
}

# Whether a run's window (W_size) has the size every side opens at.
same_window_size() { window_size; [[ $W_size == "${window_width}x$window_height" ]]; }

# The start of a command line that runs in that home, in the array henv.
home_env() { # home
    henv=(env "HOME=$1" "XDG_CONFIG_HOME=$1/.config" "XDG_DATA_HOME=$1/.local/share"
          "XDG_CACHE_HOME=$1/.cache" "XDG_RUNTIME_DIR=$1/runtime")
}

# Ours, the file-manager peers that are installed, and the two floors, in
# sides: floor (names alone, the least any list does) and floor-details
# (Qt's file-system model: sizes, types, dates and icons, as a pane shows).
file_manager_sides() {
    sides=(zelmarosh)
    # ZELMAROSH_BASELINE names another build's executable (its modules beside
    # it): timed as the side "baseline", in the same rounds as ours.
    [[ -n ${ZELMAROSH_BASELINE:-} ]] && sides+=(baseline)
    local peer
    for peer in doublecmd:doublecmd-qt krusader:krusader; do
        if command -v "${peer%%:*}" >/dev/null; then
            sides+=("${peer%%:*}")
        else
            echo "${peer%%:*} not installed: skipped (apt-get install ${peer#*:})"
        fi
    done
    sides+=(floor floor-details)
}

# The command line of a file-manager side on two folders, in the array cmd,
# and the title of its main window, in title.
file_manager_command() { # side left right
    case $1 in
    zelmarosh) title=zelmarosh cmd=("${ZELMAROSH:-$bin/zelmarosh}" -New -ZMLeft "$2" -ZMRight "$3") ;;
    baseline) title=zelmarosh cmd=("$ZELMAROSH_BASELINE" -New -ZMLeft "$2" -ZMRight "$3") ;;
    doublecmd) title="double commander" cmd=(doublecmd --no-splash --config-dir="${homes[doublecmd]}/dc" -L "$2" -R "$3") ;;
    # Krusader 2.8 on Debian 12 opens a modal "Missing Plugin" box (no text
    # editor plug-in) at every start, before its main window, with
    # ktexteditor-katepart installed too and whatever was tried in its
    # configuration: its main window is the one whose title begins with its name.
    krusader) title=^krusader cmd=(krusader --left "$2" --right "$3") ;;
    floor) title="floor panes" cmd=("$bin/zmbench_floor_panes" "$2" "$3") ;;
    floor-details) title="floor details" cmd=("$bin/zmbench_floor_panes" --details "$2" "$3") ;;
    esac
}

# A fresh home per side, in homes[side].
make_homes() {
    declare -gA homes
    local side
    for side in "${sides[@]}"; do homes[$side]=$(fresh_home "$side"); done
}

# Each side once untimed (round 0: its first run), then ROUNDS rounds in an
# order that turns by one each round; run_side SIDE ROUND does one run.
run_rounds() { # rounds
    local side round i n=${#sides[@]}
    for side in "${sides[@]}"; do run_side "$side" 0; done
    size_peer_windows
    for ((round = 1; round <= $1; ++round)); do
        for ((i = 0; i < n; ++i)); do run_side "${sides[(i + round) % n]}" "$round"; done
    done
}

# Runs the watcher; its figures land in W_mapped, W_key, W_painted, W_idle,
# W_settled, W_ink, W_size. False (and an error printed) when a step did not happen.
watch_run() { # label watcher-options... -- command...
    local label=$1 out rc arg
    shift
    W_mapped= W_key= W_painted= W_idle= W_settled= W_ink= W_size=
    local args=() pinned=0
    for arg in "$@"; do
        args+=("$arg")
        if [[ $arg == -- && -n ${PIN_CPUS:-} && $pinned == 0 ]]; then
            args+=(taskset -c "$PIN_CPUS")
            pinned=1
        fi
    done
    out=$("$bin/zmbench_screen_watch" "${args[@]}" 2>/dev/null)
    rc=$?
    local key value
    while read -r key value; do
        case $key in
        mapped) W_mapped=$value ;; key) W_key=$value ;; painted) W_painted=$value ;;
        idle) W_idle=$value ;; settled) W_settled=$value ;; ink) W_ink=$value ;; size) W_size=$value ;;
        esac
    done <<<"$out"
    if ((rc != 0)); then
        echo "error: $label: $(grep error: <<<"$out" | tr '\n' ' ')"
        errors=$((errors + 1))
        return 1
    fi
    return 0
}

# A check of the script on a finished run: false prints the error.
check() { # label condition-text test...
    local label=$1 what=$2
    shift 2
    if "$@"; then return 0; fi
    echo "error: $label: $what"
    errors=$((errors + 1))
    return 1
}

ink_at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }

record() { echo "$1 $2 $3 $4" >>"$results"; } # row side round value

# Per row: each side's median and range, then ours over every other side,
# the ratio taken in each round where both have a figure.
summary() { # ours other-sides...
    local ours=$1
    shift
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
    awk -v ours="$ours" -v others="$*" '
        function med(list,   n, a, i, j, t) {
            n = split(list, a, " ")
            for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t }
            lo = a[1]; hi = a[n]
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        { v[$1, $2, $3] = $4; if (!($1 in seen)) { seen[$1] = 1; rows[++nr] = $1 } if ($3 > maxr) maxr = $3 }
        END {
            ns = split(ours " " others, side, " ")
            for (r = 1; r <= nr; ++r) {
                row = rows[r]
                line = sprintf("%-9s", row)
                for (s = 1; s <= ns; ++s) {
                    list = ""
                    for (k = 1; k <= maxr; ++k) if ((row, side[s], k) in v) list = list " " v[row, side[s], k]
                    if (list == "") { line = line sprintf("  %s -", side[s]); continue }
                    m = med(list); line = line sprintf("  %s %.0f ms (%.0f-%.0f)", side[s], m, lo, hi)
                }
                print line
                for (s = 2; s <= ns; ++s) {
                    list = ""
                    for (k = 1; k <= maxr; ++k)
                        if ((row, ours, k) in v && (row, side[s], k) in v && v[row, side[s], k] > 0)
                            list = list " " v[row, ours, k] / v[row, side[s], k]
                    if (list == "") continue
                    m = med(list)
                    printf "%-9s  ratio %s/%s %.2fx (%.2f-%.2f)\n", row, ours, side[s], m, lo, hi
                }
            }
        }' "$results"
    if ((errors > 0)); then
        echo "$errors run(s) did not do their step: see the errors above"
        return 1
    fi
}
