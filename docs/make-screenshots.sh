#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's and the software centres' screenshots: starts the game
# in a virtual X display of its own under openbox, so that each window has the
# ordinary title bar and frame a desktop gives it, plays a few keys, opens the
# high-score list, and saves both windows with their frames as PNG files
# beside this script. Needs a built game (bash quickstart.sh play
# or test). It never draws on a display it did not start: Xvfb picks a free
# display number itself and reports it, and everything here runs on that one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

for tool in Xvfb openbox xdotool xprop xwininfo import; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install xvfb openbox xdotool x11-utils imagemagick" >&2; exit 1; }
done
[ -x build/uzalvento ] || { echo "build the game first: bash quickstart.sh play" >&2; exit 1; }

work=$(mktemp -d)
xvfb=
wm=
game=
cleanup() {
  [ -z "$game" ] || kill "$game" 2>/dev/null || true
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A table with a few entries, written as Windows writes it.
printf '[Zalvento 1/20 Addition]\r\n1= 0031\t12.12.2026\tAnna\r\n2= 0027\t13.12.2026\tBob\r\n3= 0019\t14.12.2026\tJ\xf6rg\r\n' \
  > "$work/zurmspiele.ini"

# Xvfb writes the display number it chose to the pipe once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
if ! read -r -t 30 number <"$work/display" || ! kill -0 "$xvfb" 2>/dev/null; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$number
unset WAYLAND_DISPLAY
xdotool getdisplaygeometry >/dev/null || { echo "cannot reach our Xvfb on $DISPLAY" >&2; exit 1; }

# The window manager is ready once it names itself on the root window.
openbox >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm" 2>/dev/null || { cat "$work/openbox.log" >&2; exit 1; }
  sleep 0.1
done

TMPDIR=$work QT_QPA_PLATFORM=xcb ./build/uzalvento >/dev/null 2>&1 &
game=$!
main=$(timeout 60 xdotool search --sync --onlyvisible --name '^Zalvento$' | head -n 1)
[ -n "$main" ] || { echo "the game's window did not appear" >&2; exit 1; }
sleep 1
# The window's own top left corner on the screen, inside the frame openbox
# draws around it.
read -r x y < <(xwininfo -id "$main" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2} END{print x + 0, y + 0}')

click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.3; }
click 20 248            # Start
xdotool type --delay 80 "1"
sleep 0.5
import -frame -window "$main" docs/main-window.png

click 40 516            # Bestenliste
list=$(timeout 60 xdotool search --sync --onlyvisible --name '^Bestenliste Zalvento$' | head -n 1)
[ -n "$list" ] || { echo "the high-score window did not appear" >&2; exit 1; }
sleep 1
import -frame -window "$list" docs/high-score-window.png
echo "wrote docs/main-window.png and docs/high-score-window.png"
