# SPDX-License-Identifier: GPL-3.0-or-later
"""The paths that only a real desktop shows. Each case gets a freshly started
game on its own display (see desktop.py); the rules themselves are the unit
tests' business."""

import os
import re
import stat
import subprocess
import time

import pyatspi

from desktop import (MAIN_ROLES, Failure, by, check, contrast, extents, find, find_all, has_state,
                     luminance, role, solve, text, wait_until)

DIGITS_ONLY = "Es sind nur Ziffern 0,1,2,3,4,5,6,7,8,9 erlaubt!"
STOPWATCH = re.compile(r"^Rechenzeit    (\d\d):(\d\d)$")
HIGH_SCORES = "Bestenliste Zalvento"
# The high-score window's tab order, each control as a screen reader finds it.
LIST_TAB_ORDER = ["Löschen", "Schließen", "Spielername übernehmen", "rank column", "list", "name field",
                  "Bestwert"]


# --- the main window ----------------------------------------------------------

class Main:
    """The main window's controls, found by what a screen reader reports."""

    def __init__(self, desktop):
        self.d = desktop
        self.window = wait_until(lambda: desktop.window("Zalvento", MAIN_ROLES), "the main window")
        w = self.window
        self.problem = find(w, by(pyatspi.ROLE_TEXT, "Aufgabe"))
        self.answer = find(w, by(pyatspi.ROLE_TEXT, "Ergebnis"))
        self.remaining = find(w, by(pyatspi.ROLE_TEXT, "verbleibende Zeit"))
        self.right = find(w, by(pyatspi.ROLE_TEXT, "richtige Antworten"))
        self.wrong = find(w, by(pyatspi.ROLE_TEXT, "falsche Antworten"))
        self.untimed = find(w, by(pyatspi.ROLE_CHECK_BOX, "ohne Zeitbegrenzung "))
        self.name = find(w, lambda acc: role(acc) == pyatspi.ROLE_TEXT and acc.name == "Spielername")
        self.start = find(w, by(pyatspi.ROLE_PUSH_BUTTON, "Start"))
        self.stop = find(w, by(pyatspi.ROLE_PUSH_BUTTON, "Abbruch"))
        self.high_scores = find(w, by(pyatspi.ROLE_PUSH_BUTTON, "Bestenliste"))
        for control in ("problem", "answer", "remaining", "right", "wrong", "untimed", "name", "start",
                        "stop", "high_scores"):
            check(getattr(self, control) is not None, f"the main window has no {control} control")
        self.focusable = find_all(w, lambda acc: has_state(acc, pyatspi.STATE_FOCUSABLE))
        # The time label stands first beside the remaining-time field; its name
        # is its text, so it is found by its place.
        self.time_label = find(self.remaining.parent, by(pyatspi.ROLE_LABEL))

    def operation(self, caption):
        return find(self.window, by(pyatspi.ROLE_RADIO_BUTTON, caption))

    def wait_field(self, field, expected, what, timeout=5):
        def shown():
            if text(field) == expected:
                return True
            if self.d.message_box() is not None:
                raise Failure(f"a message box {message(self.d)[1]!r} came up instead of {what} "
                              f"showing {expected!r}")
            return False
        wait_until(shown, f"{what} to show {expected!r}", timeout)

    def problem_text(self):
        return wait_until(lambda: text(self.problem).strip(), "a problem on show")

    def settle(self):
        """Types a digit and takes it back: once it has shown, the program has
        finished with every key before it (the message box of an answer closes
        before the next problem is drawn)."""
        self.d.type("1")
        self.wait_field(self.answer, "1", "the answer field")
        self.d.key("BackSpace")
        self.wait_field(self.answer, "", "the answer field")

    def answer_right(self, count_before):
        problem = self.problem_text()
        self.d.type(str(solve(problem)))
        self.d.key("Return")
        self.wait_field(self.right, str(count_before + 1), f"the right answers after {problem}")
        self.wait_field(self.answer, "", "the answer field emptied")

    def tab_to(self, name, limit=14):
        """Presses Tab until the control of that accessible name has the focus."""
        seen = []
        for _ in range(limit):
            focused = self.d.focused(self.focusable)
            if focused is not None and focused.name == name:
                return seen
            seen.append(focused.name if focused is not None else None)
            self.d.key("Tab")
            wait_until(lambda: self.d.focused(self.focusable) not in (None, focused),
                       f"the focus to move on from {seen[-1]!r}", 3)
        raise Failure(f"Tab never reached {name!r}; the focus went through {seen}")

    def wait_settings_enabled(self):
        for control in (self.start, self.untimed, self.operation("Addition")):
            wait_until(lambda: has_state(control, pyatspi.STATE_ENABLED),
                       f"{control.name!r} enabled again after the game")


def message(desktop, timeout=10):
    """Waits for a message box and returns it with its text."""
    box = wait_until(desktop.message_box, "a message box", timeout)
    wait_until(lambda: has_state(box, pyatspi.STATE_ACTIVE), "the message box to take the focus")
    label = wait_until(lambda: find(box, lambda acc: role(acc) == pyatspi.ROLE_LABEL and acc.name),
                       "the message box's text")
    return box, label.name


def close_message(desktop, expected, timeout=10):
    """Checks the message on show and closes it with Enter, as a player would."""
    _, shown = message(desktop, timeout)
    check(shown == expected, f"the message box reads {shown!r}, expected {expected!r}")
    desktop.key("Return")
    wait_until(lambda: desktop.message_box() is None, f"the message {expected!r} to close")
    desktop.wait_active(f"the message {expected!r}")


