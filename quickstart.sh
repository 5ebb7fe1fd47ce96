#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what Zalvento needs, builds it, and then plays, tests or benchmarks.
#   bash quickstart.sh play    install what the game needs, build only the game, start it
#   bash quickstart.sh test    install the test tools too, build everything, run every
#                              test step below, then build and check the Debian package
#   bash quickstart.sh bench   install what the benchmarks need, build them, run them;
#                              their table is kept in docs/performance.md
#   bash quickstart.sh windows build the game for 64-bit Windows (build-windows/uzalvento.exe)
#                              and its portable folder, zipped as Zalvento-<version>-windows-x64.zip
#                              and made into the setup Zalvento-<version>-setup-x64.exe
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

mode=${1:-play}
case "$mode" in play|test|bench|windows) ;; *) echo "usage: bash quickstart.sh play|test|bench|windows" >&2; exit 2 ;; esac

# What building and playing the game needs, and nothing more.
game_packages=(
  cmake
  ninja-build
  g++
  qt6-base-dev
  qt6-base-dev-tools
  qt6-translations-l10n
  fonts-dejavu-core
)
# What the Windows build needs besides the host's Qt tools (moc, uic, rcc):
# the MinGW-w64 cross compiler with POSIX threads, and NSIS (makensis) for the
# setup program. Qt itself for Windows comes from packaging/windows/build-qt.sh,
# which installs what building it needs.
windows_packages=(
  cmake
  ninja-build
  qt6-base-dev
  qt6-base-dev-tools
  qt6-translations-l10n
  g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64
  xz-utils
  nsis
)
# What testing the Windows build needs besides: Wine to run it, GoogleTest's
# source to build the unit suite for Windows, Wine's own fonts (Tahoma for
# message boxes, as on Windows), and Tesseract to read the
# screen of a game played under Wine, which has no accessibility bridge.
windows_test_packages=(
  wine
  wine64
  fonts-wine
  x11-xkb-utils
  googletest
  tesseract-ocr
  tesseract-ocr-deu
)
# What the benchmarks need besides: Google Benchmark, and the file servers
# and their clients that a class table is measured over.
bench_packages=(
  libbenchmark-dev
  python3
  samba
  smbnetfs
  sshfs
  openssh-server
  openssh-client
  fuse3
)
# What the tests, fuzzing and the package checks need besides.
test_packages=(
  "${bench_packages[@]}"
  libgtest-dev
  clang
  libclang-rt-14-dev
  locales
  xvfb
  xauth
  openbox
  xdotool
  x11-utils
  x11-xserver-utils
  qt6ct
  qt6-gtk-platformtheme
  python3-pyatspi
  orca
  at-spi2-core
  dbus
  strace
  imagemagick
  appstream
  desktop-file-utils
  man-db
  lintian
  dpkg-dev
  file
  build-essential
  debhelper
  blhc
)

install_packages() { # install_packages PACKAGE...
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
}

