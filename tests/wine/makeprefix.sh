#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a fresh 64-bit Wine prefix at DIR for the Windows tests, without a
# display: no Mono, no Gecko, no menu entries or file associations in the
# Linux desktop. About 15 s the first time; ready when this returns.
#   bash makeprefix.sh [--fresh] DIR    --fresh: remove what is at DIR first
set -euo pipefail
if [ "${1:-}" = --fresh ]; then
  shift
  rm -rf "${1:?the prefix to make}"
fi
prefix=${1:?the prefix to make}
mkdir -p "$prefix"
export WINEPREFIX=$(realpath "$prefix")
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
# wineboot shows no window when there is no display to show it on.
env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1
# Windows has Verdana, the main window's font, and Wine has none: DejaVu Sans
# stands in for it, as it does on Linux (fontconfig's choice there), so that
# the form's texts take the room they take there.
env -u DISPLAY wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Verdana /t REG_SZ /d 'DejaVu Sans' /f \
  >/dev/null 2>&1
# The prefix is whole once its wineserver has written it and gone.
env -u DISPLAY wineserver --wait
test -f "$WINEPREFIX/system.reg"
