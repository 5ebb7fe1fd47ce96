#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows build's benchmarks under Wine, for the table in docs/performance.md.

    wine_bench.py BUILD_WINDOWS_DIR [--runs N] [--rounds N] [--quick]

Start-up: bench_startup.exe (the program's own start-up path, with a score
file of 50 tables in the user's temporary directory) and bench_barewindow.exe
--text (a 733 x 549 window with one line of text), both built with MinGW
against the same Qt, taken in turns on Wine's own windows platform on an Xvfb
display under openbox, timed from the moment this script starts the process
to its report of the first frame. Wine's own start of a process is in both;
its wineserver is kept running and each program is started once before the
timed runs. Save: bench_savetimes.exe, a save of a table against a durable
copy of the same file, in turns. Prints the rows; judges nothing."""

import argparse
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def score_file(other_sections, our_tables):
    """A score file as players have it: other programs' sections, then ours."""
    text = b""
    names = [b"Rechenprogramm %d" % n for n in range(other_sections)]
    operations = [b"Addition", b"Subtraktion", b"Multiplikation", b"Division", b"Zufallsoperator"]
    names += [b"Zalvento 1/%d %s" % (20 * (1 + n // 5), operations[n % 5]) for n in range(our_tables)]
    for seed, name in enumerate(names):
        text += b"[" + name + b"]\r\n"
        for rank in range(1, 21):
            text += b"%d= %04d\t%02d.%02d.2024\t%s\r\n" % (rank, 20 * (21 - rank) + seed % 17, 1 + (seed + rank) % 28,
                                                         1 + rank % 12, b"J\xfcrgen" if rank % 3 == 0 else b"Spieler")
        text += b"\r\n"
    return text


class Display:
    def __init__(self, workdir):
        self.processes = []
        reader, writer = os.pipe()
        self.processes.append(subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "1280x1024x24",
                                               "-nolisten", "tcp"], pass_fds=(writer,), stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
        os.close(writer)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([reader], [], [], 10)
            if not ready:
                raise RuntimeError("Xvfb reported no display")
            number += os.read(reader, 16)
        os.close(reader)
        os.environ["DISPLAY"] = ":" + number.decode().strip()
        ready_file = os.path.join(workdir, "openbox-ready")
        self.processes.append(subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch {ready_file}"],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 10
        while not os.path.exists(ready_file):
            if time.monotonic() > deadline:
                raise RuntimeError("openbox did not start")
            time.sleep(0.02)

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            process.wait()


def started(argv, env, timeout=60):
    """Seconds from the start of the process to its line "shown ..."."""
    begin = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL)
    line = b""
    deadline = begin + timeout
    while not line.startswith(b"shown"):
        ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            process.kill()
            raise RuntimeError(f"{argv[1]} showed nothing within {timeout} s")
        line = process.stdout.readline()
        if not line:
            raise RuntimeError(f"{argv[1]} ended before its first frame")
    elapsed = time.monotonic() - begin
    process.wait(timeout)
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--quick", action="store_true", help="each benchmark once; for CI")
    args = parser.parse_args()
    if args.quick:
        args.runs, args.rounds = 1, 1
    build = os.path.abspath(args.build)
    qt = next(line.split("=", 1)[1] for line in open(os.path.join(build, "CMakeCache.txt")).read().splitlines()
              if line.startswith("ZALVENTO_WINDOWS_QT:"))
    workdir = tempfile.mkdtemp(prefix="bench-", dir=os.path.join(build, "wine"))
    prefix = os.path.join(workdir, "prefix")
    subprocess.run(["bash", os.path.join(ROOT, "tests", "wine", "makeprefix.sh"), prefix], check=True)
    user = os.environ.get("USER") or __import__("getpass").getuser()
    temp = os.path.join(prefix, "drive_c", "users", user, "Temp")
    os.makedirs(temp, exist_ok=True)
    with open(os.path.join(temp, "zurmspiele.ini"), "wb") as out:
        out.write(score_file(40, 10))

    env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
               WINEPATH=f"Z:{qt}/bin", WINEQT_PLUGIN_PATH=f"Z:{qt}/plugins")
    display = Display(workdir)
    env["DISPLAY"] = os.environ["DISPLAY"]
    server = subprocess.Popen(["wineserver", "-f", "-p"], env=env)
    try:
        ours_argv = ["wine", os.path.join(build, "bench_startup.exe")]
        floor_argv = ["wine", os.path.join(build, "bench_barewindow.exe"), "--text"]
        for argv in (ours_argv, floor_argv):
            started(argv, env)
        ours, floor = [], []
        for _ in range(args.runs):
            ours.append(started(ours_argv, env))
            floor.append(started(floor_argv, env))
        saves = subprocess.run(["wine", os.path.join(build, "bench_savetimes.exe"), str(args.rounds)], env=env,
                               capture_output=True, text=True, check=True).stdout
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        server.wait()
        display.stop()

    def row(figure, mine, base, unit):
        print(f"| {figure:<72} | {mine:>9.1f} {unit} | {base:>9.1f} {unit} | {mine / base:5.2f} | (reference) |")

    print(f"Windows build under Wine 8, {args.runs} start-ups each, {args.rounds} saves each (medians):")
    row("Start-up under Wine: process start to main window shown "
        "(floor: window with one line of text)", statistics.median(ours) * 1000, statistics.median(floor) * 1000, "ms")
    for line in saves.splitlines():
        _, others, save, copy = line.split()
        row(f"Score file under Wine: Save, {int(others):,} other sections (floor: durable copy)",
            float(save) / 1000, float(copy) / 1000, "ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
