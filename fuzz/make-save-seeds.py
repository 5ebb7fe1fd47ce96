#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the seeds of zalvento_fuzz_save into corpus-save/. An input is read
# the way FuzzedDataProvider reads it: the names are strings taken from the
# front (each ended by a backslash and another character), the choices are
# bytes taken from the end, last byte first, and what is left between them
# is the score file.
import pathlib

ENTER, NAME, CLEAR_ALL, KEEP_BEST = range(4)
HERE = pathlib.Path(__file__).parent


def seed(steps_of_b, steps_of_a, file, table=None):
    front = b""
    choices = [0 if table else 1]
    if table:
        front += table + b"\\a"
    for steps in (steps_of_b, steps_of_a):
        choices.append(len(steps))
        for kind, rank, offset, name in steps:
            # kind, "score from a rank", the rank, the offset, a 4-byte score
            choices += [kind, 1, rank - 1, offset + 1, 0, 0, 0, 0]
            front += name + b"\\a"
    return front + file + bytes(reversed(choices))


odd_values = (b"[Zalvento 1/20 Addition]\r\n1=0050\td\tA\r\n2=-5\td\tB\r\n"
              b"3=\" 7\td\tC \"\r\n4='x'\r\n5=\"'y'\"\r\n6=$1F\tz\r\n7=abc\td\tE\r\n"
              b"8= \"q\r\nx=kept\r\n[A]\r\n1=other\r\n")
seeds = {
    "odd-values": seed([], [(ENTER, 1, 1, b"Neu")], odd_values),
    "both-enter": seed([(ENTER, 2, 0, b"Bea")], [(ENTER, 1, 1, b"Al"), (NAME, 1, 0, b"Bob")],
                       (HERE / "corpus" / "windows.ini").read_bytes()),
    "keep-best-then-enter": seed([(ENTER, 1, 1, b"B")], [(KEEP_BEST, 1, 0, b"x"), (ENTER, 3, -1, b"A")],
                                 (HERE / "corpus" / "utf16.ini").read_bytes()),
    "clear-then-enter": seed([(CLEAR_ALL, 1, 0, b"x")], [(ENTER, 3, -1, b"A"), (NAME, 1, 0, b"Z")],
                             (HERE / "corpus" / "mixed.ini").read_bytes(), table=b"zalvento 1/20 addition"),
}
for name, data in seeds.items():
    (HERE / "corpus-save" / name).write_bytes(data)
