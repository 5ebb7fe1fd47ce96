#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""One real game of the Windows build, played under Wine from its zip.

    wine_game.py ZIP WORKDIR [--shots DIR]

The zip is unpacked into WORKDIR and the program started from there, as a
school's admin would start it, in a Wine prefix of its own, on its own Xvfb
display under openbox. Keys and clicks go through the X server (XTest, by
xdotool), as in the end-to-end suite. Wine has no bridge to the accessibility
bus, so the screen is read from screenshots: the windows are found by their X
titles, the controls by their places in the forms, the texts by Tesseract.
The game: a name with an umlaut, Start, a right answer, a wrong one (its
message box read), another right one, Abbruch (the results read), the list
read and closed with Enter; then the score file in the prefix's temporary
directory is checked byte for byte. Every wait polls the screen against a
deadline. The last line is "1 passed, 0 failed" or "0 passed, 1 failed"."""

import argparse
import datetime
import getpass
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

from desktop import Desktop, Failure, check, solve, wait_until  # noqa: E402

NAME = "Jürgen"
# Both bounds 7: every problem is 7 + 7, so that a digit misread in the large
# type cannot turn a right answer into a wrong one. The problem is still read.
BOUND = 7
TABLE = f"Zalvento {BOUND}/{BOUND} Addition"


def form_places(ui):
    """The places of a Designer form's widgets, by name: (x, y, width,
    height) inside the window, with each child's place added to its
    parent's, as the form lays them out."""
    places = {}

    def walk(widget, ox, oy):
        rect = widget.find("property[@name='geometry']/rect")
        x = y = 0
        if rect is not None:
            x, y, width, height = (int(rect.find(k).text) for k in ("x", "y", "width", "height"))
            places[widget.get("name")] = (ox + x, oy + y, width, height)
        for child in widget.findall("widget"):
            walk(child, ox + x, oy + y)

    root = ET.parse(ui).getroot().find("widget")
    for child in root.findall("widget"):
        walk(child, 0, 0)
    rect = root.find("property[@name='geometry']/rect")
    places["window size"] = (int(rect.find("width").text), int(rect.find("height").text))
    return places


MAIN = form_places(os.path.join(ROOT, "drill", "pzalvento.ui"))
LIST = form_places(os.path.join(ROOT, "highscore", "bestliste.ui"))


def squeezed(text):
    """Text without white space: the reader sometimes drops or adds a blank."""
    return re.sub(r"\s+", "", text)


class WineDesktop(Desktop):
    """Xvfb and openbox as for the end-to-end suite, and the Windows program
    under Wine instead of the Linux one."""

    def __init__(self, program, workdir, prefix, shots):
        super().__init__(program, workdir, screen=(1280, 1024))
        self.prefix = prefix
        self.shots = shots
        self.shot_number = 0

    def start(self):
        self._start_x()
        self._start_window_manager()
        # A German keyboard, as at a German school, so that "ü" has a key of
        # its own: Wine reads the keyboard's layout once, at its start, and
        # misses the keys that xdotool would map for the moment.
        subprocess.run(["setxkbmap", "-layout", "de"], check=True)

    def wine_env(self):
        return dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def start_game(self, locale=None):
        log = open(os.path.join(self.workdir, "game.log"), "ab")
        self.app_process = self._spawn(["wine", self.program], env=self.wine_env(),
                                       cwd=os.path.dirname(self.program), stdout=log, stderr=log)

    def stop(self):
        super().stop()
        subprocess.run(["wineserver", "-k"], env=self.wine_env(), capture_output=True)

    # the screen

    def windows_titled(self, title):
        return self.x_window_shown(title)

    def place(self, window_id, form=None):
        """The X window's place on the screen: x, y, width, height. With the
        `form` it shows, the place of the form inside it: Wine draws the frame
        and caption of some windows itself (the high-score list, a fixed
        dialog), inside their X window, as even borders with the caption on top."""
        info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True, check=True).stdout
        field = {key.strip(): value.strip() for key, _, value in
                 (line.partition(":") for line in info.splitlines()) if value}
        x, y = int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"])
        width, height = int(field["Width"]), int(field["Height"])
        if form is None:
            return x, y, width, height
        inner_width, inner_height = form["window size"]
        border = (width - inner_width) // 2
        return x + border, y + height - inner_height - border, inner_width, inner_height

    def shot(self, what):
        """A screenshot of the whole screen, kept when --shots was given."""
        self.shot_number += 1
        path = os.path.join(self.workdir, f"{self.shot_number:02d}-{what}.png")
        self.screenshot(path)
        if self.shots:
            shutil.copy(path, self.shots)
        return path

    def read(self, box, characters=None):
        """The text in the box (x, y, width, height) of the screen, as
        Tesseract reads it from a screenshot enlarged three times. With
        `characters`, one line made of only these (a problem in large type,
        whose 7 would otherwise read as a slash)."""
        x, y, width, height = box
        screen = os.path.join(self.workdir, "screen.png")
        crop = os.path.join(self.workdir, "read.png")
        treatment = ["-colorspace", "Gray", "-threshold", "50%"] if characters else \
            ["-resize", "300%", "-colorspace", "Gray"]
        subprocess.run(["import", "-window", "root", screen], check=True, capture_output=True)
        subprocess.run(["convert", screen, "-crop", f"{width}x{height}+{x}+{y}", "+repage", *treatment, crop],
                       check=True, capture_output=True)
        argv = ["tesseract", crop, "-", "-l", "deu", "--psm", "6"]
        if characters:
            argv[-1] = "7"
            argv += ["-c", f"tessedit_char_whitelist={characters}"]
        return subprocess.run(argv, capture_output=True, text=True).stdout.strip()

    def blank(self, box):
        """Whether the box shows one colour only: an empty field."""
        return len(self.pixels().colours(box)) == 1

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True)

    def type(self, characters):
        subprocess.run(["xdotool", "type", "--delay", "60", characters], check=True)


