#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's screenshots: starts the game in a virtual X display,
# plays a few keys, opens the high-score list, and saves both windows as PNG
# files beside this script. Needs a built game (bash quickstart.sh test or play).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install xvfb xdotool imagemagick" >&2; exit 1; }
done
[ -x build/uzalvento ] || { echo "build the game first: bash quickstart.sh test" >&2; exit 1; }

display=:97
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# A table with a few entries, written as Windows writes it.
printf '[Zalvento 1/20 Addition]\r\n1= 0031\t12.12.2026\tAnna\r\n2= 0027\t13.12.2026\tBob\r\n3= 0019\t14.12.2026\tJ\xf6rg\r\n' \
  > "$work/zurmspiele.ini"

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

TMPDIR=$work ./build/uzalvento >/dev/null 2>&1 &
main=$(xdotool search --sync --onlyvisible --name '^Zalvento$' | head -n 1)
sleep 1
read -r x y < <(xdotool getwindowgeometry --shell "$main" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')

click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.3; }
click 20 248            # Start
xdotool type --delay 80 "1"
sleep 0.5
import -window "$main" docs/main-window.png

click 40 516            # Bestenliste
list=$(xdotool search --sync --onlyvisible --name '^Bestenliste Zalvento$' | head -n 1)
sleep 1
import -window "$list" docs/high-score-window.png
echo "wrote docs/main-window.png and docs/high-score-window.png"