def no_message(desktop, after):
    if desktop.message_box() is not None:
        raise Failure(f"a message box {message(desktop)[1]!r} came up after {after}")


# --- the high-score window ----------------------------------------------------

class HighScores:
    def __init__(self, desktop):
        self.d = desktop
        self.window = wait_until(lambda: desktop.window(HIGH_SCORES), "the high-score window")
        wait_until(lambda: desktop.x_window_shown(HIGH_SCORES), "the high-score window mapped")
        wait_until(lambda: has_state(self.window, pyatspi.STATE_ACTIVE), "the high-score window active")
        w = self.window
        self.list = find(w, by(pyatspi.ROLE_LIST))
        check(self.list is not None, "the high-score window shows no list")
        self.heading = find(self.list.parent, by(pyatspi.ROLE_LABEL))
        self.ranks = find(w, lambda acc: role(acc) == pyatspi.ROLE_TEXT
                          and has_state(acc, pyatspi.STATE_MULTI_LINE))
        self.name = find(w, lambda acc: role(acc) == pyatspi.ROLE_TEXT
                         and not has_state(acc, pyatspi.STATE_MULTI_LINE))
        self.controls = {name: find(w, by(pyatspi.ROLE_PUSH_BUTTON, name))
                         for name in ("Löschen", "Schließen", "Spielername übernehmen")}
        self.controls.update({"rank column": self.ranks, "list": self.list, "name field": self.name,
                              "Bestwert": find(w, by(pyatspi.ROLE_CHECK_BOX, "Bestwert"))})
        for label in LIST_TAB_ORDER:
            check(self.controls[label] is not None, f"the high-score window has no {label!r}")

    def lines(self):
        return [item.name for item in self.list]

    def selected(self):
        return [item.name for item in self.list if has_state(item, pyatspi.STATE_SELECTED)]

    def focused_label(self):
        """The focused control as LIST_TAB_ORDER names it, or None."""
        for label in LIST_TAB_ORDER:
            if has_state(self.controls[label], pyatspi.STATE_FOCUSED):
                return label
        return None

    def tab_to(self, label):
        seen = []
        for _ in range(len(LIST_TAB_ORDER) + 2):
            now = self.focused_label()
            if now == label:
                return seen
            seen.append(now)
            self.d.key("Tab")
            wait_until(lambda: self.focused_label() != now, f"the focus to move on from {now!r}", 3)
        raise Failure(f"Tab never reached {label!r}; the focus went through {seen}")

    def adopt_name(self, row, entry, name):
        """Types the name into the name field and puts it on the new entry in
        that row of the list with "Spielername übernehmen", all by keys."""
        self.tab_to("name field")
        self.d.key("ctrl+a")
        self.d.type(name)
        wait_until(lambda: text(self.name) == name, f"the name field to read {name!r}")
        self.tab_to("Spielername übernehmen")
        self.d.key("space")
        wait_until(lambda: re.fullmatch(entry + name, self.lines()[row]), "Space to put the name on the new entry")

    def wait_closed(self, what, timeout=5):
        wait_until(lambda: self.d.window(HIGH_SCORES) is None and not self.d.x_window_shown(HIGH_SCORES),
                   f"the high-score window to close after {what}", timeout)
        self.d.wait_active(f"the high-score window closed by {what}")


# --- the score file -----------------------------------------------------------

def score_file(desktop):
    return os.path.join(desktop.scores, "zurmspiele.ini")


def write_scores(desktop, table, lines):
    """A table as the Windows profile functions write it: CRLF, Windows-1252."""
    body = f"[{table}]\r\n" + "".join(f"{rank}={line}\r\n" for rank, line in enumerate(lines, 1))
    with open(score_file(desktop), "wb") as out:
        out.write(body.encode("cp1252"))


def read_table(desktop, table):
    """The keys and values of one section of the score file."""
    path = score_file(desktop)
    check(os.path.exists(path), f"no score file was written in {desktop.scores}")
    values, inside = {}, False
    for line in open(path, "rb").read().decode("cp1252").splitlines():
        if line.startswith("["):
            inside = line.strip() == f"[{table}]"
        elif inside and "=" in line:
            key, value = line.split("=", 1)
            values[key] = value
    return values


def check_saved(desktop, table, expected_lines):
    values = read_table(desktop, table)
    check(sorted(values, key=int) == [str(r) for r in range(1, 21)],
          f"section [{table}] holds keys {sorted(values)}, not 1 to 20")
    for rank in range(1, 21):
        pattern = expected_lines[rank - 1] if rank <= len(expected_lines) else ""
        check(re.fullmatch(pattern, values[str(rank)]),
              f"rank {rank} of [{table}] is {values[str(rank)]!r}, expected {pattern!r}")


# --- what fits on the screen ----------------------------------------------------

def text_width(main, sample):
    """The width the sample takes in the settings column's font, measured in the
    player-name field, which uses the same font as the time label."""
    editable = main.name.queryEditableText()
    editable.setTextContents(sample)
    wait_until(lambda: text(main.name) == sample, f"the name field to hold {sample!r}")
    _, _, width, _ = main.name.queryText().getRangeExtents(0, len(sample), pyatspi.DESKTOP_COORDS)
    editable.setTextContents("")
    return width


