#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# ${ZM_SANITIZE_DIR:-build-asan} and runs every test executable whole, one
# process each, then (as root) the tests that run as a plain user. Every
# process the tests start (the program, its helpers) writes its reports to
# a log of its own, and every log is counted. Exits non-zero when a test
# fails or a sanitizer reports, or when the probe shows the run would miss
# a report (a leak of ours below Qt GUI, one in a child process, one in a
# timer's slot, a queued call or a signal's slot, below the event loop).
#   ZM_SANITIZE_JOBS  parallel compile jobs (default 3: the build is large)
#   ZM_SANITIZE_PARALLEL  test executables run at once (default 1; each is
#                     still run whole, as one process)
#   ZM_SANITIZE_ONLY  a regular expression: run only the test executables it matches
#   Further arguments go to every test executable (e.g. --gtest_filter=...).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${ZM_SANITIZE_DIR:-build-asan}")
jobs=${ZM_SANITIZE_JOBS:-3}
parallel=${ZM_SANITIZE_PARALLEL:-1}

bash scripts/deps.sh || exit 1
if [[ ! -f "$build/build.ninja" ]]; then
  # -O1 keeps the stacks readable and the build quick; -g1 gives them lines.
  # Sources compiled eight to a unit, as in CI.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_SANITIZE=ON \
    -DZM_BENCH_IN_ALL=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" || exit 1
fi
cmake --build "$build" --parallel "$jobs" || exit 1

# Every finding is printed with a stack; an undefined behaviour goes on so
# that one run shows them all, and the log is searched for it afterwards.
# Tests that load the program's modules into a plain process (the module
# checks) need the runtime's link order unchecked. A bus error is the mapped
# file guard's to handle (its tests send them on purpose), not the runtime's.
# A leak's stack is unwound in full (slowly): the frames below a library
# built without frame pointers show, so that the caches the libraries keep
# are suppressed by their own functions and a leak of ours below them is not.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:verify_asan_link_order=0:handle_sigbus=0:suppressions=$root/tests/sanitize/asan.supp:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:fast_unwind_on_malloc=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:report_error_type=1:suppressions=$root/tests/sanitize/ubsan.supp}
# What libraries keep for the process's life: the font caches of the fuzz runs
# and the rest the tests reach.
cat "$root/tests/fuzz/lsan_fonts.supp" "$root/tests/sanitize/lsan.supp" >"$build/lsan.supp"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$build/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen
# Mesa's llvmpipe registers the unwind tables of the code it compiles while
# libgcc holds its frame lock; a malloc in there makes ASan unwind slowly (as
# fast_unwind_on_malloc=0 asks), which takes that lock again: the video tests
# hung for good. softpipe compiles nothing.
export GALLIUM_DRIVER=${GALLIUM_DRIVER:-softpipe}
# Without a session bus, the first call for one (Qt's accessibility bridge
# asks as a program's first window is built on X) makes libdbus fork to
# autolaunch a bus; the child opens /proc/self/fd before its exec, and that
# allocation waits for good when another thread held this runtime's
# allocator lock at the fork (its allocator has no fork handler): the
# program hung before its splash. An address where no bus listens fails at
# once, as the missing autolaunch helper fails in an ordinary build; tests
# that need a bus start one of their own and name it.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=$build/no-session-bus}
asan_options=$ASAN_OPTIONS
ubsan_options=$UBSAN_OPTIONS

logs=$build/sanitize-logs
rm -rf "$logs" && mkdir -p "$logs"
report='runtime error:|ERROR: (AddressSanitizer|LeakSanitizer)'

# Runs a command with every process it starts writing its sanitizer reports
# to $2.d/ (open to a plain user too), its output to $2; sets rc and
# findings (the reports in the output and in every process's log).
run_logged() {
  local log=$1 && shift
  local reports=$log.d
  mkdir -p "$reports" && chmod 1777 "$reports"
  ASAN_OPTIONS="$asan_options:log_path=$reports/asan" UBSAN_OPTIONS="$ubsan_options:log_path=$reports/ubsan" \
    "$@" >"$log" 2>&1
  rc=$?
  findings=$(cat "$log" "$reports"/* 2>/dev/null | grep -cE "$report")
}

# The probe first: a run that cannot see these would pass blind.
probe=$build/bin/zmsanitize_probe
blind=()
for mode in icon-leak child-leak timer-leak queued-leak slot-leak; do
  run_logged "$logs/probe-$mode.log" "$probe" "$mode"
  printf '%-28s exit %3d  findings %3d\n' "probe $mode" "$rc" "$findings"
  ((findings > 0)) || blind+=("$mode")
done
if ((${#blind[@]})); then
  echo "sanitize: the run would not see a report of the probe's ${blind[*]} (logs in $logs)"
  exit 1
fi

failed=()
summarise() {
  local name=$1 log=$2
  if ((rc != 0 || findings != 0)); then
    failed+=("$name")
    cat "$log" "$log.d"/* 2>/dev/null | grep -E "^\[  FAILED  \]|$report|SUMMARY:" | sort | uniq -c | head -40
  fi
}
# One test executable whole; its exit code and findings go to $log.result.
run_executable() {
  local exe=$1 log=$2 start=$SECONDS
  shift 2
  run_logged "$log" "$exe" "$@"
  echo "$rc $findings $((SECONDS - start))" >"$log.result"
  printf '%-28s exit %3d  findings %3d  %4ds\n' "$(basename "$exe")" "$rc" "$findings" "$((SECONDS - start))"
}
cd "$build/tests" || exit 1
names=()
for exe in "$build"/bin/zmtests_*; do
  name=$(basename "$exe")
  [[ -n ${ZM_SANITIZE_ONLY:-} && ! $name =~ $ZM_SANITIZE_ONLY ]] && continue
  names+=("$name")
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n; done
  run_executable "$exe" "$logs/$name.log" "$@" &
done
wait
for name in "${names[@]}"; do
  log=$logs/$name.log
  read -r rc findings _ <"$log.result" 2>/dev/null || rc=1 findings=0
  summarise "$name" "$log"
done
# The tests of what permissions refuse, as the plain user (root only: the
# runner skips them otherwise, and ctest says so).
if [[ $(id -u) == 0 && -z ${ZM_SANITIZE_ONLY:-} || ${ZM_SANITIZE_ONLY:-} =~ PlainUser ]]; then
  log=$logs/PlainUser.log
  start=$SECONDS
  run_logged "$log" ctest --test-dir "$build/tests" -R '^PlainUser' --output-on-failure
  printf '%-28s exit %3d  findings %3d  %4ds\n' "PlainUser" "$rc" "$findings" "$((SECONDS - start))"
  summarise PlainUser "$log"
fi

if ((${#failed[@]})); then
  echo "sanitize: ${#failed[@]} test executable(s) failed or reported: ${failed[*]} (logs in $logs)"
  exit 1
fi
echo "sanitize: every test executable passed clean"
