#!/usr/bin/env bash
# Configures (once) and builds the project into ${ZM_BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ZM_BUILD_DIR:-build}
options=()
# A build only for the tests (ZM_TESTS_ONLY=1, set by scripts/test.sh under CI):
# the same optimised code without debug information, whose size made most of
# the links' and each test process's loading time, and without the benchmarks.
if [[ ${ZM_TESTS_ONLY:-0} == 1 ]]; then
  options=(-DZM_BENCH_IN_ALL=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG")
fi
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
