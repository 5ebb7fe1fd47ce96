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
# A saved entry's line: " 0123<TAB>19.06.2005<TAB>name-round", whole.
ENTRY = re.compile(rb"^ ?-?\d+\t19\.06\.2005\t[\w-]+-\d+$")


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def sections_of(data):
    """Every section of the file: its name and the values of its keys, as bytes."""
    sections, current = {}, None
    for line in re.split(rb"[\r\n]+", data):
        if line.startswith(b"["):
            current = sections.setdefault(line.strip()[1:-1].decode(errors="replace"), {})
        elif current is not None and b"=" in line:
            key, value = line.split(b"=", 1)
            current.setdefault(key.strip(), value)
    return sections


def ranks_of(data, table):
    """The values of keys 1 to 20 of `table`'s section, as bytes."""
    return sections_of(data).get(table, {})


def check_file_whole(path):
    """Another program's section and another table are kept, and every table
    the savers wrote has its twenty keys, each an empty rank or a whole line."""
    data = open(path, "rb").read()
    check(data.startswith(SEED[:60]), "another program's section was lost or moved")
    check(b"[Zalvento 5/50 Division]\r\n1= 0099\t19.06.2005\tAlt\r\n" in data, "another table was lost")
    for table, ranks in sections_of(data).items():
        if not table.startswith("Zalvento 1/20 Addition"):
            continue
        check(sorted(ranks) == sorted(str(r).encode() for r in range(1, 21)),
              f"the keys of {table} are torn: {sorted(ranks)}")
        torn = [v for v in ranks.values() if v.strip() not in (b"", b"0000") and not ENTRY.match(v)]
        check(not torn, f"{table} holds torn lines: {torn[:3]}")


def check_every_entry(path, entries):
    """Every entry that a saver was told is saved stands in the final file,
    unless twenty entries with higher scores were saved into its table
    after it (the scores are milliseconds since one moment)."""
    data = open(path, "rb").read()
    sections = sections_of(data)
    by_table = {}
    for table, line in entries:
        by_table.setdefault(table, []).append(line)
    missing = []
    for table, lines in by_table.items():
        stored = set(v.lstrip(b" ") for v in sections.get(table, {}).values())
        scores = sorted((int(line.split(b"\t")[0]) for line in lines), reverse=True)
        for line in lines:
            score = int(line.split(b"\t")[0])
            higher = sum(1 for s in scores if s > score)
            if higher < 20 and line.lstrip(b" ") not in stored:
                missing.append((table, line))
    check(not missing, f"{len(missing)} of {len(entries)} entries reported saved are not in the file: {missing[:4]}")


class Savers:
    """Copies of the class saver, each one pupil's game saving again and again."""

    def __init__(self, saver):
        self.saver = saver
        self.running = []
        self.entries = []
        self.failures = []
        self.reasons = []

    def print_reasons(self):
        """The distinct reasons of the failed saves, most frequent first."""
        counted = {}
        for reason in self.reasons:
            counted[reason] = counted.get(reason, 0) + 1
        for reason, count in sorted(counted.items(), key=lambda item: -item[1])[:6]:
            print(f"  {count} x {reason}")

    def start(self, directory, seconds, name, origin, table=None, open_ms=None, stale_ms=None, wrap=(),
              env=None):
        argv = [self.saver, directory, str(seconds), name, str(origin)]
        for extra in (table, open_ms, stale_ms):
            if extra is None:
                break
            argv.append(str(extra))
        process = subprocess.Popen(list(wrap) + argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.running.append((name, process))
        return process

    def results(self, timeout=120):
        totals = {"saved": 0, "failed": 0, "lost": 0, "worst": 0.0, "p99": 0.0}
        for name, process in self.running:
            out, err = process.communicate(timeout=timeout)
            match = RESULT.search(out.decode(errors="replace"))
            check(match, f"{name} printed no result: {out[-500:]!r} {err[-2000:]!r}")
            saved, failed, lost, worst, p99 = match.groups()
            totals["saved"] += int(saved)
            totals["failed"] += int(failed)
            totals["lost"] += int(lost)
            totals["worst"] = max(totals["worst"], float(worst))
            totals["p99"] = max(totals["p99"], float(p99))
            for line in out.split(b"\n"):
                if line.startswith(b"entry\t"):
                    _, table, entry = line.split(b"\t", 2)
                    self.entries.append((table.decode(), entry))
            self.failures += [f"{name}: {line[8:].decode(errors='replace')}" for line in err.split(b"\n")
                              if line.startswith(b"failed: ")]
            # The system's reason of each failed save, from the log.
            self.reasons += [re.sub(r"/tmp/\S+/", "", line.decode(errors="replace").split(": ", 2)[-1])
                             for line in err.split(b"\n") if b"cannot save " in line]
            if int(lost):
                print(f"{name}: {err.decode(errors='replace').strip()[-2000:]}")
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


def stopped_under(pid):
    """Whether a process that `pid` started (a copy under strace) is stopped."""
    for child in subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split():
        try:
            with open(f"/proc/{child}/stat") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] in ("T", "t"):
                    return True
        except OSError:
            pass
    return False