jobs=$(nproc)
configure() { # configure DIR [cmake options...]: Ninja for a new build tree
  local dir=$1; shift
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# Qt for Windows, from the machine's cache, the prebuilt archive or Debian's
# source (see packaging/windows/build-qt.sh), and the Windows build tree in
# build-windows/ made with the MinGW toolchain against it.
configure_windows() { # configure_windows [cmake options...]
  local qt
  qt=$(bash packaging/windows/build-qt.sh | tail -n 1)
  configure build-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DZALVENTO_WINDOWS_QT="$qt" \
    -DCMAKE_BUILD_TYPE=Release -DZALVENTO_UNITY=ON "$@"
}

# The test command's steps, in order; each is a function below.
test_steps=(
  unit_tests
  unit_tests_finnish
  benchmarks_once
  windows_under_wine
  sanitized_tests
  fuzz_score_file
  debian_package
)

# Every unit test on Qt's offscreen platform under C.UTF-8, whatever locale
# the machine has, the end-to-end suite, and the install check, which
# validates the desktop entry, metainfo and manual with their own tools.
unit_tests() {
  (cd build && LC_ALL=C.UTF-8 ctest --output-on-failure --no-tests=error --timeout 300 -j "$jobs")
}

# The unit tests once more under Finnish settings, whose time separator is a
# full stop: they must pass in any locale. The end-to-end suite and the class
# table over real file servers ran above.
unit_tests_finnish() {
  local l
  for l in fi_FI de_DE; do
    locale -a | grep -qx "$l.utf8" || localedef -i "$l" -f UTF-8 "$l.UTF-8"
  done
  (cd build && LC_ALL=fi_FI.UTF-8 ctest --output-on-failure --no-tests=error --timeout 300 -j "$jobs" -LE 'e2e|fileservers')
}

# Every benchmark once, so that they keep building and running; no time is judged.
benchmarks_once() {
  ./build/bench/zalvento_bench --quick
  python3 bench/classshare.py --quick build/bench/bench_classshare
}

# The Windows build, cross-built with MinGW against Qt for Windows (from the
# machine's cache or the prebuilt archive; built from Debian's source only when
# neither is there), and its tests under Wine, each step in a Wine prefix of
# its own under build-windows/wine/: the unit suite on the offscreen platform,
# the score files of both builds read by each other and by Windows' own
# profile API, one game played from the zip on a virtual display, and the
# setup installed and removed silently (for a standard user, for all users,
# its switches, over an older version). Then each Windows benchmark once.
windows_under_wine() {
  configure_windows -DBUILD_TESTING=ON -DZALVENTO_BENCH=ON -DZALVENTO_LINUX_BUILD="$PWD/build"
  cmake --build build-windows -j "$jobs"
  (cd build-windows && LC_ALL=C.UTF-8 ctest --output-on-failure --no-tests=error --timeout 300 -j "$jobs")
  mkdir -p build-windows/wine
  /usr/bin/python3 bench/wine_bench.py build-windows --quick
}

# The tests again under AddressSanitizer + UBSan, in a build that also turns
# every compiler warning into an error. A sanitizer report aborts the test
# that caused it, and so fails the run.
sanitized_tests() {
  configure build-asan -DZALVENTO_SANITIZE=ON -DBUILD_TESTING=ON -DZALVENTO_BENCH=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build build-asan -j "$jobs"
  (
    export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
    export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    cd build-asan && ctest --output-on-failure --no-tests=error --timeout 300 -j "$jobs"
  )
}

# The fuzz targets over the score file, built with clang against the same Qt,
# run for one minute each from the committed seeds: reading, and saving (load,
# change, save and load again, with another copy saving the same table in
# between). A crash, leak, hang, failed check or sanitizer report makes a
# target exit non-zero and so fails the run.
fuzz_score_file() {
  CC=clang CXX=clang++ configure build-fuzz -DZALVENTO_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build build-fuzz --target zalvento_fuzz zalvento_fuzz_save -j "$jobs"
  mkdir -p build-fuzz/corpus build-fuzz/corpus-save
  ./build-fuzz/fuzz/zalvento_fuzz -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus
  ./build-fuzz/fuzz/zalvento_fuzz_save -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus-save fuzz/corpus-save fuzz/corpus
}

# The Debian source and binary packages, built by dpkg-buildpackage from a
# copy of the tree under build/ with the unit tests run by dh_auto_test; then
# lintian, blhc, the package's files and dependencies (as root it is also
# installed, started from its menu entry and removed), and a second build that
# must give byte-identical packages.
debian_package() {
  (
    umask 0022
    export LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS="parallel=$jobs"
    bash packaging/build-deb.sh build/deb
    bash packaging/check-deb.sh build/deb
    bash packaging/check-reproducible.sh build/deb build/deb-again
  )
}

case "$mode" in
  play)
    install_packages "${game_packages[@]}"
    configure build -DBUILD_TESTING=OFF -DZALVENTO_UNITY=ON
    cmake --build build --target uzalvento -j "$jobs"
    exec ./build/uzalvento
    ;;
  test)
    install_packages "${game_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" \
      "${windows_test_packages[@]}"
    configure build -DBUILD_TESTING=ON -DZALVENTO_BENCH=ON -DZALVENTO_UNITY=ON
    cmake --build build -j "$jobs"
    for step in "${test_steps[@]}"; do
      echo "== $step"
      started=$SECONDS
      "$step"
      echo "== $step: passed in $((SECONDS - started)) s"
    done
    ;;
  windows)
    install_packages "${windows_packages[@]}"
    configure_windows
    cmake --build build-windows --target uzalvento zalvento_zip zalvento_setup -j "$jobs"
    ls -l build-windows/uzalvento.exe build-windows/Zalvento-*-windows-*.zip build-windows/Zalvento-*-setup-*.exe
    ;;
  bench)
    install_packages "${game_packages[@]}" "${bench_packages[@]}"
    configure build -DZALVENTO_BENCH=ON
    cmake --build build --target zalvento_bench -j "$jobs"
    ./build/bench/zalvento_bench
    python3 bench/classshare.py build/bench/bench_classshare
    ;;
esac
