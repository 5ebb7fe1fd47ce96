#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The setup program under Wine: installed silently, the game started from
its Start menu entry, and removed again.

    wine_setup.py CASE SETUP FOLDER TOOLS WORKDIR [--shots DIR]

SETUP is the setup program, FOLDER the portable folder it was made from,
TOOLS the build tree's folder of startas.exe (runs a program as a standard
user or as administrator and reports its whole exit code) and
versionprobe.exe (reads version information through Windows' own API). Each
run makes WORKDIR anew, with a fresh Wine prefix and its own Xvfb display
under openbox. The cases:

  current-user   as a standard user: /S /ALLUSERS is refused (740) and
                 changes nothing; /S installs for this user; the game starts
                 from the user's Start menu entry; while it runs, the setup
                 and the uninstaller refuse (32) and change nothing
  all-users      as administrator, /S /ALLUSERS installs for all users; the
                 game starts from the common Start menu entry; a standard
                 user's uninstall is refused (740) and changes nothing
  switches       an administrator's /S installs for all users, with
                 /CURRENTUSER for the own account; /D= chooses the folder;
                 /ALLUSERS with /CURRENTUSER is refused (87); a script that
                 someone put where the uninstaller writes its own is neither
                 changed nor run
  older-version  an older version's setup, made here from a folder with files
                 that the new version no longer has, installed into a folder
                 of its own; the new setup goes into the same folder and
                 leaves none of the older files

Every install is checked whole: each file of FOLDER and the uninstaller, and
nothing else, in the folder; the Start menu entry naming the installed game;
the entry in the list of apps with the version of debian/changelog and the
publisher and links of the AppStream metadata; nothing in the other user's
places. The setup and the installed game carry the version of
debian/changelog in their version information. After every uninstall, run
with the command that the entry names, the prefix holds the same files and
folders as before the install, besides the score file written before (the
same bytes) and Windows' own folder for a user's programs, and no registry
key of either user names Zalvento. The last line is "1 passed, 0 failed" or
"0 passed, 1 failed"."""

import argparse
import filecmp
import getpass
import os
import re
import shutil
import subprocess
import sys
import time
import traceback
import xml.etree.ElementTree as ET
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

from desktop import check, wait_until  # noqa: E402
from wine_game import MAIN, WineDesktop, on_screen  # noqa: E402

USER = getpass.getuser()
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Zalvento"
# Windows' answers, which the setup gives as its exit codes.
GAME_RUNS = 32            # ERROR_SHARING_VIOLATION
BOTH_MODES = 87           # ERROR_INVALID_PARAMETER
NEEDS_ADMINISTRATOR = 740  # ERROR_ELEVATION_REQUIRED


@dataclass(frozen=True)
class Place:
    """Where an install goes: its folder, its Start menu entry and its entry
    in the list of apps, as Windows paths and a registry key."""
    folder: str
    shortcut: str
    key: str

    def at(self, folder):
        return Place(folder, self.shortcut, self.key)


FOR_USER = Place(rf"C:\users\{USER}\AppData\Local\Programs\Zalvento",
                 rf"C:\users\{USER}\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Zalvento.lnk",
                 rf"HKCU\{UNINSTALL_KEY}")
FOR_ALL = Place(r"C:\Program Files\Zalvento",
                r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Zalvento.lnk",
                rf"HKLM\{UNINSTALL_KEY}")
SCORES = rf"C:\users\{USER}\Temp\zurmspiele.ini"
# Windows' folder for the programs of one user (FOLDERID_UserProgramFiles),
# made by the first install into it and kept, as on Windows.
USER_PROGRAMS = os.path.join("users", USER, "AppData", "Local", "Programs") + "/"


def changelog_version():
    with open(os.path.join(ROOT, "debian", "changelog"), encoding="utf-8") as changelog:
        match = re.match(r"zalvento \(([0-9.]+)\)", changelog.readline())
    check(match, "debian/changelog's first line names no version")
    return match.group(1)


def four_numbers(version):
    parts = version.split(".")
    return ".".join(parts + ["0"] * (4 - len(parts)))


def metadata_values():
    """What the list of apps shows besides name and version, as the AppStream
    metadata gives it."""
    root = ET.parse(os.path.join(ROOT, "resources", "io.github.zalvento.zalvento.metainfo.xml")).getroot()
    return {"Publisher": root.findtext("developer_name").strip(),
            "URLInfoAbout": root.findtext("url[@type='homepage']").strip(),
            "HelpLink": root.findtext("url[@type='bugtracker']").strip()}


def files_below(folder):
    """The files below a folder, by their paths relative to it."""
    return {os.path.relpath(os.path.join(path, name), folder)
            for path, _, names in os.walk(folder) for name in names}


class Wine:
    """One Wine prefix, and what runs in it."""

    def __init__(self, prefix, tools, log):
        self.prefix = prefix
        self.tools = tools
        self.log = log

    def env(self):
        # Nothing of the build's own Wine runs (WINEPATH to Qt's DLLs) reaches
        # the installed game: it must find everything in its folder.
        env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        env.pop("WINEPATH", None)
        return env

    def unix(self, windows_path):
        check(re.match(r"(?i)c:\\", windows_path), f"{windows_path} is not on drive C:")
        return os.path.join(self.prefix, "drive_c", *windows_path[3:].split("\\"))

    @staticmethod
    def windows(unix_path):
        return "Z:" + os.path.abspath(unix_path).replace("/", "\\")

    def wine(self, *argv, timeout=60):
        """Runs a Windows program under Wine; what it printed, and how it ended.
        Its error output goes to the log: the wineserver that the first program
        starts keeps that open until it ends, seconds after the program."""
        with open(self.log, "a") as log:
            log.write(f"$ wine {' '.join(argv)}\n")
            log.flush()
            result = subprocess.run(["wine", *argv], env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=log, text=True, timeout=timeout)
        return result.stdout, result.returncode

    def start(self, as_whom, program, *arguments):
        """Runs a program as "administrator" or "standard" user and waits for
        it; its exit code."""
        out, _ = self.wine(os.path.join(self.tools, "startas.exe"), as_whom, program, *arguments, timeout=180)
        match = re.search(r"^exit code (\d+)$", out, re.M)
        check(match, f"startas ran no {program} (see {self.log}): {out!r}")
        return int(match.group(1))

    def settle(self, timeout=60):
        """Waits until every process of the prefix has ended (an uninstaller's
        copy and the script that removes it among them), so that the prefix's
        files and registry are written."""
        subprocess.run(["wineserver", "-w"], env=self.env(), timeout=timeout)

    def registry(self, key):
        """The values of a registry key, or None where there is no such key."""
        out, code = self.wine("reg", "query", key)
        if code != 0:
            return None
        values = {}
        for line in out.splitlines():
            match = re.match(r"^    (.+?)    (REG_\w+)    ?(.*)$", line)
            if match:
                name, kind, value = match.groups()
                values[name] = int(value, 16) if kind == "REG_DWORD" else value
        return values

    def registry_lines_naming(self, word):
        """The lines of the prefix's registry files that name the word, once
        every process has ended and Wine has written the files."""
        self.settle()
        lines = []
        for name in ("system.reg", "user.reg", "userdef.reg"):
            with open(os.path.join(self.prefix, name), encoding="utf-8", errors="replace") as hive:
                lines += [f"{name}: {line.strip()}" for line in hive if word.lower() in line.lower()]
        return lines

    def snapshot(self):
        """The files and folders (with a trailing /) of drive C:."""
        base = os.path.join(self.prefix, "drive_c")
        entries = set()
        for path, folders, names in os.walk(base):
            relative = os.path.relpath(path, base)
            entries |= {os.path.normpath(os.path.join(relative, name)) + "/" for name in folders}
            entries |= {os.path.normpath(os.path.join(relative, name)) for name in names}
        return entries

    def versions(self, windows_path):
        out, code = self.wine(os.path.join(self.tools, "versionprobe.exe"), windows_path)
        check(code == 0, f"no version information in {windows_path} (see {self.log})")
        return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


class Run:
    """One case: its prefix, its display and what it checks."""

    def __init__(self, setup, folder, tools, workdir, shots):
        self.setup = setup
        self.folder = folder
        self.workdir = workdir
        self.shots = shots
        self.version = changelog_version()
        self.wine = Wine(os.path.join(workdir, "prefix"), tools, os.path.join(workdir, "wine.log"))
        self.desktop = None
        self.started = time.monotonic()

    def step(self, text):
        print(f"PASS {text} ({time.monotonic() - self.started:.1f} s)", flush=True)

    # what an install leaves

    def check_installed(self, place, version=None, files=None):
        """The install at `place` is whole: the files of the folder it was made
        from, the uninstaller and nothing else; the Start menu entry; the entry
        in the list of apps."""
        version = version or self.version
        source = files or self.folder
        folder = self.wine.unix(place.folder)
        expected = files_below(source) | {"uninstall.exe"}
        found = files_below(folder) if os.path.isdir(folder) else set()
        check(found == expected, f"{place.folder} lacks {sorted(expected - found)} and has besides "
                                 f"{sorted(found - expected)}")
        changed = [name for name in files_below(source)
                   if not filecmp.cmp(os.path.join(source, name), os.path.join(folder, name), shallow=False)]
        check(not changed, f"{place.folder} holds other bytes in {changed}")

        shortcut = self.wine.unix(place.shortcut)
        check(os.path.isfile(shortcut), f"no Start menu entry {place.shortcut}")
        with open(shortcut, "rb") as link:
            content = link.read().lower()
        target = (place.folder + "\\uzalvento.exe").lower()
        check(target.encode("utf-16-le") in content or target.encode("cp1252") in content,
              f"the Start menu entry does not name {target}")

        values = self.wine.registry(place.key)
        check(values is not None, f"no entry {place.key} in the list of apps")
        uninstaller = place.folder + "\\uninstall.exe"
        expected_values = {"DisplayName": "Zalvento", "DisplayVersion": version,
                           "DisplayIcon": place.folder + "\\uzalvento.exe,0", "InstallLocation": place.folder,
                           "UninstallString": f'"{uninstaller}"', "QuietUninstallString": f'"{uninstaller}" /S',
                           "NoModify": 1, "NoRepair": 1, **metadata_values()}
        wrong = {name: values.get(name) for name, value in expected_values.items() if values.get(name) != value}
        check(not wrong, f"{place.key} holds {wrong}, not {expected_values}")
        size = sum(os.path.getsize(os.path.join(folder, name)) for name in found) // 1024
        check(values.get("EstimatedSize") in (size, size + 1),
              f"{place.key} gives the size {values.get('EstimatedSize')!r} KiB, not the folder's {size} KiB")

        for other in (FOR_USER, FOR_ALL):
            if other.key != place.key:
                check(self.wine.registry(other.key) is None, f"an entry {other.key} besides {place.key}")
                check(not os.path.exists(self.wine.unix(other.shortcut)), f"a Start menu entry {other.shortcut}")
            if other.folder != place.folder:
                check(not os.path.exists(self.wine.unix(other.folder)), f"a folder {other.folder}")

    def check_versions(self, setup, place):
        """The setup and the installed game carry debian/changelog's version."""
        for what, path in (("the setup", Wine.windows(setup)), ("the installed game", place.folder + "\\uzalvento.exe")):
            found = self.wine.versions(path)
            expected = {"fixed FileVersion": four_numbers(self.version),
                        "fixed ProductVersion": four_numbers(self.version),
                        "FileVersion": self.version, "ProductVersion": self.version, "ProductName": "Zalvento"}
            wrong = {name: found.get(name) for name, value in expected.items() if found.get(name) != value}
            check(not wrong, f"{what} carries {wrong}, not debian/changelog's version {self.version}")

    def write_scores(self):
        """A score file in the user's temporary directory, where the game keeps
        it, as a game would have left it."""
        path = self.wine.unix(SCORES)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        content = (b"[Zalvento 7/7 Addition]\r\n1= 0001\t17.12.2026\tJ\xfcrgen\r\n"
                   + b"".join(b"%d= 0000\t\r\n" % rank for rank in range(2, 21)))
        with open(path, "wb") as scores:
            scores.write(content)
        return content

    def uninstall(self, place, as_whom):
        """Runs the uninstall command that the entry in the list of apps names,
        as software distribution does, and waits until everything of it ended:
        the uninstaller hands the work to a copy of itself and returns."""
        values = self.wine.registry(place.key)
        check(values is not None, f"no entry {place.key} to uninstall with")
        match = re.fullmatch(r'"([^"]+)"\s+(.*)', values.get("QuietUninstallString", ""))
        check(match, f"the quiet uninstall command {values.get('QuietUninstallString')!r}")
        code = self.wine.start(as_whom, match.group(1), *match.group(2).split())
        self.wine.settle()
        return code

    def check_removed(self, before, scores):
        """Nothing of an install is left: drive C: as before (besides the scores
        and Windows' folder for the user's programs), no registry key, the
        scores as they were."""
        for place in (FOR_USER, FOR_ALL):
            check(self.wine.registry(place.key) is None, f"the entry {place.key} is still there")
        naming = self.wine.registry_lines_naming("zalvento")
        check(not naming, f"the registry still names Zalvento: {naming}")
        after = self.wine.snapshot()
        scores_files = {entry for entry in after if os.path.basename(entry).startswith("zurmspiele.ini")}
        left = sorted(after - before - scores_files - {USER_PROGRAMS})
        check(not left, f"left behind: {left}")
        gone = sorted(before - after)
        check(not gone, f"removed besides: {gone}")
        path = self.wine.unix(SCORES)
        check(os.path.isfile(path), f"the score file {SCORES} is gone")
        with open(path, "rb") as file:
            check(file.read() == scores, f"the score file {SCORES} changed")

    # the game from its Start menu entry

    def start_game(self, place):
        """Starts the game through its Start menu entry, as Explorer does, and
        waits for its main window and the form's texts; the window's id."""
        d = self.desktop
        log = open(os.path.join(self.workdir, "game.log"), "ab")
        d._spawn(["wine", "start", place.shortcut], env=self.wine.env(), stdout=log, stderr=log)
        main_id = wait_until(lambda: (d.windows_titled("Zalvento") or [None])[0], "the main window", timeout=60)
        origin = d.place(main_id, MAIN)
        wait_until(lambda: "Aufgaben" in d.read(on_screen(origin, MAIN["L2"])), "the main window's texts", timeout=30)
        d.shot("from-start-menu")
        # The window belongs to the installed program: Wine names the Windows
        # program in the process's command line.
        pid = subprocess.run(["xdotool", "getwindowpid", main_id], capture_output=True, text=True).stdout.strip()
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            program = cmdline.read().split(b"\0")[0].decode("utf-8", "replace")
        check(program.lower() == (place.folder + "\\uzalvento.exe").lower(),
              f"the main window belongs to {program!r}, not to the installed game")
        return main_id

    def close_game(self, main_id):
        d = self.desktop
        subprocess.run(["xdotool", "windowactivate", "--sync", main_id], capture_output=True)
        d.key("alt+F4")
        wait_until(lambda: main_id not in d.windows_titled("Zalvento"), "the main window to close", timeout=20)
        self.wine.settle(timeout=30)

    # the cases

    def current_user(self):
        scores = self.write_scores()
        before = self.wine.snapshot()
        code = self.wine.start("standard", Wine.windows(self.setup), "/S", "/ALLUSERS")
        check(code == NEEDS_ADMINISTRATOR, f"a standard user's /S /ALLUSERS ended with {code}")
        self.check_removed(before, scores)
        self.step("a standard user's /S /ALLUSERS is refused with 740 and changes nothing")

        code = self.wine.start("standard", Wine.windows(self.setup), "/S")
        check(code == 0, f"a standard user's /S ended with {code}")
        self.check_installed(FOR_USER)
        self.check_versions(self.setup, FOR_USER)
        self.step("a standard user's /S installs for this user, with the version of debian/changelog")

        game = self.start_game(FOR_USER)
        self.step("the user's Start menu entry starts the installed game")
        code = self.wine.start("standard", Wine.windows(self.setup), "/S")
        check(code == GAME_RUNS, f"the setup over the running game ended with {code}")
        self.check_installed(FOR_USER)
        uninstaller = FOR_USER.folder + "\\uninstall.exe"
        code = self.wine.start("standard", uninstaller, "/S", "_?=" + FOR_USER.folder)
        check(code == GAME_RUNS, f"the uninstaller beside the running game ended with {code}")
        self.check_installed(FOR_USER)
        self.step("while the game runs, the setup and the uninstaller end with 32 and change nothing")
        self.close_game(game)

        self.uninstall(FOR_USER, "standard")
        self.check_removed(before, scores)
        self.step("the silent uninstall leaves nothing but the scores")

    def all_users(self):
        scores = self.write_scores()
        before = self.wine.snapshot()
        code = self.wine.start("administrator", Wine.windows(self.setup), "/S", "/ALLUSERS")
        check(code == 0, f"an administrator's /S /ALLUSERS ended with {code}")
        self.check_installed(FOR_ALL)
        self.check_versions(self.setup, FOR_ALL)
        self.step("an administrator's /S /ALLUSERS installs for all users, with the version of debian/changelog")

        self.close_game(self.start_game(FOR_ALL))
        self.step("the common Start menu entry starts the installed game")

        uninstaller = FOR_ALL.folder + "\\uninstall.exe"
        code = self.wine.start("standard", uninstaller, "/S", "_?=" + FOR_ALL.folder)
        check(code == NEEDS_ADMINISTRATOR, f"a standard user's uninstall ended with {code}")
        self.uninstall(FOR_ALL, "standard")
        self.check_installed(FOR_ALL)
        self.step("a standard user's uninstall is refused with 740 and changes nothing")

        self.uninstall(FOR_ALL, "administrator")
        self.check_removed(before, scores)
        self.step("the silent uninstall leaves nothing but the scores")

    def switches(self):
        scores = self.write_scores()
        before = self.wine.snapshot()
        cases = [
            ("an administrator's /S installs for all users", "administrator", ["/S"], FOR_ALL, 0),
            ("/CURRENTUSER keeps an administrator's install to the own account", "administrator",
             ["/S", "/CURRENTUSER"], FOR_USER, 0),
            ("/D= chooses the folder", "standard", ["/S", r"/D=C:\Zalvento"], FOR_USER.at(r"C:\Zalvento"), 0),
            ("/ALLUSERS with /CURRENTUSER is refused with 87", "administrator", ["/S", "/ALLUSERS", "/CURRENTUSER"],
             None, BOTH_MODES),
        ]
        for what, as_whom, arguments, place, expected in cases:
            code = self.wine.start(as_whom, Wine.windows(self.setup), *arguments)
            check(code == expected, f"{what}: the setup ended with {code}, not {expected}")
            if place is not None:
                self.check_installed(place)
                self.uninstall(place, as_whom)
            self.check_removed(before, scores)
            self.step(what)

        # Software distribution uninstalls as SYSTEM, whose temporary directory
        # every user may put files into: a script there in the place of the
        # one that removes the uninstaller's copy is neither changed nor run.
        # The copy then stays, as NSIS leaves it, until the next restart.
        temp = os.path.join("users", USER, "Temp")
        planted = os.path.join(self.wine.prefix, "drive_c", temp, "~nsu1.tmp.cmd")
        ran = os.path.join(self.wine.prefix, "drive_c", temp, "ran.txt")
        script = f'@echo off\r\necho ran > "C:\\users\\{USER}\\Temp\\ran.txt"\r\n'.encode()
        with open(planted, "wb") as file:
            file.write(script)
        code = self.wine.start("administrator", Wine.windows(self.setup), "/S")
        check(code == 0, f"an administrator's /S ended with {code}")
        self.uninstall(FOR_ALL, "administrator")
        check(os.path.isfile(planted), "the script put in the uninstaller's place was taken over and removed")
        with open(planted, "rb") as file:
            check(file.read() == script, "the script put in the uninstaller's place was changed")
        check(not os.path.exists(ran), "the script put in the uninstaller's place ran")
        copy = os.path.join(temp, "~nsu1.tmp")
        left = self.wine.snapshot() - before - {USER_PROGRAMS}
        expected = {os.path.join(temp, "~nsu1.tmp.cmd"), copy + "/", os.path.join(copy, "Un.exe")}
        check(left == expected, f"left behind {sorted(left)}, not {sorted(expected)}")
        shutil.rmtree(os.path.join(self.wine.prefix, "drive_c", copy))
        os.remove(planted)
        self.check_removed(before, scores)
        self.step("a script that someone put in the uninstaller's place is neither changed nor run")

    def older_version(self):
        older = self.make_older_setup("0.9")
        scores = self.write_scores()
        before = self.wine.snapshot()
        place = FOR_USER.at(r"C:\Zalvento")
        code = self.wine.start("standard", Wine.windows(older), "/S", "/D=" + place.folder)
        check(code == 0, f"the older setup ended with {code}")
        self.check_installed(place, version="0.9", files=os.path.join(self.workdir, "older", "folder"))
        self.step("the older version installs into a folder of its own")

        code = self.wine.start("standard", Wine.windows(self.setup), "/S")
        check(code == 0, f"the setup over the older version ended with {code}")
        self.check_installed(place)
        self.check_versions(self.setup, place)
        self.step("the setup goes where the older version was and leaves none of its files")

        self.uninstall(place, "standard")
        self.check_removed(before, scores)
        self.step("the silent uninstall leaves nothing but the scores")

    def make_older_setup(self, version):
        """A setup of an older version from a folder of the game, the licence,
        and files that the new version no longer has: a DLL beside the game and
        one in a folder of its own."""
        folder = os.path.join(self.workdir, "older", "folder")
        os.makedirs(os.path.join(folder, "imageformats"))
        for name in ("uzalvento.exe", "LICENSE.txt"):
            shutil.copy(os.path.join(self.folder, name), folder)
        for name in ("Qt6Network.dll", os.path.join("imageformats", "qico.dll")):
            with open(os.path.join(folder, name), "wb") as dll:
                dll.write(b"MZ only in the older version\n")
        setup = os.path.join(self.workdir, "older", f"Zalvento-{version}-setup-x64.exe")
        subprocess.run(["cmake", "-DMAKENSIS=makensis",
                        f"-DSCRIPT={ROOT}/packaging/windows/zalvento.nsi", f"-DFOLDER={folder}",
                        f"-DSETUP={setup}", f"-DVERSION={version}", f"-DICON={ROOT}/resources/MAINICON.ico",
                        f"-DMETAINFO={ROOT}/resources/io.github.zalvento.zalvento.metainfo.xml",
                        "-P", f"{ROOT}/packaging/windows/setup.cmake"], check=True, capture_output=True)
        return setup


CASES = {"current-user": Run.current_user, "all-users": Run.all_users, "switches": Run.switches,
         "older-version": Run.older_version}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("setup")
    parser.add_argument("folder")
    parser.add_argument("tools")
    parser.add_argument("workdir")
    parser.add_argument("--shots")
    args = parser.parse_args()
    workdir = os.path.abspath(args.workdir)
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    run = Run(os.path.abspath(args.setup), os.path.abspath(args.folder), os.path.abspath(args.tools), workdir,
              args.shots)

    env_keep = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    os.environ.clear()
    os.environ.update(env_keep, XDG_CONFIG_HOME=os.path.join(workdir, "config"))
    run.desktop = WineDesktop(None, os.path.join(workdir, "desktop"), run.wine.prefix, args.shots)
    try:
        subprocess.run(["bash", os.path.join(ROOT, "tests", "wine", "makeprefix.sh"), run.wine.prefix], check=True)
        run.desktop.start()
        CASES[args.case](run)
        print(f"PASS {args.case} ({time.monotonic() - run.started:.1f} s)")
        print("1 passed, 0 failed")
        return 0
    except Exception as error:  # a failure of any kind fails the case
        try:
            run.desktop.shot("failure")
        except Exception:
            pass
        traceback.print_exc()
        print(f"FAIL {args.case}: {error}")
        print("0 passed, 1 failed")
        return 1
    finally:
        run.desktop.stop()


if __name__ == "__main__":
    sys.exit(main())
