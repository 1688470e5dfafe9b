#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# CI builds for the tests alone (a fresh clone: nothing else is run from it).
if [[ ${CI:-} == true ]]; then
  export ZM_TESTS_ONLY=${ZM_TESTS_ONLY:-1}
fi
bash scripts/configure-build.sh
cd "${ZM_BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