def on_screen(origin, place, inset=0):
    x0, y0 = origin[:2]
    x, y, width, height = place
    return x0 + x + inset, y0 + y + inset, width - 2 * inset, height - 2 * inset


def centre(origin, place):
    x, y, width, height = on_screen(origin, place)
    return x + width // 2, y + height // 2


def new_window(d, title, known, what):
    """Waits for a window of that title besides the known ones; its id."""
    def appeared():
        fresh = [w for w in d.windows_titled(title) if w not in known]
        return fresh[0] if len(fresh) == 1 else None
    return wait_until(appeared, what, timeout=20)


def read_box(d, box_id, expected, what):
    """Reads the message box's text until it says `expected`, then closes it
    with Enter (its OK button answers Enter)."""
    def text_area():
        x, y, width, height = d.place(box_id)
        return x, y, width, max(20, height - 50)
    wait_until(lambda: squeezed(expected) in squeezed(d.read(text_area())),
               f"the message box to say {expected!r} ({what})", timeout=15)
    d.shot(what)
    d.key("Return")
    wait_until(lambda: box_id not in d.windows_titled("Zalvento"), f"Enter to close the box ({what})")


def read_problem(d, origin):
    def problem():
        text = d.read(on_screen(origin, MAIN["Edit3"], 4), characters="0123456789+-×:")
        match = re.fullmatch(rf"({BOUND})\s*(\+)\s*({BOUND})", text)
        return f"{match.group(1)} {match.group(2)} {match.group(3)}" if match else None
    shown = wait_until(problem, "a problem in the problem field", timeout=15)
    return shown, solve(shown)


def answer(d, value):
    d.type(str(value))
    d.key("Return")


