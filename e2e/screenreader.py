# SPDX-License-Identifier: GPL-3.0-or-later
"""The Orca screen reader on a case's own desktop, and what it says.

Orca runs on the case's session and accessibility bus with settings of its
own and no speech synthesiser: what it would speak stands in its debug log as
"SPEECH OUTPUT: '...'" lines, which these helpers read. Every wait polls the
log against a deadline."""

import json
import os
import re
import shutil

from desktop import Failure, check, wait_until

# A line of the log: the utterance in quotes, then the voice it is spoken in.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:voice=\S+ ?)?\{.*\}\s*$")
# What Orca says once it listens to the desktop.
READY = "Screen reader on."
ORCA = "/usr/bin/orca"

# Starts Orca with its debug log written line by line: Orca leaves the log to
# a buffer of several kilobytes, so what it said last would stand in the
# file only once it had said more.
LAUNCH = """
import builtins, runpy, sys
log, plain_open = sys.argv[1], builtins.open
def line_buffered_log(file, mode="r", buffering=-1, *args, **kwargs):
    if file == log and buffering == -1:
        buffering = 1
    return plain_open(file, mode, buffering, *args, **kwargs)
builtins.open = line_buffered_log
sys.argv = sys.argv[2:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def _settings(directory):
    """Orca's settings without a speech server: nothing waits for a
    synthesiser, and every utterance still goes to the debug log."""
    general = {"speechServerFactory": "", "speechFactoryModules": [], "enableSpeech": True,
               "startingProfile": ["Default", "default"], "firstStart": False}
    profile = dict(general, profile=["Default", "default"])
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "user-settings.conf"), "w") as out:
        json.dump({"general": general, "profiles": {"default": profile}, "pronunciations": {},
                   "keybindings": {}}, out, indent=1)


class Orca:
    """Orca started on the desktop; said() is what it has spoken so far."""

    def __init__(self, desktop):
        self.d = desktop
        self.log = os.path.join(desktop.workdir, "orca-debug.out")
        self.mark = 0

    def start(self):
        check(os.path.exists(ORCA), "Orca is not installed")
        prefs = os.path.join(self.d.workdir, "orca-settings")
        _settings(prefs)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(self.d.workdir, "data"),
                   GSETTINGS_BACKEND="memory", LANGUAGE="en", LC_MESSAGES="C.UTF-8")
        options = [f"--debug-file={self.log}", f"--user-prefs={prefs}"]
        # Orca refuses to start beside another Orca of the same user, and
        # --replace ends every other one by its name: so it replaces only in a
        # process table of its own, which root can give it. Elsewhere a
        # running Orca fails the case instead of being ended.
        prefix = []
        if os.geteuid() == 0 and shutil.which("unshare"):
            prefix = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]
            options.insert(0, "--replace")
        argv = [*prefix, "/usr/bin/python3", "-c", LAUNCH, self.log, ORCA, *options]
        output = open(os.path.join(self.d.workdir, "orca.log"), "wb")
        self.process = self.d._spawn(argv, env=env, stdout=output, stderr=output)
        self.wait_said(READY, what="its start", timeout=30)

    def said(self):
        """Every utterance so far, in order."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as log:
                return [m.group(1) for m in map(SPOKEN.search, log) if m]
        except FileNotFoundError:
            return []

    def since(self):
        return self.said()[self.mark:]

    def step(self):
        """Marks the start of a step: the waits that follow hear only what
        Orca says from now on."""
        self.mark = len(self.said())

    def wait_said(self, *pieces, what, timeout=10):
        """Waits until Orca, since the last step, has said every piece, in
        this order, over one or more utterances; a number in a piece is not
        taken for a part of a longer one. Returns all it said since the step."""
        patterns = [re.compile(r"(?<![\d])" + re.escape(piece) + r"(?![\d])") for piece in pieces]

        def heard():
            spoken = " ".join(self.since())
            at = 0
            for pattern in patterns:
                found = pattern.search(spoken, at)
                if not found:
                    break
                at = found.end()
            else:
                return spoken
            if self.process.poll() is not None:
                raise Failure(f"Orca ended (status {self.process.returncode}); see orca.log")
            return None
        try:
            return wait_until(heard, f"Orca to say {list(pieces)} for {what}", timeout)
        except Failure as failure:
            raise Failure(f"{failure}; Orca said since the step: {self.since()}") from None

    def logged(self, pattern):
        """The lines of Orca's debug log that match pattern."""
        with open(self.log, encoding="utf-8", errors="replace") as log:
            return [line.rstrip() for line in log if re.search(pattern, line)]
