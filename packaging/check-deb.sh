#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian packages that packaging/build-deb.sh made in OUT-DIR:
# lintian (pedantic) finds no error, warning or hardening tag in the source
# and binary packages, blhc finds every hardening flag in the build log, and
# the package holds exactly the expected files in Debian's places and declares
# its run-time dependencies. As root, on a machine that does not have the
# package yet, it is then installed with apt, started from its menu entry's
# command on a virtual display of its own, and removed, leaving none of its
# files behind.
#   bash packaging/check-deb.sh OUT-DIR
set -euo pipefail
out=$(realpath "$1")
fail() { echo "package check: $*" >&2; exit 1; }

id=io.github.zalvento.zalvento
changes=$(echo "$out"/zalvento_*_*.changes)
deb=$(echo "$out"/zalvento_*_*.deb)
test -f "$changes" || fail "no .changes in $out"
test -f "$deb" || fail "no package in $out"
echo "package: $deb"

# Lintian refuses to run as root only with a warning, which is left out here.
report=$(lintian --pedantic --display-level '>=pedantic' "$changes" 2>&1 | grep -v 'running with root privileges' || true)
echo "$report"
if grep -E '^(E|W): |hardening' <<<"$report"; then fail "lintian reports the errors, warnings or hardening tags above"; fi
# The build log names every flag dpkg-buildflags gives (--debian: PIE is
# the compiler's default here and needs no flag).
blhc --all --debian "$out/build.log" || fail "blhc finds hardening flags missing in $out/build.log"
echo "build log: every hardening flag given"

expected=(
  ./usr/games/uzalvento
  ./usr/share/applications/$id.desktop
  ./usr/share/doc/zalvento/changelog.gz
  ./usr/share/doc/zalvento/copyright
  ./usr/share/metainfo/$id.metainfo.xml
  ./usr/share/lintian/overrides/zalvento
  ./usr/share/man/man6/uzalvento.6.gz
)
for size in 16 32 48 64 128 256; do
  expected+=(./usr/share/icons/hicolor/${size}x$size/apps/zalvento.png)
done
contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
echo "$contents"
diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$contents") \
  || fail "the package's files differ from the expected ones (- missing, + unexpected)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6widgets6 qt6-translations-l10n fonts-dejavu-core; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
test "$(dpkg-deb -f "$deb" Section)" = games || fail "the section is not games"

if [ "$(id -u)" -ne 0 ]; then
  echo "package check: not root, so the package is not installed here"
  exit 0
fi
if dpkg-query -W -f='${Status}' zalvento 2>/dev/null | grep -q 'ok installed'; then
  echo "package check: zalvento is installed already, so it is left alone and not installed here"
  exit 0
fi

work=$(mktemp -d)
remove() { DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq zalvento >/dev/null 2>&1 || true; }
trap 'remove; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
dpkg-query -L zalvento | while read -r path; do [ -d "$path" ] || echo "$path"; done > "$work/files"

# The menu entry's command, run as a desktop session runs it: Debian's PATH
# for users (which has /usr/games), a home and a temporary directory of its own.
command=$(sed -n 's/^Exec=//p' "/usr/share/applications/$id.desktop")
mkdir "$work/home"
# xvfb-run picks a free display, starts its own Xvfb, and fails when it does not start.
env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games HOME="$work/home" TMPDIR="$work" \
  xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' bash -c '
    set -u
    $0 >/dev/null 2>&1 &
    program=$!
    if timeout 30 xdotool search --sync --onlyvisible --name "^Zalvento$" >/dev/null; then shown=0; else shown=1; fi
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    exit $shown' "$command" || fail "the installed program did not show its window"
echo "installed package: started from the menu entry's command ($command), window shown"

DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq zalvento >/dev/null
left=$(while read -r path; do [ ! -e "$path" ] || echo "$path"; done < "$work/files")
test -z "$left" || fail "files left after removal: $left"
dpkg-query -W -f='${Status}' zalvento 2>/dev/null | grep -q 'ok installed' && fail "still installed after removal"
echo "installed package: removed, no file left"