def check_whole_text(main, what, widest=None):
    """The time label is at least as wide as its text; with widest, also as
    wide as the widest text of its kind (digits are all equally wide, so a
    label that fits 00:01 by sizing itself fits 59:59 too)."""
    _, _, width, _ = extents(main.time_label)
    for shown in filter(None, (main.time_label.name, widest)):
        needed = text_width(main, shown)
        check(needed > 0, f"could not measure {shown!r}")
        check(width >= needed,
              f"the time label is {width} px wide but {shown!r} needs {needed} px {what}: it is cut off")


# --- the cases ----------------------------------------------------------------

def start_untimed(d, main):
    d.click(main.untimed)
    wait_until(lambda: has_state(main.untimed, pyatspi.STATE_CHECKED), "'ohne Zeitbegrenzung ' ticked")
    d.click(main.start)
    wait_until(lambda: not has_state(main.start, pyatspi.STATE_ENABLED), "the game to start")
    main.problem_text()


def stop_and_close_results(d, main, right, wrong):
    d.click(main.stop)
    close_message(d, f"{right} richtige Antworten und {wrong} falsche Antworten")


def answers_right_wrong_empty_and_refused(d):
    main = Main(d)
    start_untimed(d, main)

    main.answer_right(0)

    problem = main.problem_text()
    solution = solve(problem)
    d.type(str(solution + 1))
    d.key("Return")
    close_message(d, f"Leider falsch, die richtige Antwort ist {problem} = {solution}")
    main.wait_field(main.wrong, "1", "the wrong answers after a wrong answer")
    main.settle()

    problem = main.problem_text()
    d.key("Return")
    close_message(d, "Zahl eingeben")
    main.wait_field(main.wrong, "2", "the wrong answers after an empty answer")
    check(main.problem_text() == problem, "an empty answer brought a new problem")

    for key in ("a", "minus", "space"):
        d.key(key)
        close_message(d, DIGITS_ONLY)
        check(text(main.answer) == "", f"the refused key {key} reached the answer field")
    main.wait_field(main.wrong, "2", "the wrong answers after refused keys")

    stop_and_close_results(d, main, 1, 2)
    main.wait_settings_enabled()
    check(d.window(HIGH_SCORES) is None, "a negative score opened the high-score window")
    check(text(main.problem).strip() == "" and text(main.answer) == "",
          "the problem and answer fields were not emptied after the game")


def editing_with_delete_and_backspace(d):
    main = Main(d)
    start_untimed(d, main)
    d.type("1234")
    main.wait_field(main.answer, "1234", "the answer field")
    # Each step: the editing keys, the field with a digit typed at the cursor
    # afterwards, and the field once BackSpace has taken that digit again.
    steps = [(("Home", "Delete"), "9234", "234"), (("End", "BackSpace"), "239", "23"),
             (("Left", "Delete"), "29", "2"), (("Delete",), "29", "2"), (("Home", "BackSpace"), "92", "2")]
    for keys, typed, edited in steps:
        d.key(*keys)
        # Once the digit shows, every key before it has been handled, and a
        # message box would have come up and taken the digit.
        d.type("9")
        main.wait_field(main.answer, typed, f"the answer field after {'+'.join(keys)} and 9")
        no_message(d, "+".join(keys))
        d.key("BackSpace")
        main.wait_field(main.answer, edited, "the answer field after BackSpace")
        if keys[0] == "Home":
            d.key("End")
    d.key("BackSpace")
    main.wait_field(main.answer, "", "the answer field emptied with BackSpace")
    no_message(d, "BackSpace")

    # Esc and Ctrl with a letter are no editing keys: they are refused.
    for key in ("Escape", "ctrl+b"):
        d.key(key)
        close_message(d, DIGITS_ONLY)

    main.answer_right(0)
    stop_and_close_results(d, main, 1, 0)
    scores = HighScores(d)
    d.key("Escape")
    scores.wait_closed("Esc")


def half_second_phase():
    return time.monotonic() % 0.5


def start_at_early_tick_phase(d, main):
    """Clicks Start about 60 ms after a half-second mark of the monotonic clock.

    Qt's coarse one-second timer may fire up to 50 ms early, to meet a
    half-second mark; a start at this phase makes every tick come 50 ms before
    the full second, which a stopwatch that cuts off the fraction shows as a
    second too few. A right stopwatch passes at any phase."""
    x, y, width, height = extents(main.start)
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)], check=True)
    while not 0.055 <= half_second_phase() <= 0.065:
        time.sleep(0.002)
    subprocess.run(["xdotool", "click", "1"], check=True)
    wait_until(lambda: not has_state(main.start, pyatspi.STATE_ENABLED), "the game to start")


def time_separator():
    """What stands between hours and minutes in the user's time format, as
    the game reads it: ":" in German, "." in Finnish."""
    import locale
    try:
        locale.setlocale(locale.LC_TIME, "")
        form = locale.nl_langinfo(locale.T_FMT).replace("%T", "%H:%M:%S").replace("%R", "%H:%M")
    except locale.Error:
        return ":"
    start = form.find("%H")
    end = form.find("%M", start)
    return form[start + 2:end] if 0 <= start < end else ":"


