#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The end-to-end suite: the real game on its own X display under openbox.

    run_e2e.py PROGRAM [-k PART_OF_A_NAME] [-x PART_OF_A_NAME] [--shots DIR] [-v]

Every case runs in a process of its own under a fresh session bus, with its
own Xvfb display, window manager, accessibility bus and temporary directory;
the whole process group is ended afterwards, also on failure or time-out.
A case that cannot run here (cases.only_as_root) is skipped and counted
as skipped, never as passed. The last line is the summary "N passed,
N failed", with ", N skipped" when any were."""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))


def run_isolated(name, program, shots, timeout):
    """Runs one case in its own session and process group; returns (passed, output)."""
    with tempfile.TemporaryDirectory(prefix="zalvento-e2e-") as workdir:
        runtime = os.path.join(workdir, "runtime")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY",
                            "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER")}
        # The accessibility bus puts its socket under the runtime directory and
        # openbox reads its settings from the configuration directory: both
        # private to this run, so that runs never meet.
        env.update(XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(workdir, "config"),
                   XDG_CACHE_HOME=os.path.join(workdir, "cache"))
        argv = ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                "--case", name, "--workdir", workdir, program]
        if shots:
            argv += ["--shots", shots]
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        try:
            output, _ = process.communicate(timeout=timeout)
            passed = process.returncode == 0
        except subprocess.TimeoutExpired:
            end_group(process.pid)
            output, _ = process.communicate()
            output += f"\ncase timed out after {timeout} s\n".encode()
            passed = False
        finally:
            end_group(process.pid)
        return passed, output.decode(errors="replace")


def end_group(group):
    """Ends every process left in the case's own process group."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(group, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            try:
                os.killpg(group, 0)
            except ProcessLookupError:
                return
            time.sleep(0.05)


def run_case(name, program, workdir, shots):
    sys.path.insert(0, HERE)
    import cases
    from desktop import Desktop

    # A case may ask for a desktop of its own kind (cases.on_desktop).
    desktop = Desktop(program, workdir, **getattr(getattr(cases, name), "desktop", {}))
    try:
        desktop.start()
        getattr(cases, name)(desktop)
        return 0
    except Exception:
        traceback.print_exc()
        if shots:
            desktop.screenshot(os.path.join(shots, f"{name}-failed.png"))
        for log in ("game.log", "openbox.log", "orca.log"):
            path = os.path.join(workdir, log)
            if os.path.exists(path) and os.path.getsize(path):
                print(f"--- {log}\n" + open(path, errors="replace").read())
        return 1
    finally:
        desktop.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("-k", dest="pattern", default="", help="run only cases whose name holds this")
    parser.add_argument("-x", dest="exclude", help="leave out cases whose name holds this")
    parser.add_argument("--case")
    parser.add_argument("--workdir")
    parser.add_argument("--shots", help="a directory for screenshots")
    parser.add_argument("-v", dest="verbose", action="store_true", help="show every case's output")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    shots = os.path.abspath(args.shots) if args.shots else None

    if args.case:
        return run_case(args.case, program, args.workdir, shots)

    sys.path.insert(0, HERE)
    import cases

    passed = failed = skipped = 0
    started = time.monotonic()
    for name, timeout in cases.CASES:
        if args.pattern not in name or (args.exclude and args.exclude in name):
            continue
        reason = getattr(getattr(cases, name), "skip", None)
        if reason:
            skipped += 1
            print(f"SKIP {name}: {reason}", flush=True)
            continue
        began = time.monotonic()
        ok, output = run_isolated(name, program, shots, timeout)
        seconds = time.monotonic() - began
        if ok:
            passed += 1
            print(f"PASS {name} ({seconds:.1f} s)", flush=True)
            if args.verbose:
                print(output.rstrip(), flush=True)
        else:
            failed += 1
            print(f"FAIL {name} ({seconds:.1f} s)\n{output.rstrip()}", flush=True)
    print(f"suite took {time.monotonic() - started:.0f} s")
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed or not (passed or skipped) else 0


if __name__ == "__main__":
    sys.exit(main())
