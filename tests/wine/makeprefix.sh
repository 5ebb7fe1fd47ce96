#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a fresh 64-bit Wine prefix at DIR for the Windows tests, without a
# display: no Mono, no Gecko, no menu entries or file associations in the
# Linux desktop. About 15 s the first time; ready when this returns.
#   bash makeprefix.sh DIR
set -euo pipefail
prefix=${1:?the prefix to make}
mkdir -p "$prefix"
export WINEPREFIX=$(realpath "$prefix")
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
# wineboot shows no window when there is no display to show it on.
env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1
# The prefix is whole once its wineserver has written it and gone.
env -u DISPLAY wineserver --wait
test -f "$WINEPREFIX/system.reg"
