#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian source and binary packages from this tree's files (those
# git knows or would add) in a copy under OUT-DIR, since dpkg-buildpackage
# writes its results next to the tree it builds. The build log is kept as
# OUT-DIR/build.log for blhc. The copy's files are dated at the copy, so that
# the package must take its dates from the changelog, not from the files.
#   bash packaging/build-deb.sh OUT-DIR [dpkg-buildpackage options...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=$1; shift
rm -rf "$out"
mkdir -p "$out/zalvento"
out=$(realpath "$out")
git ls-files -z --cached --others --exclude-standard \
  | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done \
  | tar -c --null -T - -f - | tar -x -m -C "$out/zalvento" -f -
(cd "$out/zalvento" && dpkg-buildpackage -us -uc "$@") >"$out/build.log" 2>&1 \
  || { tail -n 60 "$out/build.log" >&2; echo "package build failed; the log is $out/build.log" >&2; exit 1; }