def stopwatch_counts_whole_seconds_and_shows_its_whole_text(d):
    # The case expected a colon, and failed under Finnish settings, whose time
    # separator is a full stop.
    separator = time_separator()
    main = Main(d)
    check(main.time_label.name == "verbleibende Zeit",
          f"the time label reads {main.time_label.name!r} to a screen reader, not 'verbleibende Zeit'")
    check_whole_text(main, "before any game")
    d.click(main.untimed)
    wait_until(lambda: main.time_label.name == "Rechenzeit", "the time label to read 'Rechenzeit'")
    check(not has_state(main.remaining, pyatspi.STATE_SHOWING), "the remaining-time field shows in an untimed game")
    check_whole_text(main, "after ticking 'ohne Zeitbegrenzung '")

    for game in (1, 2):
        start_at_early_tick_phase(d, main)
        before = main.time_label.name
        for second in (1, 2):
            shown = wait_until(lambda: main.time_label.name != before and main.time_label.name,
                               f"tick {second} of game {game}", 3)
            expected = f"Rechenzeit    00{separator}{second:02d}"
            check(shown == expected, f"tick {second} of game {game} shows {shown!r}, expected {expected!r}")
            check_whole_text(main, f"at tick {second}", f"Rechenzeit    59{separator}59")
            before = shown
        stop_and_close_results(d, main, 0, 0)
        main.wait_settings_enabled()


def timed_game_runs_to_its_end(d):
    main = Main(d)
    random_operator = main.operation("Zufallsoperator")
    d.click(random_operator)
    wait_until(lambda: has_state(random_operator, pyatspi.STATE_CHECKED), "'Zufallsoperator' chosen")
    d.click(main.start)
    for count in range(3):
        main.answer_right(count)
    wait_until(lambda: text(main.remaining) in [str(n) for n in range(59, 0, -1)],
               "the countdown to run", 3)
    # The results come at the 60th tick, with 0 in the remaining-time field.
    box, shown = message(d, timeout=70)
    check(shown == "3 richtige Antworten und 0 falsche Antworten", f"the results read {shown!r}")
    check(text(main.remaining) == "0", f"the remaining time shows {text(main.remaining)!r} at the end, not '0'")
    d.key("Return")

    scores = HighScores(d)
    table = "Zalvento 1/20 Zufallsoperator"
    check(scores.heading.name == table, f"the heading reads {scores.heading.name!r} to a screen reader")
    check(re.fullmatch(r" 0003\t[^\t]+\t", scores.selected()[0] if scores.selected() else ""),
          f"the new entry is not the selected line: {scores.selected()}")
    d.key("Return")
    scores.wait_closed("Enter")
    check_saved(d, table, [r" 0003\t[^\t]+\t"] + [r" 0000\t"] * 19)
    main.wait_settings_enabled()
    check(has_state(random_operator, pyatspi.STATE_CHECKED), "the operation was reset after the game")
    check(text(main.problem).strip() == "" and text(main.answer) == "", "problem and answer not emptied")


def keyboard_only_play_to_the_saved_list(d):
    main = Main(d)
    main.tab_to("ohne Zeitbegrenzung ")
    d.key("space")
    wait_until(lambda: has_state(main.untimed, pyatspi.STATE_CHECKED), "Space to tick 'ohne Zeitbegrenzung '")
    main.tab_to("Spielername")
    d.type("Anna")
    main.wait_field(main.name, "Anna", "the player-name field")
    main.tab_to("Start")
    d.key("Return")
    wait_until(lambda: not has_state(main.start, pyatspi.STATE_ENABLED), "Enter on the focused Start button")
    wait_until(lambda: has_state(main.answer, pyatspi.STATE_FOCUSED), "the focus in the answer field")
    main.answer_right(0)
    main.answer_right(1)
    main.tab_to("Abbruch")
    d.key("Return")
    close_message(d, "2 richtige Antworten und 0 falsche Antworten")

    scores = HighScores(d)
    entry = r" 0002\t[^\t]+\t"
    check(len(scores.selected()) == 1 and re.fullmatch(entry + "Anna", scores.selected()[0]),
          f"the new entry is not the one selected line: {scores.selected()}")
    check(text(scores.name) == "Anna", f"the name field shows {text(scores.name)!r}, not the player's name")
    scores.adopt_name(0, entry, "Bea")
    others = [line for index, line in enumerate(scores.lines()) if index and has_state(
        scores.list.getChildAtIndex(index), pyatspi.STATE_SELECTED)]
    check(not others, f"adopting the name highlighted other lines: {others}")
    # Enter on a focused button of this window saves and closes.
    d.key("Return")
    scores.wait_closed("Enter on 'Spielername übernehmen'")
    table = "Zalvento 1/20 Addition ohne Zeit"
    check_saved(d, table, [entry + "Bea"] + [r" 0000\t"] * 19)

    main.tab_to("Bestenliste")
    d.key("Return")
    scores = HighScores(d)
    check(scores.heading.name == table, f"the list shows {scores.heading.name!r}, not the last game's table")
    check(re.fullmatch(entry + "Bea", scores.lines()[0]), f"the saved entry reads {scores.lines()[0]!r}")
    check(scores.selected() == [], f"viewing the list selected {scores.selected()}")
    d.key("Escape")
    scores.wait_closed("Esc")


TABLE = "Zalvento 1/20 Addition"
TWO_ENTRIES = [" 0031\t12.12.2026\tAnna", " 0027\t13.12.2026\tBob"]


def open_list_and_clear_to_best(d, main):
    """Opens the list of two entries and clears it down to the best one by keys:
    Tab to Löschen, Space, and Enter for "Ja"."""
    write_scores(d, TABLE, TWO_ENTRIES)
    d.click(main.high_scores)
    scores = HighScores(d)
    check(scores.lines()[:2] == TWO_ENTRIES, f"the list shows {scores.lines()[:2]}")
    scores.tab_to("Löschen")
    d.key("space")
    close_message(d, "Wirklich löschen?")
    wait_until(lambda: scores.lines() == TWO_ENTRIES[:1], "the list cleared down to the best entry")
    return scores


