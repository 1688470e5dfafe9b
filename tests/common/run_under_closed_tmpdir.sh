#!/usr/bin/env bash
# Runs a command with TMPDIR set to a folder that only its owner may write
# (mode 755), removed afterwards: what the plain-user runner must cope with
# when root's temporary folder is handed down.
set -uo pipefail
closed=$(mktemp -d) || exit 1
trap 'rm -rf "$closed"' EXIT
chmod 755 "$closed" || exit 1
TMPDIR=$closed "$@"
