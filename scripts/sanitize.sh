#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# ${ZM_SANITIZE_DIR:-build-asan} and runs every test executable whole, one
# process each. Exits non-zero when a test fails or a sanitizer reports.
#   ZM_SANITIZE_JOBS  parallel compile jobs (default 4: the build is large)
#   ZM_SANITIZE_ONLY  a regular expression: run only the test executables it matches
#   Further arguments go to every test executable (e.g. --gtest_filter=...).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${ZM_SANITIZE_DIR:-build-asan}")
jobs=${ZM_SANITIZE_JOBS:-4}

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
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:verify_asan_link_order=0:handle_sigbus=0:suppressions=$root/tests/sanitize/asan.supp:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:report_error_type=1:suppressions=$root/tests/sanitize/ubsan.supp}
# What libraries keep for the process's life: the font caches of the fuzz runs
# and the rest the tests reach.
cat "$root/tests/fuzz/lsan_fonts.supp" "$root/tests/sanitize/lsan.supp" >"$build/lsan.supp"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$build/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen

logs=$build/sanitize-logs
rm -rf "$logs" && mkdir -p "$logs"
failed=()
cd "$build/tests" || exit 1
for exe in "$build"/bin/zmtests_*; do
  name=$(basename "$exe")
  [[ -n ${ZM_SANITIZE_ONLY:-} && ! $name =~ $ZM_SANITIZE_ONLY ]] && continue
  log=$logs/$name.log
  start=$SECONDS
  "$exe" "$@" >"$log" 2>&1
  rc=$?
  findings=$(grep -cE 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer)' "$log")
  printf '%-28s exit %3d  findings %3d  %4ds\n' "$name" "$rc" "$findings" "$((SECONDS - start))"
  if ((rc != 0 || findings != 0)); then
    failed+=("$name")
    grep -E '^\[  FAILED  \]|runtime error:|ERROR: (AddressSanitizer|LeakSanitizer)|SUMMARY:' "$log" | sort | uniq -c | head -40
  fi
done

if ((${#failed[@]})); then
  echo "sanitize: ${#failed[@]} test executable(s) failed or reported: ${failed[*]} (logs in $logs)"
  exit 1
fi
echo "sanitize: every test executable passed clean"
