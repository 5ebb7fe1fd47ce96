#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A class table on real file servers: Samba and sshd on the loopback, one
share mounted twice through sshfs and twice through smbnetfs, each mount
standing for one computer of the class. Prints one table:

- a save over each kind of mount, against a plain durable copy of the same
  file over the same mount (and both on the server's own disk, for
  reference);
- the wait of 16 copies that save at the same moment, 4 on each mount, from
  that moment until each entry is in the file, over several rounds.

    classshare.py BENCH_CLASSSHARE [--quick]

--quick runs each figure once, for CI, and judges nothing. Needs root (servers
on their ports, FUSE mounts); says so and measures nothing elsewhere."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fileservers"))
from servers import FileServers  # noqa: E402

SEED = b"; kept as it is\r\n[Andere Anwendung]\r\nFenster=12,40\r\n"


def seed(directory):
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if os.path.isfile(path):
            os.unlink(path)
    with open(os.path.join(directory, "zurmspiele.ini"), "wb") as out:
        out.write(SEED)


def values(output, key):
    for word in output.split():
        if word.startswith(key + "="):
            return [float(v) for v in word[len(key) + 1:].split(",") if v]
    raise RuntimeError(f"no {key} in {output!r}")


def run(argv, timeout):
    done = subprocess.run(argv, capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed: {done.stdout} {done.stderr}")
    return done.stdout


def save_against_copy(bench, directory, rounds):
    out = run([bench, "save", directory, str(rounds)], timeout=300)
    return values(out, "save_ms")[0], values(out, "copy_ms")[0]


def percentile(sorted_values, fraction):
    return sorted_values[min(len(sorted_values) - 1, int(fraction * len(sorted_values)))]


def burst(bench, directories, rounds, period_ms):
    """Copies saving at the same moments, one in each of `directories` (a
    directory named twice runs two copies there); every wait in ms."""
    start = int(time.time() * 1000) + 1500
    copies = [subprocess.Popen([bench, "burst", directory, f"copy{n}", str(start), str(rounds), str(period_ms)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
              for n, directory in enumerate(directories)]
    waits = []
    for copy in copies:
        out, err = copy.communicate(timeout=60 + rounds * period_ms / 1000 * 3)
        if copy.returncode != 0:
            raise RuntimeError(f"a copy failed: {out} {err}")
        waits += values(out, "waits_ms")
    return sorted(waits)


def row(figure, ours, floor, unit, goal=None, at_most=None, quick=False):
    shown = lambda v: "-" if v is None else (f"{v:.0f} {unit}" if v >= 100 else f"{v:.1f} {unit}")
    ratio = ours / floor if floor else None
    if goal is not None:
        holds = "yes" if ratio <= goal else "no"
        goal_text = f"ratio at most {goal:.2f}"
    elif at_most is not None:
        holds = "yes" if ours <= at_most else "no"
        goal_text = f"at most {at_most:.0f} {unit}"
    else:
        holds, goal_text = "-", "(reference)"
    if quick:
        holds = "-"
    print(f"| {figure:<82} | {shown(ours):>13} | {shown(floor):>14} | "
          f"{'-' if ratio is None else f'{ratio:.2f}':>5} | {goal_text:<18} | {holds:<5} |", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        print("class table over file servers: not measured; the servers and FUSE mounts need root")
        return 0
    bench = os.path.abspath(args.bench)
    save_rounds, burst_rounds, period_ms = (1, 1, 4000) if args.quick else (30, 12, 4000)
    with tempfile.TemporaryDirectory(prefix="zalvento-bench-share-") as workdir:
        os.chmod(workdir, 0o755)
        rig = FileServers(workdir)
        try:
            rig.start()
            mounts = [("sshfs", rig.mount_sshfs("pc1")), ("smbnetfs", rig.mount_smbnetfs("pc2")),
                      ("sshfs", rig.mount_sshfs("pc3")), ("smbnetfs", rig.mount_smbnetfs("pc4"))]
            print(f"| {'figure':<82} | ours (median) | floor (median) | ratio | goal               | holds |")
            print(f"|{'-' * 84}|--------------:|---------------:|------:|--------------------|-------|")
            for kind, directory in [mounts[0], mounts[1], ("the server's own disk", rig.share)]:
                seed(rig.share)
                save, copy = save_against_copy(bench, directory, save_rounds)
                over = f"over {kind}" if kind != "the server's own disk" else "on the server's own disk"
                row(f"Class table: save {over} (floor: durable copy)", save, copy, "ms",
                    goal=2.0 if kind != "the server's own disk" else None, quick=args.quick)
            seed(rig.share)
            waits = burst(bench, [directory for _, directory in mounts for _ in range(4)], burst_rounds, period_ms)
            row("Class table: wait of 16 copies saving at once, 4 on each of 4 mounts (p99)",
                percentile(waits, 0.99), None, "ms", at_most=1000, quick=args.quick)
            row("  the same, median", statistics.median(waits), None, "ms", quick=args.quick)
            row("  the same, longest", waits[-1], None, "ms", quick=args.quick)
            seed(rig.share)
            waits = burst(bench, [rig.share] * 16, burst_rounds, period_ms)
            row("  16 copies on the server's own disk (p99)", percentile(waits, 0.99), None, "ms", quick=args.quick)
        finally:
            rig.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