def high_score_keys_from_every_control(d):
    main = Main(d)
    saved = [re.escape(TWO_ENTRIES[0])]
    for key in ("Return", "Escape"):
        for label in LIST_TAB_ORDER:
            scores = open_list_and_clear_to_best(d, main)
            check(scores.heading.name == TABLE, f"the heading reads {scores.heading.name!r} to a screen reader")
            passed = scores.tab_to(label)
            expected = LIST_TAB_ORDER[:LIST_TAB_ORDER.index(label)]
            check(passed == expected, f"Tab went through {passed} to {label!r}, expected {expected}")
            d.key(key)
            scores.wait_closed(f"{key} in {label!r}")
            check_saved(d, TABLE, saved)
    # Space presses the focused button; on Schließen it saves and closes.
    scores = open_list_and_clear_to_best(d, main)
    scores.tab_to("Schließen")
    d.key("space")
    scores.wait_closed("Space on 'Schließen'")
    check_saved(d, TABLE, saved)


def click_close_button(d, window):
    """Clicks the close button at the right end of openbox's title bar."""
    x, y, width, _ = extents(window)
    title = "Bestenliste Zalvento" if window.name == HIGH_SCORES else window.name
    ids = d.x_window_shown(title)
    frame = subprocess.run(["xprop", "-id", ids[0], "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
    numbers = [int(n) for n in re.findall(r"\d+", frame.split("=", 1)[-1])]
    check(len(numbers) == 4, f"openbox reports no frame for {title!r}: {frame!r}")
    _, right, top, _ = numbers
    d.click_at(x + width + right - top // 2, y - top // 2)


def close_button_through_the_window_manager(d):
    main = Main(d)
    scores = open_list_and_clear_to_best(d, main)
    before = open(score_file(d), "rb").read()
    click_close_button(d, scores.window)
    scores.wait_closed("its close button")
    check(open(score_file(d), "rb").read() == before, "closing the list with its close button wrote the file")
    check(d.app_process.poll() is None, "the program ended with the list")
    click_close_button(d, main.window)
    wait_until(d.game_ended, "the program to end when its main window is closed")
    check(d.app_process.returncode == 0, f"the program ended with status {d.app_process.returncode}")


def screen_reader_hears_the_live_texts(d):
    main = Main(d)
    check(main.time_label.name == "verbleibende Zeit",
          f"the time label reads {main.time_label.name!r}, not its text 'verbleibende Zeit'")
    d.click(main.untimed)
    wait_until(lambda: main.time_label.name == "Rechenzeit",
               "the time label to read its new text 'Rechenzeit'", 3)
    d.click(main.high_scores)
    scores = HighScores(d)
    check(scores.window.name == HIGH_SCORES, f"the window reads {scores.window.name!r}")
    check(scores.heading.name == TABLE, f"the heading reads {scores.heading.name!r}, not its text {TABLE!r}")
    d.key("Escape")
    scores.wait_closed("Esc")


# Each case with its time limit in seconds; the timed game lasts a minute by design.
CASES = [
    ("screen_reader_hears_the_live_texts", 60),
    ("answers_right_wrong_empty_and_refused", 90),
    ("editing_with_delete_and_backspace", 90),
    ("stopwatch_counts_whole_seconds_and_shows_its_whole_text", 90),
    ("keyboard_only_play_to_the_saved_list", 90),
    ("high_score_keys_from_every_control", 180),
    ("close_button_through_the_window_manager", 60),
    ("timed_game_runs_to_its_end", 150),
]



# --- by ear, under Orca ----------------------------------------------------------

# Tab from the answer field, each control with what Orca says as it takes the
# focus: its name or label, its role, and the value of a field.
MAIN_BY_EAR = [
    ("Start", ("Start", "push button"), None),
    ("Addition", ("Addition", "radio button"), None),
    ("verbleibende Zeit", ("verbleibende Zeit", "read only text"), "60"),
    ("richtige Antworten", ("richtige Antworten", "read only text"), "0"),
    ("falsche Antworten", ("falsche Antworten", "read only text"), "0"),
    ("ohne Zeitbegrenzung ", ("ohne Zeitbegrenzung", "check box", "not checked"), None),
    ("Spielername", ("Spielername", "text"), None),
    ("Abbruch", ("Abbruch", "push button"), None),
    ("Bestenliste", ("Bestenliste", "push button"), None),
    ("untere Grenze", ("untere Grenze", "text"), "1"),
    ("obere Grenze", ("obere Grenze", "text"), "20"),
]


def hear_tab_to(orca, main, name, pieces, value=None):
    orca.step()
    main.tab_to(name)
    orca.wait_said(*pieces, what=f"the focus on {name!r}")
    if value is not None:
        orca.wait_said(value, what=f"the value of {name!r}")


def hear_next_problem(orca, main, what):
    """The problem on show is spoken while the focus stays in the answer field."""
    problem = main.problem_text()
    orca.wait_said(problem, what=f"the problem {problem} {what}")
    check(has_state(main.answer, pyatspi.STATE_FOCUSED), f"the answer field lost the focus {what}")
    return problem


def whole_game_by_ear_under_orca(d):
    # Orca said only "tab" for the controls on the settings panel, whose
    # QFrame it took for an inactive window; it never spoke a problem, and the
    # list opened on an unnamed "frame" without its new entry.
    from screenreader import Orca
    orca = Orca(d)
    orca.start()
    main = Main(d)
    for name, pieces, value in MAIN_BY_EAR:
        hear_tab_to(orca, main, name, pieces, value)

    hear_tab_to(orca, main, "Spielername", ("Spielername", "text"))
    d.type("Anna")
    main.wait_field(main.name, "Anna", "the player-name field")
    hear_tab_to(orca, main, "ohne Zeitbegrenzung ", ("ohne Zeitbegrenzung", "check box"))
    orca.step()
    d.key("space")
    orca.wait_said("checked", what="Space on 'ohne Zeitbegrenzung '")
    hear_tab_to(orca, main, "Start", ("Start", "push button"))

    orca.step()
    d.key("Return")
    problem = hear_next_problem(orca, main, "after Start")
    for count in range(2):
        orca.step()
        d.type(str(solve(problem)))
        d.key("Return")
        main.wait_field(main.right, str(count + 1), f"the right answers after {problem}")
        problem = hear_next_problem(orca, main, "after a right answer")

    orca.step()
    solution = solve(problem)
    d.type(str(solution + 1))
    d.key("Return")
    wrong = f"Leider falsch, die richtige Antwort ist {problem} = {solution}"
    orca.wait_said(wrong, "OK", "push button", what="the wrong-answer message")
    orca.step()
    d.key("Return")
    orca.wait_said("Ergebnis", "text", what="the focus back in the answer field")
    problem = hear_next_problem(orca, main, "after the wrong-answer message")

    hear_tab_to(orca, main, "Abbruch", ("Abbruch", "push button"))
    orca.step()
    d.key("Return")
    orca.wait_said("2 richtige Antworten und 1 falsche Antworten", "OK", what="the results message")
    orca.step()
    d.key("Return")
    scores = HighScores(d)
    table = "Zalvento 1/20 Addition ohne Zeit"
    orca.wait_said(HIGH_SCORES, "dialog", table, "Neuer Eintrag auf Rang 1", "0001", "Anna",
                   what="the list's caption, heading and new entry")

    orca.step()
    scores.tab_to("name field")
    orca.wait_said("Spielername", "text", what="the list's name field")
    orca.wait_said("Anna", what="the name in the list's name field")
    d.key("ctrl+a")
    d.type("Bea")
    wait_until(lambda: text(scores.name) == "Bea", "the name field to read 'Bea'")
    orca.step()
    scores.tab_to("Spielername übernehmen")
    orca.wait_said("Spielername übernehmen", "push button", what="the adopt-name button")
    d.key("space")
    entry = r" 0001\t[^\t]+\t"
    wait_until(lambda: re.fullmatch(entry + "Bea", scores.lines()[0]), "Space to put the name on the new entry")
    d.key("Return")
    scores.wait_closed("Enter")
    check_saved(d, table, [entry + "Bea"] + [r" 0000\t"] * 19)

    inactive = orca.logged(r"\[(frame|filler) \| \] lacks state active")
    check(not inactive, f"Orca took panels for inactive windows: {inactive[:3]}")


CASES.append(("whole_game_by_ear_under_orca", 150))

# --- screens and frames -----------------------------------------------------------

def on_desktop(**settings):
    """The desktop a case needs when it is not the plain one (see Desktop)."""
    def mark(case):
        case.desktop = settings
        return case
    return mark


# The list's place, as its window asks for it: counted from the top left of
# the screen that holds the main window.
LIST_PLACE = (561, 4)


def off_centre(frame, area, what):
    """What stands wrong when the frame (x, y, width, height) is not in the
    middle of the area within a pixel, or None. A frame counted twice or not
    at all puts it half a caption bar off."""
    x, y, width, height = frame
    ax, ay, awidth, aheight = area
    off = (2 * x + width - (2 * ax + awidth), 2 * y + height - (2 * ay + aheight))
    if all(abs(n) <= 2 for n in off):
        return None
    return (f"{what}'s frame stands at {x},{y} ({width} x {height}), {off[0] / 2:+g},{off[1] / 2:+g} px "
            f"off the middle of the screen at {ax},{ay} ({awidth} x {aheight})")


def wait_centred(frame, area, what):
    """Waits until the frame that frame() reads stands in the middle of the area."""
    seen = []

    def centred():
        seen[:] = [off_centre(frame(), area, what)]
        return seen[0] is None
    try:
        wait_until(centred, f"{what} centred", 3)
    except Failure:
        raise Failure(seen[0]) from None


def main_window_id(d):
    ids = wait_until(lambda: d.x_window_shown("Zalvento"), "the main window on show")
    check(len(ids) == 1, f"{len(ids)} windows titled 'Zalvento' on show")
    return ids[0]


def open_list_placed(d, main, area):
    """Opens the list with "Bestenliste" and checks that it stands at its
    place on the screen of the area, moved only as far as it must to stand
    whole on it, with every control on that screen."""
    d.click(main.high_scores)
    scores = HighScores(d)
    x, y, width, height = d.frame(HIGH_SCORES)
    ax, ay, awidth, aheight = area
    expected = (min(ax + LIST_PLACE[0], ax + awidth - width), min(ay + LIST_PLACE[1], ay + aheight - height))
    check((x, y) == expected, f"the list's frame stands at {x},{y}, expected {expected[0]},{expected[1]} "
          f"on the screen at {ax},{ay} ({awidth} x {aheight})")
    for label, control in scores.controls.items():
        cx, cy, cwidth, cheight = extents(control)
        check(ax <= cx and cx + cwidth <= ax + awidth and ay <= cy and cy + cheight <= ay + aheight,
              f"the list's {label!r} at {cx},{cy} ({cwidth} x {cheight}) is not whole on the screen")
    d.key("Escape")
    scores.wait_closed("Esc")


def check_box_centred(d, main, main_id, area):
    """Starts a game and answers nothing: the "Zahl eingeben" box stands in
    the middle of the area with its frame."""
    d.click(main.start)
    wait_until(lambda: not has_state(main.start, pyatspi.STATE_ENABLED), "the game to start")
    main.problem_text()
    # The pointer leaves for the desktop's top left corner, on the primary
    # screen: a box that follows the pointer instead of the main window shows.
    subprocess.run(["xdotool", "mousemove", "1", "1"], check=True)
    d.key("Return")
    _, shown = message(d)
    check(shown == "Zahl eingeben", f"the message box reads {shown!r}")
    box_id = wait_until(lambda: [i for i in d.x_window_shown("Zalvento") if i != main_id], "the box mapped")[0]
    wait_centred(lambda: d.frame_of(box_id), area, "the message box")
    d.key("Return")
    wait_until(lambda: d.message_box() is None, "the message box to close")
    d.wait_active("the message box")
    stop_and_close_results(d, main, 0, 1)
    main.wait_settings_enabled()


SMALL_SCREEN = (800, 600)


@on_desktop(screen=SMALL_SCREEN)
def windows_stand_whole_and_centred_on_a_small_screen(d):
    main = Main(d)
    main_id = main_window_id(d)
    area = (0, 0, *SMALL_SCREEN)
    wait_centred(lambda: d.frame_of(main_id), area, "the main window")
    open_list_placed(d, main, area)
    check_box_centred(d, main, main_id, area)


# Two monitors side by side; the left one is the primary.
MONITORS = (("left", 0, 0, 1280, 1024), ("right", 1280, 0, 1280, 1024))


@on_desktop(screen=(2560, 1024), monitors=MONITORS)
def list_and_boxes_follow_the_main_window_to_the_other_monitor(d):
    main = Main(d)
    main_id = main_window_id(d)
    left, right = (monitor[1:] for monitor in MONITORS)
    wait_centred(lambda: d.frame_of(main_id), left, "the main window")
    subprocess.run(["xdotool", "windowmove", main_id, "1500", "200"], check=True)
    wait_until(lambda: extents(main.high_scores)[0] >= right[0], "the main window on the right monitor")
    open_list_placed(d, main, right)
    check_box_centred(d, main, main_id, right)


# --- dark colour schemes --------------------------------------------------------

GREY, WHITE, BLUE = (240, 240, 240), (255, 255, 255), (0, 0, 255)
# WCAG AA for ordinary text.
LEAST_CONTRAST = 4.5


def judge_text(shot, box, background, what):
    """The box (x, y, width, height) shows mostly its background, and text on
    it that stands out; a background of None is the scheme's, whatever it is."""
    counts = shot.colours(box)
    check(counts, f"{what} is not on the screen")
    most = max(counts, key=counts.get)
    check(background is None or most == background, f"{what} stands on {most}, not on {background}")
    strongest = max(contrast(colour, most) for colour in counts)
    check(strongest >= LEAST_CONTRAST, f"{what}'s text stands out only {strongest:.2f}:1 from {most}")


def inside(acc, inset):
    x, y, width, height = extents(acc)
    return x + inset, y + inset, width - 2 * inset, height - 2 * inset


def judge_fields_and_labels(shot, window, fields, labels):
    """Fields: (control, background, what), judged inside their frames;
    labels: (name, background), found by their text."""
    for control, background, what in fields:
        judge_text(shot, inside(control, 3), background, what)
    for name, background in labels:
        label = find(window, by(pyatspi.ROLE_LABEL, name))
        check(label is not None, f"no label {name!r}")
        judge_text(shot, inside(label, 0), background, f"the label {name!r}")


def play_under_the_scheme_and_judge_the_colours(d):
    """A game, judged from the screen's pixels: every text stands out from
    the background its window is designed with, while the buttons show the
    scheme's dark face, so that the scheme is known to be in effect."""
    main = Main(d)
    d.click(main.name)
    d.type("Anna")
    main.wait_field(main.name, "Anna", "the player-name field")
    face = d.pixels().colours(inside(main.start, 4))
    face = max(face, key=face.get)
    check(luminance(face) < 0.2, f"the Start button's face is {face}: the dark scheme is not in effect")

    d.click(main.start)
    main.answer_right(0)
    wait_until(lambda: text(main.remaining) not in ("60", ""), "the first tick of the clock", 3)
    d.type("7")
    main.wait_field(main.answer, "7", "the answer field")
    shot = d.pixels()
    d.key("BackSpace")
    main.wait_field(main.answer, "", "the answer field")
    judge_fields_and_labels(
        shot, main.window,
        [(main.problem, GREY, "the problem field"), (main.answer, WHITE, "the answer field"),
         (main.remaining, WHITE, "the remaining time"), (main.right, WHITE, "the right answers"),
         (main.wrong, WHITE, "the wrong answers"), (main.name, WHITE, "the player-name field")],
        [("=", WHITE), ("richtige Antworten", GREY), ("falsche Antworten", GREY), ("Spielername", GREY),
         ("Größe der Zahlen", GREY), ("untere Grenze", GREY)])

    stop_and_close_results(d, main, 1, 0)
    scores = HighScores(d)
    lines = [scores.list.getChildAtIndex(index) for index in range(2)]
    check(has_state(lines[0], pyatspi.STATE_SELECTED), "the new entry is not selected")
    shot = d.pixels()
    judge_fields_and_labels(
        shot, scores.window,
        [(scores.heading, GREY, "the list's heading"), (scores.ranks, BLUE, "the rank column"),
         (lines[0], None, "the selected new entry"), (lines[1], WHITE, "the line below it"),
         (scores.name, WHITE, "the list's name field")],
        [("Spielername", GREY)])
    d.key("Escape")
    scores.wait_closed("Esc")


QT6CT_DARKER = """[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
"""


@on_desktop(config_files={"qt6ct/qt6ct.conf": QT6CT_DARKER}, game_env={"QT_QPA_PLATFORMTHEME": "qt6ct"})
def qt6ct_darker_scheme_keeps_the_designed_colours(d):
    play_under_the_scheme_and_judge_the_colours(d)


@on_desktop(game_env={"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"})
def adwaita_dark_scheme_keeps_the_designed_colours(d):
    play_under_the_scheme_and_judge_the_colours(d)


CASES += [
    ("windows_stand_whole_and_centred_on_a_small_screen", 60),
    ("list_and_boxes_follow_the_main_window_to_the_other_monitor", 60),
    ("qt6ct_darker_scheme_keeps_the_designed_colours", 60),
    ("adwaita_dark_scheme_keeps_the_designed_colours", 60),
]


# --- a class directory ----------------------------------------------------------

def only_as_root(case):
    """A case that lays out files of another user, which only root may do; run
    by anyone else, it is skipped (see run_e2e.py)."""
    if os.geteuid() != 0:
        case.skip = "lays out files of another user, which needs root"
    return case


# Another pupil of the class, with no account here. The game runs as root and
# the class's group is root's own, so the game is a member of the class.
PUPIL, CLASS = 47111, 0
CLASS_TABLE = "Zalvento 1/20 Addition ohne Zeit"
PUPIL_ENTRIES = [" 0003\t14.12.2026\tCem", " 0001\t14.12.2026\tDora"]
# Another program's table in the same file.
OTHER_PROGRAM = "[Rechenmeister 1/100]\r\n1= 0042\t01.12.2026\tEmil\r\n"


def class_directory_of_another_pupil(d):
    """The scores directory made as an admin makes a class directory
    (install -d -m 2770 -g CLASS), owned by someone else, with the score file
    and lock file that the other pupil's game left there after saving."""
    os.chown(d.scores, PUPIL, CLASS)
    os.chmod(d.scores, 0o2770)
    write_scores(d, CLASS_TABLE, PUPIL_ENTRIES)
    with open(score_file(d), "ab") as out:
        out.write(OTHER_PROGRAM.encode("cp1252"))
    lock = score_file(d) + ".lock"
    open(lock, "wb").close()
    for path in (score_file(d), lock):
        os.chown(path, PUPIL, CLASS)
        os.chmod(path, 0o660)


def wait_without_message(d, probe, what, timeout=10):
    """Waits for probe, and fails at once with the text of a message box that
    comes up meanwhile."""
    def probe_or_fail():
        no_message(d, f"waiting for {what}")
        return probe()
    return wait_until(probe_or_fail, what, timeout)


def check_shared(path, what):
    """The file is a regular file of the class that the class may read and write."""
    status = os.lstat(path)
    check(stat.S_ISREG(status.st_mode), f"{what} is no longer a regular file: {stat.filemode(status.st_mode)}")
    check(status.st_gid == CLASS, f"{what} belongs to group {status.st_gid}, not to the class's group {CLASS}")
    check(status.st_mode & 0o060 == 0o060,
          f"{what} is {stat.filemode(status.st_mode)}: the other pupils can no longer read and write it")


@only_as_root
@on_desktop(before_game=class_directory_of_another_pupil)
def class_directory_shares_the_table_with_another_pupil(d):
    main = Main(d)
    start_untimed(d, main)
    main.answer_right(0)
    main.answer_right(1)
    stop_and_close_results(d, main, 2, 0)

    wait_without_message(d, lambda: d.window(HIGH_SCORES), "the high-score window")
    scores = HighScores(d)
    entry = r" 0002\t[^\t]+\t"
    ranked = [re.escape(PUPIL_ENTRIES[0]), entry, re.escape(PUPIL_ENTRIES[1])]
    lines = scores.lines()[:3]
    check(all(re.fullmatch(pattern, line) for pattern, line in zip(ranked, lines)),
          f"the list shows {lines}, not the new entry between the other pupil's {PUPIL_ENTRIES}")
    scores.adopt_name(1, entry, "Bea")
    d.key("Return")
    wait_without_message(d, lambda: d.window(HIGH_SCORES) is None and not d.x_window_shown(HIGH_SCORES),
                         "the high-score window to close after Enter")

    check_saved(d, CLASS_TABLE, [ranked[0], entry + "Bea", ranked[2]] + [r" 0000\t"] * 17)
    saved = open(score_file(d), "rb").read()
    check(OTHER_PROGRAM.encode("cp1252") in saved, f"the other program's table is gone: {saved!r}")
    check_shared(score_file(d), "the score file")
    check_shared(score_file(d) + ".lock", "the lock file")
    status = os.stat(d.scores)
    check(stat.S_IMODE(status.st_mode) == 0o2770 and (status.st_uid, status.st_gid) == (PUPIL, CLASS),
          f"the class directory is now {stat.filemode(status.st_mode)} {status.st_uid}:{status.st_gid}")


CASES.append(("class_directory_shares_the_table_with_another_pupil", 60))
