#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A class table on a real file server: one share of Samba and sshd on the
loopback, mounted twice through smbnetfs and twice through sshfs, each mount
standing for one computer of the class.

    run_class_share.py CLASS_SAVER [--seconds N]

Needs root (servers on their ports, FUSE mounts); exits with 77, "skipped",
elsewhere. The last line is the summary "N passed, N failed"."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from servers import FileServers, wait_until  # noqa: E402

TABLE = "Zalvento 1/20 Addition"
# Another program's section and another table, which every save must keep.
SEED = (b"; kept as it is\r\n[Andere Anwendung]\r\nFenster=12,40\r\n"
        b"[Zalvento 5/50 Division]\r\n1= 0099\t19.06.2005\tAlt\r\n")
RESULT = re.compile(r"saved=(\d+) failed=(\d+) lost=(\d+) worst_ms=([\d.]+) p99_ms=([\d.]+)")


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def ranks_of(data, table):
    """The values of keys 1 to 20 of `table`'s section, as bytes."""
    values, inside = {}, False
    for line in re.split(rb"[\r\n]+", data):
        if line.startswith(b"["):
            inside = line.strip() == b"[" + table.encode() + b"]"
        elif inside and b"=" in line:
            key, value = line.split(b"=", 1)
            values[key.strip()] = value
    return values


def check_file_whole(path):
    data = open(path, "rb").read()
    check(data.startswith(SEED[:60]), "another program's section was lost or moved")
    check(b"[Zalvento 5/50 Division]\r\n1= 0099\t19.06.2005\tAlt\r\n" in data, "another table was lost")
    ranks = ranks_of(data, TABLE)
    check(sorted(ranks) == sorted(str(r).encode() for r in range(1, 21)), f"the table's keys are torn: {sorted(ranks)}")