# --- the cases ------------------------------------------------------------

TABLE_OF = "Zalvento 1/20 Addition {}"

# Failed saves among many copies saving back to back: each must have a real
# cause (a save that waited for the lock longer than its bound, or a server
# that refused a step), and they must be few.
FAILED_SAVES_ALLOWED = 0.01


def many_copies_on_four_computers_lose_nothing(rig, saver, seconds):
    """4 copies on each of 4 mounts save back to back, half of them to one
    shared table and half each to a table of its own, so that the file grows
    under the others' reads: every entry reported saved is in the final file,
    no line is torn, no other section lost, and hardly a save fails."""
    path = seed(rig.share)
    savers = Savers(saver)
    origin = origin_now()
    for computer, directory in enumerate(rig.computers):
        for copy in range(4):
            name = f"pc{computer + 1}-{copy + 1}"
            savers.start(directory, seconds, name, origin, TABLE if copy % 2 == 0 else TABLE_OF.format(name))
    totals = savers.results()
    print(f"16 copies on 4 computers for {seconds} s: {totals['saved']} saves, {totals['failed']} failed and "
          f"tried again, {totals['lost']} lost; worst save {totals['worst']:.0f} ms, "
          f"99th percentile {totals['p99']:.0f} ms")
    savers.print_reasons()
    check(totals["lost"] == 0, f"{totals['lost']} entries lost right after their save")
    check(totals["saved"] >= 16, "hardly anything was saved")
    check_every_entry(path, savers.entries)
    check(totals["failed"] <= FAILED_SAVES_ALLOWED * totals["saved"],
          f"{totals['failed']} of {totals['saved'] + totals['failed']} saves failed: {savers.failures[:3]}")
    check_file_whole(path)


def list_held_open_while_other_computers_save(rig, saver, seconds):
    """The everyday flow: the game is over, the list opens, the pupil types a
    name for seconds and closes it, while other computers save other tables
    now and then and the file grows. Before, a client that read the file's
    old size from its cache merged into a cut copy of it and wiped what the
    others had saved meanwhile, every time the list stood open for 2 to 15 s
    over sshfs."""
    path = seed(rig.share)
    savers = Savers(saver)
    origin = origin_now()
    # The others save for 12 s, a save every 0.7 s or so, on one mount of
    # each kind: fewer than twenty entries each, every one of which must stay.
    savers.start(rig.computers[0], 12, "busy-a", origin, TABLE_OF.format("a"), 700)
    savers.start(rig.computers[3], 12, "busy-b", origin, TABLE_OF.format("b"), 700)
    # Lists left open for 2, 5 and 12 s, on both kinds of mount.
    for hold, computer in ((2000, 2), (5000, 1), (12000, 2)):
        savers.start(rig.computers[computer], 0, f"open-{hold}-pc{computer + 1}", origin, TABLE, hold)
    totals = savers.results()
    print(f"lists held open while others saved: {totals['saved']} saves, {totals['failed']} failed")
    savers.print_reasons()
    check(totals["saved"] >= 6, "hardly anything was saved")
    check_every_entry(path, savers.entries)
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
    savers.print_reasons()
    check(totals["lost"] == 0, f"{totals['lost']} entries lost")
    check(totals["saved"] >= 3, "the stopped holder kept the others out")
    check(totals["worst"] < 12500, f"a save waited {totals['worst']:.0f} ms, longer than the lock's bound")
    check_every_entry(path, savers.entries)
    check_file_whole(path)


