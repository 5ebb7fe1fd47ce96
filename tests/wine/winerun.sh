#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Wine, isolated: the Wine prefix named by
# ZALVENTO_WINEPREFIX (made by makeprefix.sh when missing), no Wine debugging
# output, Qt's DLLs and the MinGW runtime found through ZALVENTO_WINDOWS_QT,
# Qt's plugins from there too. The build's CMAKE_CROSSCOMPILING_EMULATOR, so
# ctest runs the Windows tests through it.
#   ZALVENTO_WINEPREFIX=DIR ZALVENTO_WINDOWS_QT=DIR bash winerun.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${ZALVENTO_WINEPREFIX:?the Wine prefix to run in}"
: "${ZALVENTO_WINDOWS_QT:?Qt for Windows}"
export WINEPREFIX=$ZALVENTO_WINEPREFIX
export WINEDEBUG=-all
# No Mono and no Gecko: a Qt program needs neither, and Wine would ask to
# download them.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine's drive Z: is the Linux root.
export WINEPATH="Z:${ZALVENTO_WINDOWS_QT}/bin"
export WINEQT_PLUGIN_PATH="Z:${ZALVENTO_WINDOWS_QT}/plugins"
# Wine hands no QT_ variable of Linux to a Windows program, so that a Linux
# desktop's Qt settings stay out of it; it hands on WINEQT_ ones, without
# their WINE. The variables that the tests set for their program go so.
while IFS= read -r name; do
  export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_' || true)
# Tests that ctest runs side by side wait for one another's first use.
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  [ -f "$WINEPREFIX/system.reg" ] || bash "$here/makeprefix.sh" "$WINEPREFIX"
) 9>"$WINEPREFIX.lock"
exec wine "$@"
