#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the binary packages a second time and compares them byte for byte
# with those packaging/build-deb.sh made in FIRST-DIR: another directory,
# another time (the copy's files are dated anew), another umask, locale and
# time zone. The second build skips the tests (nocheck): they leave nothing in
# the packages. On a difference, diffoscope shows it where it is installed.
#   bash packaging/check-reproducible.sh FIRST-DIR SECOND-DIR
set -euo pipefail
first=$(realpath "$1")
second=$2
fail() { echo "reproducibility check: $*" >&2; exit 1; }

# Another locale than the first build's C.UTF-8: Finnish or German where the
# machine has them, else the plain POSIX one.
locale=POSIX
for l in fi_FI.utf8 de_DE.utf8; do
  if locale -a | grep -qx "$l"; then locale=$l; break; fi
done
(
  umask 0077
  export LC_ALL=$locale TZ=Pacific/Chatham
  DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} nocheck" bash "$(dirname "${BASH_SOURCE[0]}")/build-deb.sh" "$second" -b
)
second=$(realpath "$second")
echo "second build: in $second, umask 0077, LC_ALL=$locale, TZ=Pacific/Chatham"

count=0
for a in "$first"/*.deb; do
  b=$second/$(basename "$a")
  test -f "$b" || fail "the second build made no $(basename "$a")"
  if ! cmp -s "$a" "$b"; then
    if command -v diffoscope >/dev/null; then diffoscope "$a" "$b" || true; fi
    fail "$(basename "$a") differs between the two builds"
  fi
  echo "identical: $(basename "$a") ($(sha256sum <"$a" | cut -c1-16))"
  count=$((count + 1))
done
test "$count" -gt 0 || fail "no package in $first"