def copy_stopped_on_the_same_computer_costs_one_silence(rig, saver, seconds):
    """A copy stopped on a computer while it holds that computer's local lock,
    once before it took the lock across computers and once after: every
    other save of that computer and of the others goes on within the bound,
    and none fails. Before, every later save of that computer failed after
    12 s, again and again."""
    # The copy stops making its lock across computers (its first mkdir), or
    # flushing its new file under both locks (its first fsync).
    for stop_at in ("mkdir:signal=SIGSTOP:when=1", "fsync:signal=SIGSTOP:when=1"):
        path = seed(rig.share)
        holder = subprocess.Popen(traced([saver, rig.computers[0], "30", "stopped", str(origin_now()), TABLE, "0",
                                          "3000"], "-e", "inject=" + stop_at),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=untraced_leak_check())
        wait_until(lambda: stopped_under(holder.pid), "the copy to stop", timeout=20)
        savers = Savers(saver)
        origin = origin_now()
        for name, computer in (("same-1", 0), ("same-2", 0), ("other", 2)):
            savers.start(rig.computers[computer], 6, name, origin, TABLE_OF.format(name), 0, 3000)
        totals = savers.results()
        subprocess.run(["pkill", "-KILL", "-P", str(holder.pid)])
        holder.send_signal(signal.SIGKILL)
        holder.wait()
        print(f"copy stopped at {stop_at.split(':')[0]} on the same computer: {totals['saved']} saves, "
              f"{totals['failed']} failed, worst save {totals['worst']:.0f} ms")
        savers.print_reasons()
        check(totals["failed"] == 0, f"saves failed beside a stopped copy: {savers.failures[:3]}")
        check(totals["worst"] < 3000 + 1000, f"a save waited {totals['worst']:.0f} ms, longer than one silence")
        check_every_entry(path, savers.entries)
        check_file_whole(path)


def holder_stalled_at_the_end_of_its_save_loses_nobodys_entry(rig, saver, seconds):
    """A holder stalls for longer than a lock stands (a network drop, a
    computer swapped out): right after asking whether its lock is still its
    own, before its rename; and in its directory's flush, after it. Others
    break its lock and save meanwhile, now and then, each its own table. Before,
    the stalled rename landed afterwards and wiped their entries, or the
    stalled holder then removed the lock of the copy that was saving, and a
    third copy got in."""
    for stall in ("renameat:delay_enter=4500000:when=1", "fsync:delay_enter=4500000:when=2"):
        path = seed(rig.share)
        savers = Savers(saver)
        origin = origin_now()
        savers.start(rig.computers[1], 8, "stalled", origin, TABLE, 300, 3000,
                     wrap=traced([], "-e", "inject=" + stall), env=untraced_leak_check())
        wait_until(lambda: os.path.exists(path + ".holder"), "the stalled copy's lock", timeout=20)
        for name, computer in (("breaker-a", 0), ("breaker-b", 3), ("breaker-c", 1)):
            savers.start(rig.computers[computer], 8, name, origin, TABLE_OF.format(name), 400, 3000)
        totals = savers.results()
        print(f"holder stalled at {stall.split(':')[0]}: {totals['saved']} saves, {totals['failed']} failed")
        savers.print_reasons()
        check(totals["lost"] == 0, f"{totals['lost']} entries lost")
        check(any(entry.endswith(b"\tstalled-0") for _, entry in savers.entries),
              "the stalled copy's entry was not saved when it woke up")
        check_every_entry(path, savers.entries)
        check_file_whole(path)


def lock_file_removed_on_the_server_is_made_anew(rig, saver, seconds):
    """The teacher removes the lock file on the server, as the message after
    a save that found something in its way allows: a computer that looked at
    it a moment before still shows it for a while, and opening it there
    fails as missing. Each computer's next save makes it anew and saves."""
    path = seed(rig.share)
    for number, computer in enumerate(rig.computers[:2]):
        for round in ("before", "after"):
            if round == "after":
                os.unlink(path + ".lock")
            run = subprocess.run([saver, computer, "0", f"pc{number + 1}-{round}", str(origin_now())],
                                 capture_output=True, text=True, timeout=60)
            match = RESULT.search(run.stdout)
            check(match and match.group(1) == "1", f"the save {round} the lock file was removed failed: "
                                                   f"{run.stdout!r} {run.stderr[-1000:]!r}")
    check(os.path.isfile(path + ".lock"), "no lock file was made anew")
    data = open(path, "rb").read()
    for number in (1, 2):
        check(f"\tpc{number}-after-0".encode() in data, f"pc{number}'s entry is not in the file")
    check_file_whole(path)


