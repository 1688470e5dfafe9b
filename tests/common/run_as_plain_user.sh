#!/usr/bin/env bash
# Runs a test executable as the unprivileged user "nobody" when started as
# root: permissions do not stop the super-user, so the tests of what they
# refuse skip themselves as root (and CI runs as root). A plain user ran them
# in the ordinary run already, so there this one is skipped (77). Fails when
# a test it was given skipped itself all the same: each must count.
set -uo pipefail
if [[ $(id -u) != 0 ]]; then
  echo "not root: the ordinary run ran these tests as this user"
  exit 77
fi
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
if ! "${as_nobody[@]}" test -x "$1"; then
  echo "nobody cannot reach $1 (a build below a private folder): not run"
  exit 77
fi
# A temporary folder of its own: the caller's TMPDIR (and runtime folder)
# may be one that only root can write.
own_tmp=$(mktemp -d "${TMPDIR:-/tmp}/zm-plain-user.XXXXXX" 2>/dev/null || mktemp -d /tmp/zm-plain-user.XXXXXX) || exit 1
trap 'rm -rf "$own_tmp"' EXIT
chown nobody:nogroup "$own_tmp" && chmod 700 "$own_tmp" || exit 1
if ! "${as_nobody[@]}" test -w "$own_tmp"; then
  # Below a folder nobody cannot pass through: one in /tmp instead.
  rm -rf "$own_tmp"
  own_tmp=$(mktemp -d /tmp/zm-plain-user.XXXXXX) || exit 1
  chown nobody:nogroup "$own_tmp" && chmod 700 "$own_tmp" || exit 1
fi
output=$(TMPDIR=$own_tmp XDG_RUNTIME_DIR=$own_tmp "${as_nobody[@]}" "$@" 2>&1)
rc=$?
printf '%s\n' "$output"
if ((rc == 0)) && grep -q '^\[  SKIPPED \]' <<<"$output"; then
  echo "a test skipped itself as the plain user"
  exit 1
fi
exit "$rc"
