#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what Zalvento needs, builds it, and then plays, tests or benchmarks.
#   bash quickstart.sh play    install what is missing, build, start the game
#   bash quickstart.sh test    install what is missing, build, run every test,
#                              plainly and under AddressSanitizer + UBSan, then
#                              fuzz the score file's reading and its saving
#                              for a minute each
#   bash quickstart.sh bench   install what is missing, build, run the benchmarks
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

mode=${1:-play}
case "$mode" in play|test|bench) ;; *) echo "usage: bash quickstart.sh play|test|bench" >&2; exit 2 ;; esac

packages=(cmake make g++ qt6-base-dev qt6-base-dev-tools libgtest-dev libgmock-dev
          libbenchmark-dev clang libclang-rt-14-dev xvfb xauth x11-apps imagemagick
          fonts-dejavu-core desktop-file-utils locales strace qt6-translations-l10n
          openbox xdotool x11-utils python3-pyatspi at-spi2-core dbus-daemon)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

jobs=$(nproc)
build() { # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  play)
    build build
    exec ./build/uzalvento
    ;;
  test)
    build build
    (cd build && ctest --output-on-failure -j "$jobs")
    # Once more under Finnish settings, whose time separator is a full stop:
    # the unit tests must pass in any locale.
    for l in fi_FI de_DE; do
      locale -a | grep -x "$l.utf8" >/dev/null || localedef -i "$l" -f UTF-8 "$l.UTF-8"
    done
    # The end-to-end suite (label e2e) ran above; it reads the stopwatch with a colon.
    (cd build && LC_ALL=fi_FI.UTF-8 ctest --output-on-failure -j "$jobs" -LE e2e)
    # Every benchmark once, so that they keep building and running; no time is judged.
    ./build/bench/zalvento_bench --quick
    # A sanitizer report aborts the test that caused it, and so fails the run.
    build build-asan -DZALVENTO_SANITIZE=ON -DZALVENTO_BENCH=OFF
    export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
    export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    (cd build-asan && ctest --output-on-failure -j "$jobs")
    # The fuzz target over the score file's reading, built with clang against
    # the same Qt, runs for one minute from the committed seeds; a crash, leak,
    # hang or sanitizer report makes it exit non-zero and so fails the run.
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZALVENTO_FUZZ=ON -DZALVENTO_BENCH=OFF >/dev/null
    cmake --build build-fuzz --target zalvento_fuzz zalvento_fuzz_save -j "$jobs"
    mkdir -p build-fuzz/corpus build-fuzz/corpus-save
    ./build-fuzz/fuzz/zalvento_fuzz -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus
    # The same for saving: load, change, save and load again, with another
    # copy saving the same table in between.
    ./build-fuzz/fuzz/zalvento_fuzz_save -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus-save fuzz/corpus-save fuzz/corpus
    ;;
  bench)
    build build
    ./build/bench/zalvento_bench
    ;;
esac
