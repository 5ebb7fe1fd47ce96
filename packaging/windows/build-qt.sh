#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Qt 6.4.2 for 64-bit Windows, for the Windows build of the game: qtbase's
# Core, Gui, Widgets and Test, the windows, offscreen and minimal platform
# plugins and the windowsvista style, as shared libraries built with MinGW-w64
# (POSIX threads) from Debian 12's own qt6-base source, with the MinGW runtime
# DLLs beside Qt's in bin/. The host tools (moc, uic, rcc) are Debian's own
# 6.4.2. Prints the Qt directory on its last line.
#
# The result lives in a cache directory of this machine and is reused while it
# is there. When it is missing, a prebuilt archive of the same recipe is
# unpacked if there is one whose checksum is the one below; otherwise Qt is
# built from source, which takes about an hour on two quiet cores and needs
# root for apt. Settings, all optional:
#   ZALVENTO_QT_CACHE           the cache directory: /var/cache/zalvento as root,
#                               else ${XDG_CACHE_HOME:-~/.cache}/zalvento
#   ZALVENTO_QT_ARCHIVE         the prebuilt archive; by default
#                               qt6-mingw-6.4.2.tar.xz in ../shared/windows/ beside
#                               the project's folder
#   ZALVENTO_QT_ARCHIVE_SHA256  the checksum an archive of another build must have
#   ZALVENTO_QT_FROM_SOURCE=1   build from source even when an archive is there
#   ZALVENTO_QT_JOBS            parallel jobs of the source build (default: nproc)
#
#   bash packaging/windows/build-qt.sh [--pack FILE]
# --pack also packs the result as an archive of the same layout, FILE.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
project=$(cd "$here/../.." && pwd)
name=qt6-mingw-6.4.2
# The archive made by this recipe and handed out beside the project. Another
# archive is taken only with its own checksum given: its DLLs go into the
# game's zip as they are.
known_sha256=6d74ef87d431c43b8e7b9ae942d2629cc50aabed6c836b5d0a8ffb63e254ef3f

pack=
if [ "${1:-}" = --pack ]; then
  pack=$(realpath -m "${2:?--pack needs a file}")
fi

if [ -n "${ZALVENTO_QT_CACHE:-}" ]; then
  cache=$ZALVENTO_QT_CACHE
elif [ "$(id -u)" -eq 0 ]; then
  cache=/var/cache/zalvento
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/zalvento
fi
qt=$cache/$name
# Written last, so that a cache that an interrupted unpacking or build left
# half made is not taken for Qt.
stamp=$qt/.zalvento-complete
archive=${ZALVENTO_QT_ARCHIVE:-$project/../shared/windows/$name.tar.xz}
expected_sha256=${ZALVENTO_QT_ARCHIVE_SHA256:-$known_sha256}

say() { echo "build-qt: $*" >&2; }

packages=(
  g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64
  cmake
  ninja-build
  qt6-base-dev
  qt6-base-dev-tools
  dpkg-dev
  xz-utils
)
install_build_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  if [ "$(id -u)" -ne 0 ]; then
    say "missing packages; install them with: sudo apt-get install -y --no-install-recommends ${missing[*]}"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

unpack_archive() {
  say "checking $archive"
  local sum
  sum=$(sha256sum "$archive" | cut -d' ' -f1)
  if [ "$sum" != "$expected_sha256" ]; then
    say "$archive has checksum $sum, not $expected_sha256; not used"
    return 1
  fi
  say "unpacking $archive into $cache"
  local tmp
  tmp=$(mktemp -d "$cache/.unpack.XXXXXX")
  # Every member must lie inside the one folder; no owner of the archive's maker.
  if tar -tJf "$archive" | grep -qvE "^$name(/|$)"; then
    rm -rf "$tmp"
    say "$archive holds files outside $name/; not used"
    return 1
  fi
  tar -xJf "$archive" -C "$tmp" --no-same-owner --no-same-permissions
  rm -rf "$qt"
  mv "$tmp/$name" "$qt"
  rmdir "$tmp"
}

build_from_source() {
  install_build_packages
  local work=$cache/build-$name jobs=${ZALVENTO_QT_JOBS:-$(nproc)}
  mkdir -p "$work"
  cd "$work"
  local src=qtbase-everywhere-src-6.4.2
  if [ ! -d $src ]; then
    # Debian's source packages come from the same archive as its binary
    # ones: deb-src twins of the configured entries are added when there are none.
    if [ -z "$(apt-get indextargets --format '$(IDENTIFIER)' 2>/dev/null | grep -x Sources)" ]; then
      [ "$(id -u)" -eq 0 ] || { say "no deb-src entries; run as root to add them"; exit 1; }
      local f
      for f in /etc/apt/sources.list.d/*.sources; do
        [[ -e $f ]] && sed 's/^Types: deb$/Types: deb-src/' "$f" > "/etc/apt/sources.list.d/zz-src-$(basename "$f")"
      done
      [[ -f /etc/apt/sources.list ]] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/zz-src.list
      apt-get update -qq
    fi
    apt-get source --download-only qt6-base=6.4.2+dfsg-10 >/dev/null
    tar xJf qt6-base_6.4.2+dfsg.orig.tar.xz
    # Debian's source leaves out the Wintab headers (src/3rdparty/wintab),
    # which only the Windows platform plugin's graphics-tablet support
    # needs: that plugin is built without tablet support.
    local p=$src/src/plugins/platforms/windows
    sed -i 's|QT_CONFIG(tabletevent)|0 /* no wintab.h in this source */|' \
      $p/qwindowspointerhandler.h $p/qwindowspointerhandler.cpp $p/qwindowscontext.cpp
    sed -i 's|CONDITION QT_FEATURE_tabletevent|CONDITION FALSE|' $p/CMakeLists.txt \
      $src/src/plugins/platforms/direct2d/CMakeLists.txt
    # Qt 6.4's Windows plugin asks for dynamic OpenGL even when OpenGL is off.
    sed -i 's|^#if QT_CONFIG(dynamicgl)$|#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)|' $p/qwindowswindow.cpp
  fi
  local prefix=$work/$name
  rm -rf "$prefix"
  say "building Qt from source in $work (about an hour on two cores; the log is $work/build.log)"
  cmake -S $src -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$project/cmake/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_vulkan=OFF -DFEATURE_accessibility=ON >cfg.log
  cmake --build build --parallel "$jobs" >build.log
  cmake --install build >install.log
  # The MinGW runtime that the DLLs need, beside them.
  local dll
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do
    cp "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)" "$prefix/bin/"
  done
  cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$prefix/bin/"
  cp "$project/cmake/mingw-w64-x86_64.cmake" "$prefix/mingw-w64-x86_64-posix.cmake"
  rm -rf "$qt"
  mv "$prefix" "$qt"
}

mkdir -p "$cache"
if [ -f "$stamp" ] && [ "${ZALVENTO_QT_FROM_SOURCE:-0}" != 1 ]; then
  say "reusing $qt"
else
  if [ "${ZALVENTO_QT_FROM_SOURCE:-0}" != 1 ] && [ -f "$archive" ] && unpack_archive; then
    :
  else
    [ "${ZALVENTO_QT_FROM_SOURCE:-0}" = 1 ] || say "no usable archive at $archive"
    build_from_source
  fi
  echo "$name" > "$stamp"
fi
if [ -n "$pack" ]; then
  tar -C "$cache" --exclude="$name/.zalvento-complete" --sort=name --owner=0 --group=0 --numeric-owner \
    -cJf "$pack" "$name"
  say "packed $pack"
fi
echo "$qt"
