#!/usr/bin/env bash
# Installs what is missing, builds and starts the file manager.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/configure-build.sh
exec "${ZM_BUILD_DIR:-build}/bin/zelmarosh" "$@"
