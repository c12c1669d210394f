#!/usr/bin/env bash
# The package check passes on the build tree with the real installer, and names the
# library whose package an installer leaves out (libjpeg-dev and the package that provides
# it dropped: libjpeg.so, which the engine links, is then installed by chance only).
# Usage: check-packages-test.sh <check-packages.sh> <install-deps.sh> <build tree>
set -uo pipefail
check=$1 installer=$2 tree=$3
failures=0
if ! out=$(bash "$check" "$tree" "$installer"); then
  echo "FAIL: the check fails with the real installer:"
  echo "$out"
  failures=$((failures + 1))
fi
short=$(mktemp)
trap 'rm -f "$short"' EXIT
grep -v -e '^  libjpeg-dev$' -e '^  libjpeg62-turbo-dev$' "$installer" >"$short"
if out=$(bash "$check" "$tree" "$short"); then
  echo "FAIL: the check passes with the JPEG packages left out"
  failures=$((failures + 1))
elif ! grep -q 'libjpeg\.so: its package .* is not installed' <<<"$out"; then
  echo "FAIL: the check does not name libjpeg.so:"
  echo "$out"
  failures=$((failures + 1))
fi
exit $((failures > 0))
