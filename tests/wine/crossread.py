#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows build and the Linux build read each other's score file, and
Windows' own profile API reads the Windows build's file as the game does.

    crossread.py LINUX_TOOL WINDOWS_TOOL PROFILE_PROBE WORKDIR

The same games (names with umlauts, letters that Windows-1252 lacks, a line
break pasted into a name) are saved by both builds' scorefiletool into two
directories: the two files must be the same bytes. Each build then reads
both files, and all four readings must agree. Last, profileprobe.exe reads
keys 1 to 20 of the Windows build's file with GetPrivateProfileStringA, and
each value must be the rank's stored value as the game read it, in
Windows-1252. The Windows programs run under Wine in a prefix of their own
under WORKDIR. The last line is "N passed, N failed"."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

TABLE = "Zalvento 1/20 Addition"
DATE = "17.12.2026"
GAMES = [
    (31, "Jürgen"),
    (27, "Łukasz"),      # stored as "Lukasz", Windows' best-fit letter
    (45, "Çağla"),       # stored as "Çagla"
    (12, "名前"),         # no letter in Windows-1252: "??"
    (19, "Anna\r\nBob"),  # a pasted line break is stored as blanks
    (8, "€uro ß"),
    (50, ""),
]


def hexed(text):
    return text.encode("utf-8").hex() or "-"


class Runner:
    def __init__(self, linux_tool, windows_tool, probe, workdir):
        self.linux_tool = linux_tool
        self.windows_tool = windows_tool
        self.probe = probe
        self.workdir = workdir
        self.env = dict(os.environ, ZALVENTO_WINEPREFIX=os.path.join(workdir, "prefix"), LC_ALL="C.UTF-8")

    def linux(self, *argv):
        return subprocess.run([self.linux_tool, *argv], capture_output=True, text=True, check=True,
                              env=self.env).stdout

    def windows(self, program, *argv):
        return subprocess.run(["bash", os.path.join(HERE, "winerun.sh"), program, *argv], capture_output=True,
                              text=True, check=True, env=self.env).stdout

    def save(self, build, directory, score, name):
        argv = ["save", directory, hexed(TABLE), str(score), hexed(DATE), hexed(name)]
        if build == "linux":
            self.linux(*argv)
        else:
            self.windows(self.windows_tool, *argv[:1], windows_path(directory), *argv[2:])

    def read(self, build, directory):
        if build == "linux":
            return self.linux("read", directory, hexed(TABLE))
        return self.windows(self.windows_tool, "read", windows_path(directory), hexed(TABLE))


def windows_path(path):
    """The Linux path as Wine's drive Z: shows it."""
    return "Z:" + path.replace("/", "\\")


def main():
    linux_tool, windows_tool, probe, workdir = sys.argv[1:5]
    os.makedirs(workdir, exist_ok=True)
    run = Runner(linux_tool, windows_tool, probe, os.path.abspath(workdir))
    directories = {build: os.path.join(run.workdir, f"written-by-{build}") for build in ("linux", "windows")}
    results = []

    def case(name, passed, detail=""):
        results.append(passed)
        print(f"{'PASS' if passed else 'FAIL'} {name}{'' if passed else ': ' + detail}")

    for build, directory in directories.items():
        os.makedirs(directory, exist_ok=True)
        for score, name in GAMES:
            run.save(build, directory, score, name)
    files = {build: open(os.path.join(directory, "zurmspiele.ini"), "rb").read()
             for build, directory in directories.items()}
    case("both builds write the same bytes", files["linux"] == files["windows"],
         f"\nlinux:   {files['linux']!r}\nwindows: {files['windows']!r}")

    readings = {(reader, writer): run.read(reader, directories[writer])
                for reader in ("linux", "windows") for writer in ("linux", "windows")}
    first = readings[("linux", "linux")]
    for (reader, writer), reading in readings.items():
        case(f"the {reader} build reads the file of the {writer} build as the Linux build reads its own",
             reading == first and "error" not in reading, f"\n{reading}\nagainst\n{first}")

    # What the game read as each rank's stored value, against Windows' own
    # profile API on the same file.
    stored = {}
    for line in readings[("windows", "windows")].splitlines():
        rank, value, _ = line.split(" ")
        stored[rank] = "" if value == "-" else bytes.fromhex(value).decode("utf-8")
    probed = run.windows(probe, windows_path(os.path.join(directories["windows"], "zurmspiele.ini")), TABLE)
    mismatches = []
    for line in probed.splitlines():
        rank, _, value = line.partition("=")
        expected = stored[rank].encode("cp1252")
        if bytes.fromhex(value) != expected:
            mismatches.append(f"key {rank}: profile API {bytes.fromhex(value)!r}, game {expected!r}")
    case("GetPrivateProfileStringA reads keys 1 to 20 as the game does",
         len(probed.splitlines()) == 20 and not mismatches, "\n".join(mismatches) or probed)
    names = [bytes.fromhex(line.split(" ")[2]).decode("utf-8") if line.split(" ")[2] != "-" else ""
             for line in first.splitlines()]
    expected_names = ["Lukasz", "Çagla", "??", "Anna  Bob", "€uro ß", "Jürgen"]
    case("names as Windows stores them", all(any(line.endswith("\t" + n) for line in names) for n in expected_names),
         "\n".join(names))

    subprocess.run(["wineserver", "-k"], env=dict(run.env, WINEPREFIX=run.env["ZALVENTO_WINEPREFIX"]),
                   capture_output=True)
    passed = sum(results)
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