def copies_in_process_namespaces_of_their_own_keep_each_others_locks(rig, saver, seconds):
    """Copies that run in process namespaces of their own, as Flatpak runs
    apps: a holder's process number means another process, or none, in the
    others' namespace. Before, a busy holder read as gone and was broken at
    once: 33 and 40 of 200 saves failed."""
    path = seed(rig.share)
    savers = Savers(saver)
    origin = origin_now()
    # The game is not the namespace's first process (a shell starts it), as
    # under Flatpak: its number is one that other namespaces use too.
    for copy in range(8):
        savers.start(rig.computers[copy % 2], 8, f"ns-{copy}", origin, TABLE_OF.format(copy % 3),
                     wrap=["unshare", "--pid", "--fork", "sh", "-c", '"$0" "$@"; exit $?'])
    totals = savers.results()
    print(f"8 copies in namespaces of their own: {totals['saved']} saves, {totals['failed']} failed")
    savers.print_reasons()
    check(totals["saved"] >= 8, "hardly anything was saved")
    check(totals["failed"] == 0, f"saves failed: {savers.failures[:3]}")
    check_every_entry(path, savers.entries)
    check_file_whole(path)


def refused_rename_fails_the_save_and_keeps_the_file(rig, saver, seconds):
    """A server that refuses the rename over the file: the save fails with the
    write error, the file stays whole, and the next try succeeds."""
    path = seed(rig.share)
    before = open(path, "rb").read()
    run = subprocess.run(traced([saver, rig.computers[1], "1", "refused", str(origin_now())],
                                "-e", "inject=renameat:error=EACCES"),
                         capture_output=True, text=True, timeout=60, env=untraced_leak_check())
    match = RESULT.search(run.stdout)
    check(match and match.group(1) == "0" and int(match.group(2)) > 0,
          f"a refused rename was not a failed save: {run.stdout!r}")
    check(open(path, "rb").read() == before, "the file changed although every rename was refused")
    left = [n for n in os.listdir(rig.share) if ".tmp-" in n or n.endswith(".holder")]
    check(not left, f"a new file or a lock was left behind: {left}")
    totals = Savers(saver)
    totals.start(rig.computers[1], 1, "again", origin_now())
    check(totals.results()["saved"] > 0, "the next save did not succeed")
    check_file_whole(path)


def stale_handle_is_tried_again(rig, saver, seconds):
    """NFS answers ESTALE when a handle went old on the server: taking the
    lock is tried again, and the save succeeds."""
    path = seed(rig.share)
    run = subprocess.run(traced([saver, rig.computers[2], "1", "stale", str(origin_now())],
                                "-e", "inject=rename:error=ESTALE:when=1..3"),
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


def files_a_teacher_or_an_older_copy_left_are_the_classes_again(rig, saver, seconds):
    """Files a teacher or an older copy left in the class directory over a
    mount: one the teacher restored as root, readable by the class, and one
    an older copy left to its owner alone are saved over, and the saved file
    is the class's. Before, both gave the pupil's entry up."""
    seed(rig.share)
    name = f"klasse5a-{origin_now()}"
    directory = os.path.join(rig.share, name)
    os.mkdir(directory)
    os.chown(directory, 0, CLASS_GROUP)
    os.chmod(directory, 0o2770)
    # sshfs's server makes and changes files as the one user it runs as, so
    # a member there may give the class its rights back on a file another
    # member left to itself; on a local disk the message names it instead
    # (the unit tests of class directories).
    for owner, mode in ((0, 0o640), (ANNA, 0o600)):
        path = seed(directory)
        os.chown(path, owner, CLASS_GROUP)
        os.chmod(path, mode)
        run = subprocess.run(as_user(BEN, CLASS_GROUP, [saver, os.path.join(rig.computers[2], name), "0", "Ben",
                                                        str(origin_now())]),
                             capture_output=True, text=True, timeout=60)
        match = RESULT.search(run.stdout)
        check(match and match.group(1) == "1", f"a file the class may use was not saved over: {run.stdout!r} "
                                               f"{run.stderr[-1000:]!r}")
        check(os.stat(path).st_mode & 0o777 == 0o660, "the saved file is not the class's alone")
        check_file_whole(path)


CASES = [
    pupils_of_one_class_share_the_table_over_a_mount,
    many_copies_on_four_computers_lose_nothing,
    list_held_open_while_other_computers_save,
    stopped_holder_is_broken_within_its_bound_and_nothing_is_lost,
    copy_stopped_on_the_same_computer_costs_one_silence,
    holder_stalled_at_the_end_of_its_save_loses_nobodys_entry,
    copies_in_process_namespaces_of_their_own_keep_each_others_locks,
    lock_file_removed_on_the_server_is_made_anew,
    files_a_teacher_or_an_older_copy_left_are_the_classes_again,
    refused_rename_fails_the_save_and_keeps_the_file,
    stale_handle_is_tried_again,
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("saver")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("-k", dest="pattern", default="", help="a regular expression: the cases it finds")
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
                if not re.search(args.pattern, case.__name__):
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
