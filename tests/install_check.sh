#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a staging directory and checks what desktops and
# software centres find there, each with its own validator: the program (with
# no RUNPATH of its own), the desktop entry, the icon at every size, the
# AppStream metainfo and the manual page.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$stage" >/dev/null

id=io.github.zalvento.zalvento
program=$stage/games/uzalvento
test -x "$program" || fail "no program in games/"
if readelf -d "$program" | grep -E 'R(UN)?PATH'; then fail "the installed program carries a run path"; fi
# The program names its desktop entry to the desktop (Qt keeps the literal as UTF-16).
python3 -c 'import sys; sys.exit(sys.argv[2].encode("utf-16-le") not in open(sys.argv[1], "rb").read())' \
  "$program" "$id" || fail "the program does not give $id as its desktop file name"

desktop=$stage/share/applications/$id.desktop
desktop-file-validate "$desktop"
test "$(sed -n 's/^Exec=//p' "$desktop")" = uzalvento || fail "Exec is not uzalvento"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 32 48 64 128 256; do
  png=$stage/share/icons/hicolor/${size}x$size/apps/$icon.png
  test -f "$png" || fail "no $size px icon $icon"
  # Width and height from the PNG header.
  test "$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3 * 256 + $4, $7 * 256 + $8}')" = "$size $size" \
    || fail "the $size px icon has another size"
done

metainfo=$stage/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "the metainfo does not launch $id.desktop"

manual=$stage/share/man/man6/uzalvento.6.gz
test -f "$manual" || fail "no manual page in section 6"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
test -z "$warnings" || fail "the manual page: $warnings"
echo "installed: program, desktop entry, icons, metainfo and manual page"
