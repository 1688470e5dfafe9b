#!/usr/bin/env bash
# Configures (once) and builds the project into ${ZM_BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ZM_BUILD_DIR:-build}
options=()
# A build only for the tests (ZM_TESTS_ONLY=1, set by scripts/test.sh under CI):
# the same optimised code without debug information, whose size made most of
# the links' and each test process's loading time, and without the benchmarks.
# Its sources are compiled eight to a unit: most of a unit's time is reading
# the same Qt headers, so a fresh build on a small machine takes about half as
# long (precompiled Qt headers, per target, were slower both with the units and
# instead of them). A file added or removed moves the batches after it, so a
# name private to a file (anonymous namespace, static or const at namespace
# scope) must stay unique within its whole folder: the PrivateNamesUniquePerFolder
# test lists every one defined twice.
if [[ ${ZM_TESTS_ONLY:-0} == 1 ]]; then
  options=(-DZM_BENCH_IN_ALL=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
           -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)
fi
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
