#!/usr/bin/env bash
# Builds every libFuzzer target (tests/fuzz) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into ${ZM_FUZZ_DIR:-build-fuzz}, then runs each
# for the given number of seconds (default 60) from a copy of its seed corpus.
# Exits non-zero when a target does not build or a run ends on a finding (a
# crash, a sanitizer report, a leak, an input that hangs or eats memory); the
# input that did it is kept in the run's folder.
#   ZM_FUZZ_JOBS      parallel compile jobs (default 3: the build is large)
#   ZM_FUZZ_PARALLEL  targets fuzzed at once (default: half the cores, at
#                     least 1); each target is one process with a corpus of
#                     its own, so runs share nothing
#   ZM_FUZZ_ONLY      a regular expression: build and run only the targets it matches
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds per target]" >&2
  exit 2
fi
build=$(realpath -m "${ZM_FUZZ_DIR:-build-fuzz}")
jobs=${ZM_FUZZ_JOBS:-3}
parallel=${ZM_FUZZ_PARALLEL:-$(($(nproc) / 2))}
((parallel >= 1)) || parallel=1

# clang and its runtime libraries (libFuzzer, the sanitizers), beside what
# the build needs anyway.
bash scripts/deps.sh || exit 1
missing=()
for pkg in clang libclang-rt-14-dev; do
  [[ $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq || exit 1
  $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" || exit 1
fi

targets=()
for name in qoi dwg archive ftplist epub fb2 palmdoc playlist ini extract; do
  [[ -n ${ZM_FUZZ_ONLY:-} && ! $name =~ $ZM_FUZZ_ONLY ]] && continue
  targets+=("$name")
done
((${#targets[@]})) || { echo "fuzz: no target matches ${ZM_FUZZ_ONLY:-}" >&2; exit 2; }

if [[ ! -f "$build/build.ninja" ]]; then
  # -O1 -g1 as in the sanitizer build: readable stacks, a quicker build.
  # Sources compiled eight to a unit, as in CI.
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_FUZZ=ON -DZM_BENCH_IN_ALL=OFF \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" || exit 1
fi
cmake --build "$build" --parallel "$jobs" --target "${targets[@]/#/zmfuzz_}" || exit 1

# A finding stops a run and fails it. The caches that font libraries keep
# for the process (the e-book targets lay pages out) are suppressed by the
# functions that hold them, which show only when a leak's stack is unwound
# in full: those targets unwind so (slowly), the others quickly.
export QT_QPA_PLATFORM=offscreen
asan_options=${ASAN_OPTIONS:-handle_sigbus=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/fuzz/lsan_fonts.supp:print_suppressions=0}

runs=$build/fuzz-runs
rm -rf "$runs" && mkdir -p "$runs"
# One target for its time: new inputs go to a corpus of the run's own (the
# repository's seeds are only read), a finding's input to the run's folder.
fuzz_one() {
  local name=$1 dir=$runs/$1 start=$SECONDS
  mkdir -p "$dir/corpus"
  local seeds=()
  [[ -d $root/tests/fuzz/corpus/$name ]] && seeds=("$root/tests/fuzz/corpus/$name")
  # The extraction job reads archives: the archive seeds serve it too.
  [[ $name == extract ]] && seeds=("$root/tests/fuzz/corpus/archive")
  local unwind=""
  [[ $name =~ ^(epub|fb2|palmdoc)$ ]] && unwind=:fast_unwind_on_malloc=0
  # A single allocation over the memory limit counts as a finding too, but the
  # archive library reserves the window an archive's header declares, up to
  # 4 GiB for an LZMA dictionary, and touches only what it decodes into it:
  # there the resident limit alone tells a real blow-up.
  local malloc_limit=4096
  [[ $name == extract ]] && malloc_limit=5120
  (cd "$dir" && ASAN_OPTIONS=$asan_options$unwind "$build/bin/zmfuzz_$name" -max_total_time="$seconds" -rss_limit_mb=4096 \
    -malloc_limit_mb="$malloc_limit" -artifact_prefix="$dir/" -print_final_stats=1 corpus "${seeds[@]}") >"$dir/log" 2>&1
  local rc=$?
  echo "$rc" >"$dir/rc"
  printf '%-10s exit %3d  %5ds  %s\n' "$name" "$rc" "$((SECONDS - start))" \
    "$(grep -m1 -oE 'stat::number_of_executed_units: [0-9]+' "$dir/log" | sed 's/.*: /runs /')"
}
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n; done
  fuzz_one "$name" &
done
wait

failed=()
for name in "${targets[@]}"; do
  [[ $(cat "$runs/$name/rc" 2>/dev/null) == 0 ]] && continue
  failed+=("$name")
  grep -E "^==[0-9]+==ERROR|SUMMARY:|runtime error:|Test unit written" "$runs/$name/log" | head -10
done
if ((${#failed[@]})); then
  echo "fuzz: ${#failed[@]} target(s) ended on a finding: ${failed[*]} (logs in $runs)"
  exit 1
fi
echo "fuzz: ${#targets[@]} target(s) ran ${seconds}s each without a finding"
