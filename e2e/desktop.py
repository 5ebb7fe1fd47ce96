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
    """Starts Xvfb, openbox and the game; stop() ends every process it started.

    A case may ask for another desktop (see cases.on_desktop): the screen's
    size, monitors that split it (name, x, y, width, height; the first is the
    primary one), files in the configuration directory before the game starts
    (path below it, text), variables in the game's environment, and a function
    that lays out the scores directory (the game's TMPDIR) before the game
    first starts."""

    def __init__(self, program, workdir, screen=(1280, 1024), monitors=(), config_files=None, game_env=None,
                 before_game=None):
        self.program = program
        self.workdir = workdir
        self.screen_size = screen
        self.monitors = monitors
        self.config_files = config_files or {}
        self.game_env = game_env or {}
        self.before_game = before_game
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
        if self.before_game is not None:
            self.before_game(self)
        self._start_x()
        self._start_window_manager()
        # After the window manager: Xvfb resets, monitors and all, whenever its
        # last client leaves, and each xrandr is a client of its own.
        self._split_into_monitors()
        # Connecting now starts the accessibility bus, before the game asks for it.
        pyatspi.setTimeout(5000, 15000)
        pyatspi.Registry.getDesktop(0)
        self.start_game()

    def _start_x(self):
        reader, writer = os.pipe()
        log = open(os.path.join(self.workdir, "xvfb.log"), "wb")
        width, height = self.screen_size
        x = self._spawn(["Xvfb", "-displayfd", str(writer), "-screen", "0", f"{width}x{height}x24",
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

    def _split_into_monitors(self):
        """Xvfb has one output; RandR monitors split it as two screens side by
        side would, and Qt and openbox see each as a screen of its own."""
        for index, (name, x, y, width, height) in enumerate(self.monitors):
            # 96 dots per inch; the first monitor is the primary one and holds the output.
            size = f"{width}/{round(width * 25.4 / 96)}x{height}/{round(height * 25.4 / 96)}+{x}+{y}"
            argv = ["xrandr", "--setmonitor", ("*" + name) if index == 0 else name, size,
                    "screen" if index == 0 else "none"]
            subprocess.run(argv, check=True, capture_output=True)

    def _start_window_manager(self):
        ready = os.path.join(self.workdir, "openbox-ready")
        log = open(os.path.join(self.workdir, "openbox.log"), "wb")
        self._spawn(["openbox", "--sm-disable", "--startup", f"touch {ready}"], stdout=log, stderr=log)
        wait_until(lambda: os.path.exists(ready), "openbox to manage the display")

    def start_game(self, locale=None):
        for path, content in self.config_files.items():
            full = os.path.join(os.environ["XDG_CONFIG_HOME"], path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as out:
                out.write(content)
        env = dict(os.environ, TMPDIR=self.scores, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **self.game_env)
        log = open(os.path.join(self.workdir, "game.log"), "ab")
        self.app_process = self._spawn([self.program], env=env, cwd=self.workdir, stdout=log, stderr=log)
        self._app = None
        main = wait_until(self._main_window_before_any_box, "the main window")
        wait_until(lambda: self.x_window_shown("Zalvento"), "the main window mapped on the X display")
        # The answer field has the focus once the window is first active.
        wait_until(lambda: has_state(find(main, by(pyatspi.ROLE_TEXT, "Ergebnis")), pyatspi.STATE_FOCUSED),
                   "the focus in the answer field")
        return main

    def _main_window_before_any_box(self):
        """The main window, or a Failure with the text of a message box that
        the game shows instead, such as a score file it cannot read."""
        box = self.message_box()
        if box is not None:
            label = find(box, lambda acc: role(acc) == pyatspi.ROLE_LABEL and acc.name)
            raise Failure(f"a message box {label.name if label else None!r} came up before the main window")
        return self.window("Zalvento", roles=MAIN_ROLES)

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

    def frame(self, title):
        """The place of the window manager's frame around the one window of
        that title on show: x, y, width, height on the desktop."""
        ids = self.x_window_shown(title)
        check(len(ids) == 1, f"{len(ids)} windows titled {title!r} on show")
        return self.frame_of(ids[0])

    def frame_of(self, window_id):
        """The place of the window manager's frame around an X window."""
        info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True, check=True).stdout
        field = {key.strip(): value.strip() for key, _, value in
                 (line.partition(":") for line in info.splitlines()) if value}
        x, y = int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"])
        width, height = int(field["Width"]), int(field["Height"])
        extents = subprocess.run(["xprop", "-id", window_id, "_NET_FRAME_EXTENTS"], capture_output=True,
                                 text=True).stdout
        numbers = [int(n) for n in re.findall(r"\d+", extents.partition("=")[2])]
        check(len(numbers) == 4, f"the window manager reports no frame for window {window_id}: {extents!r}")
        left, right, top, bottom = numbers
        return x - left, y - top, width + left + right, height + top + bottom

    def pixels(self):
        """The whole screen as the X server shows it."""
        shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        return Shot(shot)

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


class Shot:
    """A screenshot in the PPM format that ImageMagick writes: pixels as
    (red, green, blue)."""

    def __init__(self, ppm):
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        check(header, f"not an 8-bit PPM: {ppm[:20]!r}")
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.data = ppm[header.end():]
        check(len(self.data) >= self.width * self.height * 3, "the screenshot is cut short")

    def colours(self, box):
        """How often each colour shows in the box (x, y, width, height)."""
        x0, y0, width, height = box
        counts = {}
        for y in range(max(0, y0), min(self.height, y0 + height)):
            row = y * self.width * 3
            for x in range(max(0, x0), min(self.width, x0 + width)):
                colour = tuple(self.data[row + 3 * x:row + 3 * x + 3])
                counts[colour] = counts.get(colour, 0) + 1
        return counts


def luminance(colour):
    """WCAG 2's relative luminance of an (r, g, b) colour."""
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = colour
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(a, b):
    """WCAG 2's contrast ratio of two colours, from 1 to 21."""
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)