class Savers:
    """Copies of the class saver, each one pupil's game saving again and again."""

    def __init__(self, saver):
        self.saver = saver
        self.running = []

    def start(self, directory, seconds, name, origin):
        process = subprocess.Popen([self.saver, directory, str(seconds), name, str(origin)],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.running.append((name, process))
        return process

    def results(self):
        totals = {"saved": 0, "failed": 0, "lost": 0, "worst": 0.0, "p99": 0.0}
        for name, process in self.running:
            out, err = process.communicate(timeout=120)
            match = RESULT.search(out)
            check(match, f"{name} printed no result: {out!r} {err[-2000:]!r}")
            saved, failed, lost, worst, p99 = match.groups()
            totals["saved"] += int(saved)
            totals["failed"] += int(failed)
            totals["lost"] += int(lost)
            totals["worst"] = max(totals["worst"], float(worst))
            totals["p99"] = max(totals["p99"], float(p99))
            if int(lost):
                print(f"{name}: {err.strip()}")
        self.running = []
        return totals


def seed(share):
    """A fresh share holding a score file with another program's section and
    another table."""
    for name in os.listdir(share):
        if os.path.isdir(os.path.join(share, name)):
            shutil.rmtree(os.path.join(share, name))
        else:
            os.unlink(os.path.join(share, name))
    path = os.path.join(share, "zurmspiele.ini")
    with open(path, "wb") as out:
        out.write(SEED)
    return path


def traced(argv, *options):
    """`argv` under strace with `options`. A sanitizer's leak checker traces
    the process itself at its end, which it cannot while strace does: it is
    left out of traced runs."""
    return ["strace", "-f", "-qq", "-o", "/dev/null", *options] + argv


def untraced_leak_check():
    options = os.environ.get("ASAN_OPTIONS", "")
    return dict(os.environ, ASAN_OPTIONS=(options + ":" if options else "") + "detect_leaks=0")


def origin_now():
    return int(time.time() * 1000)


# --- the cases ------------------------------------------------------------

def many_copies_on_four_computers_lose_nothing(rig, saver, seconds):
    """4 copies on each of 4 mounts save to one table: no entry lost, no torn
    file, no other section lost."""
    path = seed(rig.share)
    savers = Savers(saver)
    origin = origin_now()
    for computer, directory in enumerate(rig.computers):
        for copy in range(4):
            savers.start(directory, seconds, f"pc{computer + 1}-{copy + 1}", origin)
    totals = savers.results()
    print(f"16 copies on 4 computers for {seconds} s: {totals['saved']} saves, {totals['failed']} tried again, "
          f"{totals['lost']} lost; worst save {totals['worst']:.0f} ms, 99th percentile {totals['p99']:.0f} ms")
    check(totals["lost"] == 0, f"{totals['lost']} entries lost")
    check(totals["saved"] >= 16, "hardly anything was saved")
    check_file_whole(path)


def stopped_holder_is_broken_within_its_bound_and_nothing_is_lost(rig, saver, seconds):
    """A copy stopped while it holds the lock (Ctrl-Z, a hung computer): the
    others' saves go on after the lock's bound, and then it is killed."""
    path = seed(rig.share)
    # strace stops the copy on its first flush of the new file, inside the lock.
    holder = subprocess.Popen(traced([saver, rig.computers[0], "30", "stopped", str(origin_now())],
                                     "-e", "inject=fsync:signal=SIGSTOP:when=1"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=untraced_leak_check())
    holder_file = os.path.join(rig.share, "zurmspiele.ini.holder")
    wait_until(lambda: os.path.exists(holder_file), "the stopped copy's lock", timeout=20)
    started = time.monotonic()
    savers = Savers(saver)
    origin = origin_now()
    for computer, directory in enumerate(rig.computers[1:]):
        savers.start(directory, 14, f"pc{computer + 2}", origin)
    totals = savers.results()
    subprocess.run(["pkill", "-KILL", "-P", str(holder.pid)])
    holder.send_signal(signal.SIGKILL)
    holder.wait()
    print(f"with a stopped holder: {totals['saved']} saves in {time.monotonic() - started:.0f} s, "
          f"worst save {totals['worst']:.0f} ms, {totals['lost']} lost")
    check(totals["lost"] == 0, f"{totals['lost']} entries lost")
    check(totals["saved"] >= 3, "the stopped holder kept the others out")
    check(totals["worst"] < 12500, f"a save waited {totals['worst']:.0f} ms, longer than the lock's bound")
    check_file_whole(path)


def refused_rename_fails_the_save_and_keeps_the_file(rig, saver, seconds):
    """A server that refuses the rename over the file: the save fails with the
    write error, the file stays whole, and the next try succeeds."""
    path = seed(rig.share)
    before = open(path, "rb").read()
    run = subprocess.run(traced([saver, rig.computers[1], "1", "refused", str(origin_now())],
                                "-e", "inject=renameat,rename:error=EACCES"),
                         capture_output=True, text=True, timeout=60, env=untraced_leak_check())
    match = RESULT.search(run.stdout)
    check(match and match.group(1) == "0" and int(match.group(2)) > 0,
          f"a refused rename was not a failed save: {run.stdout!r}")
    check(open(path, "rb").read() == before, "the file changed although every rename was refused")
    check(not [n for n in os.listdir(rig.share) if ".tmp-" in n], "a new file was left behind")
    totals = Savers(saver)
    totals.start(rig.computers[1], 1, "again", origin_now())
    check(totals.results()["saved"] > 0, "the next save did not succeed")
    check_file_whole(path)


def stale_handle_is_tried_again(rig, saver, seconds):
    """NFS answers ESTALE when a handle went old on the server: the lock's
    creation is tried again, and the save succeeds."""
    path = seed(rig.share)
    run = subprocess.run(traced([saver, rig.computers[2], "1", "stale", str(origin_now())],
                                "-P", os.path.join(rig.computers[2], "zurmspiele.ini.holder"),
                                "-e", "inject=openat:error=ESTALE:when=1..3"),
                         capture_output=True, text=True, timeout=60, env=untraced_leak_check())
    match = RESULT.search(run.stdout)
    check(match and int(match.group(1)) > 0 and match.group(3) == "0", f"no save after ESTALE: {run.stdout!r}")
    check_file_whole(path)


# Pupils as the kernel sees them: user and group numbers need no accounts.
CLASS_GROUP, ANNA, BEN, OUTSIDER = 47110, 47111, 47112, 47113


def as_user(user, group, argv):
    return ["setpriv", f"--reuid={user}", f"--regid={group}", f"--groups={group}", "--"] + argv


def pupils_of_one_class_share_the_table_over_a_mount(rig, saver, seconds):
    """Two pupils (two users of the class's group) on two computers save to
    the class directory; both keep each other's entries, and a user outside
    the group is refused and changes nothing."""
    seed(rig.share)
    # The admin's recipe on the server: install -d -m 2770 -g klasse5a DIR.
    # A new directory: the clients have not seen it before it was set up.
    name = f"klasse5a-{origin_now()}"
    directory = os.path.join(rig.share, name)
    os.mkdir(directory)
    os.chown(directory, 0, CLASS_GROUP)
    os.chmod(directory, 0o2770)
    path = seed(directory)
    os.chown(path, ANNA, CLASS_GROUP)
    os.chmod(path, 0o660)
    origin = origin_now()
    pupils = [subprocess.Popen(as_user(user, CLASS_GROUP, [saver, os.path.join(computer, name), "5", who,
                                                           str(origin)]),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
              for user, computer, who in ((ANNA, rig.computers[0], "Anna"), (BEN, rig.computers[2], "Ben"))]
    for process in pupils:
        out, err = process.communicate(timeout=60)
        match = RESULT.search(out)
        check(match and int(match.group(1)) > 0 and match.group(3) == "0",
              f"a pupil could not keep his entries: {out!r} {err[-1000:]!r}")
    # Each saw its entries kept while the other saved. The last twenty saves
    # may all be one pupil's, so each saves once more, in turn: Ben's save
    # into the file Anna's game wrote keeps her entry, and the other way round.
    for user, computer, who in ((ANNA, rig.computers[0], "Anna"), (BEN, rig.computers[2], "Ben")):
        done = subprocess.run(as_user(user, CLASS_GROUP, [saver, os.path.join(computer, name), "0", who + "-last",
                                                          str(origin)]),
                              capture_output=True, text=True, timeout=60)
        match = RESULT.search(done.stdout)
        check(match and match.group(1) == "1" and match.group(3) == "0",
              f"{who}'s last save failed: {done.stdout!r} {done.stderr[-1000:]!r}")
    data = open(path, "rb").read()
    ranks = ranks_of(data, TABLE)
    check(b"\tBen-last-0" in ranks.get(b"1", b"") and b"\tAnna-last-0" in ranks.get(b"2", b""),
          f"the table does not hold both pupils' last entries: {ranks.get(b'1')!r}, {ranks.get(b'2')!r}")
    check_file_whole(path)
    before = open(path, "rb").read()
    outsider = subprocess.run(as_user(OUTSIDER, OUTSIDER, [saver, os.path.join(rig.computers[0], name), "1", "Eve",
                                                           str(origin_now())]),
                              capture_output=True, text=True, timeout=60)
    match = RESULT.search(outsider.stdout)
    check(match and match.group(1) == "0", f"an outsider saved: {outsider.stdout!r}")
    check(open(path, "rb").read() == before, "an outsider changed the class table")


CASES = [
    pupils_of_one_class_share_the_table_over_a_mount,
    many_copies_on_four_computers_lose_nothing,
    stopped_holder_is_broken_within_its_bound_and_nothing_is_lost,
    refused_rename_fails_the_save_and_keeps_the_file,
    stale_handle_is_tried_again,
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("saver")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("-k", dest="pattern", default="")
    args = parser.parse_args()
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        print("skipped: file servers and FUSE mounts need root")
        return 77
    saver = os.path.abspath(args.saver)
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="zalvento-share-") as workdir:
        os.chmod(workdir, 0o755)
        rig = FileServers(workdir)
        try:
            rig.start()
            rig.computers = [rig.mount_sshfs("pc1"), rig.mount_smbnetfs("pc2"),
                             rig.mount_sshfs("pc3"), rig.mount_smbnetfs("pc4")]
            for case in CASES:
                if args.pattern not in case.__name__:
                    continue
                began = time.monotonic()
                try:
                    case(rig, saver, args.seconds)
                    passed += 1
                    print(f"PASS {case.__name__} ({time.monotonic() - began:.1f} s)", flush=True)
                except Exception:
                    failed += 1
                    print(f"FAIL {case.__name__}", flush=True)
                    traceback.print_exc()
                    sys.stdout.flush()
        finally:
            rig.stop()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
