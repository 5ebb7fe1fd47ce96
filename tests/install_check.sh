#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a staging directory and checks that desktops find
# the program: the executable, a valid desktop entry, and its icon.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cmake --install "$build" --prefix "$stage" >/dev/null
test -x "$stage/bin/uzalvento" || { echo "no program in bin/"; exit 1; }
desktop="$stage/share/applications/zalvento.desktop"
desktop-file-validate "$desktop"
icon=$(sed -n 's/^Icon=//p' "$desktop")
exec_name=$(sed -n 's/^Exec=//p' "$desktop")
test -f "$stage/share/icons/hicolor/64x64/apps/$icon.png" || { echo "no icon $icon"; exit 1; }
test "$exec_name" = uzalvento || { echo "Exec is $exec_name"; exit 1; }
echo "installed: program, desktop entry and icon"