def play(d, user_temp):
    d.start_game()
    main_id = wait_until(lambda: (d.windows_titled("Zalvento") or [None])[0], "the main window", timeout=60)
    origin = d.place(main_id, MAIN)
    # The form is drawn once the question in large type reads.
    wait_until(lambda: "Aufgaben" in d.read(on_screen(origin, MAIN["L2"])), "the main window's texts", timeout=30)
    d.shot("started")

    for field in ("Edit1", "Edit2"):
        d.click_at(*centre(origin, MAIN[field]))
        d.key("ctrl+a")
        d.type(str(BOUND))
    d.click_at(*centre(origin, MAIN["Edit4"]))
    d.type(NAME)
    d.click_at(*centre(origin, MAIN["d1"]))
    answer_field = on_screen(origin, MAIN["AEdit"], 3)

    problem, result = read_problem(d, origin)
    answer(d, result)
    wait_until(lambda: d.blank(answer_field), "the answer field emptied after a right answer")

    problem, result = read_problem(d, origin)
    answer(d, result + 1)
    box = new_window(d, "Zalvento", [main_id], "the wrong answer's message box")
    read_box(d, box, f"Leider falsch, die richtige Antwort ist {problem} = {result}", "wrong-answer")

    # Once the box is closed, the answer field is emptied for the next problem.
    wait_until(lambda: d.blank(answer_field), "the answer field emptied after the message")
    problem, result = read_problem(d, origin)
    answer(d, result)
    wait_until(lambda: d.blank(answer_field), "the answer field emptied after the second right answer")

    d.click_at(*centre(origin, MAIN["Babbruch"]))
    box = new_window(d, "Zalvento", [main_id], "the results after Abbruch")
    read_box(d, box, "2 richtige Antworten und 1 falsche Antworten", "results")

    list_id = new_window(d, "Bestenliste Zalvento", [], "the high-score list")
    # The list is placed after it is mapped: its place is asked at every look.
    wait_until(lambda: TABLE in d.read(on_screen(d.place(list_id, LIST), LIST["P4"])), "the list's heading", timeout=15)
    lines = d.read(on_screen(d.place(list_id, LIST), LIST["LB1"], 2)).splitlines()
    d.shot("list")
    check(lines and re.fullmatch(r"0001\s+\S+\s+J.rgen", lines[0].strip()),
          f"the list's first line reads {lines[:2]!r}, not the new entry 0001 of {NAME}")
    check(all(re.fullmatch(r"0000", line.strip()) for line in lines[1:] if line.strip()),
          f"the list's other lines read {lines[1:]!r}")
    d.key("Return")
    wait_until(lambda: list_id not in d.windows_titled("Bestenliste Zalvento"), "Enter to save and close the list")

    path = os.path.join(user_temp, "zurmspiele.ini")
    wait_until(lambda: os.path.exists(path), f"the score file at {path}")
    with open(path, "rb") as f:
        content = f.read()
    match = re.fullmatch(b"\\[" + TABLE.encode() + rb"\]\r\n1= 0001\t([^\t\r\n]+)\tJ\xfcrgen\r\n((?:\d+= 0000\t\r\n)*)",
                         content)
    check(match, f"the score file holds {content!r}")
    check([int(n) for n in re.findall(rb"(\d+)= 0000", match.group(2))] == list(range(2, 21)),
          f"ranks 2 to 20 are not the empty lines in order: {match.group(2)!r}")
    today = datetime.date.today()
    date = match.group(1).decode("ascii")
    check(str(today.year) in date and str(today.day) in date, f"the entry's date {date!r} is not today")
    others = [os.path.join(p, f) for p, _, files in os.walk(os.path.join(d.prefix, "drive_c"))
              for f in files if f == "zurmspiele.ini" and os.path.join(p, f) != path]
    check(not others, f"score files elsewhere: {others}")

    # Closing the main window (Alt+F4, as a player closes it) ends the program.
    subprocess.run(["xdotool", "windowactivate", "--sync", main_id], capture_output=True)
    d.key("alt+F4")
    wait_until(d.game_ended, "the program to end after its main window closed", timeout=20)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zip")
    parser.add_argument("workdir")
    parser.add_argument("--shots")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="game-", dir=os.path.abspath(args.workdir))
    with zipfile.ZipFile(args.zip) as archive:
        archive.extractall(os.path.join(workdir, "game"))
    folders = os.listdir(os.path.join(workdir, "game"))
    check(len(folders) == 1, f"the zip holds {folders}, not one folder")
    program = os.path.join(workdir, "game", folders[0], "uzalvento.exe")
    check(os.path.exists(program), "the zip's folder holds no uzalvento.exe")
    prefix = os.path.join(workdir, "prefix")
    subprocess.run(["bash", os.path.join(ROOT, "tests", "wine", "makeprefix.sh"), prefix], check=True)
    user_temp = os.path.join(prefix, "drive_c", "users", getpass.getuser(), "Temp")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    env_keep = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    os.environ.clear()
    os.environ.update(env_keep, XDG_CONFIG_HOME=os.path.join(workdir, "config"))
    d = WineDesktop(program, workdir, prefix, args.shots)
    started = time.monotonic()
    try:
        d.start()
        play(d, user_temp)
        print(f"PASS played under Wine ({time.monotonic() - started:.1f} s)")
        print("1 passed, 0 failed")
        return 0
    except Exception as error:  # a failure of any kind fails the game
        try:
            d.shot("failure")
        except Exception:
            pass
        traceback.print_exc()
        print(f"FAIL played under Wine: {error}")
        print("0 passed, 1 failed")
        return 1
    finally:
        d.stop()


if __name__ == "__main__":
    sys.exit(main())
