# SPDX-License-Identifier: GPL-3.0-or-later
"""One real desktop for one run of the game: its own Xvfb display, openbox, a
session bus with the accessibility bus, and its own temporary directory.

Keys and clicks go through the X server (XTest, by xdotool); texts and states
are read over the accessibility bus as a screen reader reads them. Every wait
polls for what the screen shows, against a deadline."""

import os
import re
import select
import subprocess
import time

import pyatspi

POLL = 0.02
WAIT = 10.0


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, what, timeout=WAIT):
    """Polls probe until it returns something truthy, and returns that."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            value = probe()
        except Failure:
            raise
        except Exception as error:  # an object may vanish while it is read
            value, last = None, error
        if _ready(value):
            return value
        if value is not None:
            last = value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what} (last seen: {last!r})")
        time.sleep(POLL)


def _ready(value):
    # An accessible object without children counts as false in Python, yet it
    # is what was waited for.
    if isinstance(value, (bool, str, int, list, tuple)):
        return bool(value)
    return value is not None


# --- reading the accessibility tree -------------------------------------------

def walk(acc):
    """The object and its descendants, leaving out the lines of lists: each
    line costs a round trip on the bus, and none takes part in a search."""
    yield acc
    if role(acc) == pyatspi.ROLE_LIST:
        return
    for child in acc:
        if child is not None:
            yield from walk(child)


def role(acc):
    return acc.getRole()


def states(acc):
    return acc.getState()


def has_state(acc, state):
    return states(acc).contains(state)


def text(acc):
    return acc.queryText().getText(0, -1)


def extents(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def find(root, predicate):
    for acc in walk(root):
        try:
            if predicate(acc):
                return acc
        except Exception:
            continue
    return None


def find_all(root, predicate):
    found = []
    for acc in walk(root):
        try:
            if predicate(acc):
                found.append(acc)
        except Exception:
            continue
    return found


def by(role_=None, name=None):
    def predicate(acc):
        return (role_ is None or role(acc) == role_) and (name is None or acc.name == name)
    return predicate


# --- the problem on show -------------------------------------------------------

PROBLEM = re.compile(r"^\s*(\d+) ([-+×:]) (\d+)\s*$")


def solve(problem):
    """The result of a problem as the problem field shows it, such as "12 × 7"."""
    match = PROBLEM.match(problem)
    check(match, f"the problem field shows {problem!r}, not a problem")
    a, operator, b = int(match.group(1)), match.group(2), int(match.group(3))
    if operator == "+":
        return a + b
    if operator == "-":
        return a - b
    if operator == "×":
        return a * b
    check(b != 0 and a % b == 0, f"{problem!r} is no whole division")
    return a // b


# --- the desktop --------------------------------------------------------------

class Desktop:
    """Starts Xvfb, openbox and the game; stop() ends every process it started."""

    def __init__(self, program, workdir):
        self.program = program
        self.workdir = workdir
        self.scores = os.path.join(workdir, "scores")
        os.makedirs(self.scores, mode=0o700)
        self.processes = []
        self.app_process = None
        self._app = None

    # start and stop

    def _spawn(self, argv, **kw):
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, **kw)
        self.processes.append(process)
        return process

    def start(self):
        self._start_x()
        self._start_window_manager()
        # Connecting now starts the accessibility bus, before the game asks for it.
        pyatspi.setTimeout(5000, 15000)
        pyatspi.Registry.getDesktop(0)
        self.start_game()

    def _start_x(self):
        reader, writer = os.pipe()
        log = open(os.path.join(self.workdir, "xvfb.log"), "wb")
        x = self._spawn(["Xvfb", "-displayfd", str(writer), "-screen", "0", "1280x1024x24",
                         "-nolisten", "tcp"], pass_fds=(writer,), stdout=log, stderr=log)
        os.close(writer)
        number = b""
        deadline = time.monotonic() + WAIT
        while not number.endswith(b"\n"):
            check(x.poll() is None, "Xvfb ended at start-up (see xvfb.log)")
            check(time.monotonic() < deadline, "Xvfb reported no display")
            ready, _, _ = select.select([reader], [], [], 0.1)
            if ready:
                chunk = os.read(reader, 16)
                check(chunk, "Xvfb closed its display pipe")
                number += chunk
        os.close(reader)
        os.environ["DISPLAY"] = ":" + number.decode().strip()

    def _start_window_manager(self):
        ready = os.path.join(self.workdir, "openbox-ready")
        log = open(os.path.join(self.workdir, "openbox.log"), "wb")
        self._spawn(["openbox", "--sm-disable", "--startup", f"touch {ready}"], stdout=log, stderr=log)
        wait_until(lambda: os.path.exists(ready), "openbox to manage the display")

    def start_game(self, locale=None):
        env = dict(os.environ, TMPDIR=self.scores, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        log = open(os.path.join(self.workdir, "game.log"), "ab")
        self.app_process = self._spawn([self.program], env=env, cwd=self.workdir, stdout=log, stderr=log)
        self._app = None
        main = wait_until(lambda: self.window("Zalvento", roles=MAIN_ROLES), "the main window")
        wait_until(lambda: self.x_window_shown("Zalvento"), "the main window mapped on the X display")
        # The answer field has the focus once the window is first active.
        wait_until(lambda: has_state(find(main, by(pyatspi.ROLE_TEXT, "Ergebnis")), pyatspi.STATE_FOCUSED),
                   "the focus in the answer field")
        return main

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        deadline = time.monotonic() + 5
        for process in reversed(self.processes):
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def game_ended(self):
        return self.app_process.poll() is not None

    # X

    def x_window_shown(self, title):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                                capture_output=True, text=True)
        return result.stdout.split()

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], capture_output=True)

    # accessibility

    def app(self):
        if self._app is not None:
            try:
                if self._app.name == "Zalvento":
                    return self._app
            except Exception:
                pass
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(index)
            try:
                if candidate is not None and candidate.name == "Zalvento":
                    self._app = candidate
                    return candidate
            except Exception:
                continue
        return None

    def windows(self):
        app = self.app()
        if app is None:
            return []
        found = []
        for index in range(app.childCount):
            window = app.getChildAtIndex(index)
            try:
                if window is not None and has_state(window, pyatspi.STATE_SHOWING):
                    found.append(window)
            except Exception:
                continue
        return found

    def window(self, name, roles=None):
        for window in self.windows():
            if window.name == name and (roles is None or role(window) in roles):
                return window
        return None

    def active_window(self):
        for window in self.windows():
            if has_state(window, pyatspi.STATE_ACTIVE):
                return window
        return None

    def wait_active(self, what):
        """Waits until a window of the game holds the keyboard focus, so that
        the next key goes to it and not to the window that just closed."""
        return wait_until(self.active_window, f"a window of the game to take the focus back after {what}")

    def message_box(self):
        """The message box on show, if any: the program's boxes carry the title Zalvento."""
        return self.window("Zalvento", roles=BOX_ROLES)

    def focused(self, candidates):
        """The one of the candidates that has the keyboard focus, if any."""
        for acc in candidates:
            try:
                if has_state(acc, pyatspi.STATE_FOCUSED):
                    return acc
            except Exception:
                continue
        return None

    # input through the X server

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "40", *keys], check=True)

    def type(self, characters):
        subprocess.run(["xdotool", "type", "--delay", "40", characters], check=True)

    def click(self, acc):
        x, y, width, height = extents(acc)
        check(width > 0 and height > 0, f"{acc.name!r} has no place on the screen")
        self.click_at(x + width // 2, y + height // 2)

    def click_at(self, x, y):
        # The X server handles the move before the click; no --sync, which
        # waits for a move that never comes when the pointer is already there.
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


MAIN_ROLES = (pyatspi.ROLE_FILLER, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_PANEL)
BOX_ROLES = (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)
