#!/usr/bin/env python3
"""Time the load and the dataset dump on 1, 2, 4 and all threads, as ratios, in one run.

The input is the 17 MB file of 45,500 frames and 24 joints (mocapbank_455f.bvh
of OSSIFORM_BVH_DATA a hundred times over, made by make_big_bvh.py
--verbatim). Timed as users run them, the runs of all command lines taking
turns so that a change in the machine's load spreads over all of them:
  - `cat FILE` into /dev/null, and the load (--from only) with --threads N:
    the goal is a load within 3 times the time of cat;
  - `dd` writing a file of the size of the 3D CSV file, and of the three CSV
    files together, and the 3D dataset (--nofilter --csv DIR d.csv 3d) and
    the 2D+3D+BVH dataset (... all) with --threads N: the goal is a dataset
    within 1.5 times the time of dd for its bytes;
  - the speed-up of N threads over one for each command line;
  - with --assimp, Assimp's importer as a whole process (`assimp info FILE
    -r -s`, the raw import of assimp-utils): the goal is a load at least 15
    times faster; with --threejs, three.js making the 3D dataset as a whole
    process (threejs_dataset.mjs: its BVHLoader, its forward kinematics and a
    CSV line per frame): the goal is a 3D dataset at least 80 times faster.
    bench/install_comparisons.sh installs both; they run in the same turns.
With --baseline, another build (say, of the revision before a change) runs
every command line of the program in the same turns, and its ratios and the
ratio of its time to the program's are shown beside them.
Every output of N threads is compared with that of one thread, byte for byte.
Each figure is the median of RUNS runs, wall time. With --cores (say 4-9 or
4,5,6,7), cat and dd run on those processors and the runs of N threads on
the first N of them (all of them for more threads than that), as a batch
system gives a task of N threads N processors; the load average is shown
before and after the runs.

Usage: thread_ratios.py --ossiform PATH [--baseline PATH] [--runs N] [--threads 1,2,4,...]
                        [--cores LIST] [--assimp PATH] [--threejs DIR] [--scratch DIR]
"""

import argparse
import filecmp
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dump_ratios import BIG_FRAMES, make_input, timed_run  # noqa: E402

LOAD_GOAL = 3.0      # the load within this many times cat's time
DATASET_GOAL = 1.5   # a dataset within this many times dd's time for its bytes
ASSIMP_GOAL = 15.0   # the load at least this many times faster than Assimp's process
THREEJS_GOAL = 80.0  # the 3D dataset at least this many times faster than three.js


def parse_cores(text):
    """The processors of a list such as 4-9 or 4,5,6,7, in its order."""
    cores = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores.extend(range(int(first), int(last or first) + 1))
    return cores


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ossiform", required=True)
    parser.add_argument("--baseline", help="another build of the program, timed in the same turns")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--threads", help="thread counts (default 1,2,4 and the processors seen)")
    parser.add_argument("--scratch", help="directory of the inputs and outputs (default: new)")
    parser.add_argument("--cores", help="processors of the runs, N threads on the first N")
    parser.add_argument("--assimp", help="the assimp program of assimp-utils")
    parser.add_argument("--threejs", help="the node_modules/three folder of npm install three")
    arguments = parser.parse_args()
    core_list = parse_cores(arguments.cores) if arguments.cores else []
    everywhere = set(core_list) or None

    data = os.environ.get("OSSIFORM_BVH_DATA", "")
    source = os.path.join(data, "mocapbank_455f.bvh")
    if not data or not os.path.isfile(source):
        sys.exit("thread_ratios: OSSIFORM_BVH_DATA must name the folder of mocapbank_455f.bvh")
    scratch = arguments.scratch or tempfile.mkdtemp(prefix="ossiform-threads.")
    os.makedirs(scratch, exist_ok=True)
    big = make_input(here, ["--source", source, "--verbatim", "--frames", str(BIG_FRAMES)],
                     os.path.join(scratch, "mocapbank_45500f.bvh"))
    program = os.path.abspath(arguments.ossiform)
    cores = len(everywhere or os.sched_getaffinity(0))
    counts = sorted({int(word) for word in arguments.threads.split(",")} if arguments.threads
                    else {1, 2, 4, cores})

    # The outputs of one thread, for the sizes dd writes and for the comparisons.
    reference = os.path.join(scratch, "reference")
    sizes = {}
    for kind in ("3d", "all"):
        out = os.path.join(reference, kind)
        timed_run([program, "--threads", "1", "--from", big, "--nofilter", "--csv", out, "d.csv",
                   kind], out, everywhere)
        sizes[kind] = sum(os.path.getsize(os.path.join(out, name)) for name in os.listdir(out))

    cat = shutil.which("cat")
    dd = shutil.which("dd")
    commands = {("cat", ""): ([cat, big], None, everywhere)}
    for kind in ("3d", "all"):
        target = os.path.join(scratch, "dd_%s" % kind)
        commands[("dd", kind)] = ([dd, "if=/dev/zero", "of=%s" % target, "bs=1M",
                                   "count=%d" % max(1, round(sizes[kind] / 2**20)),
                                   "status=none"], None, everywhere)
    if arguments.assimp:
        commands[("assimp", "")] = ([os.path.abspath(arguments.assimp), "info", big, "-r", "-s"],
                                    None, everywhere)
    if arguments.threejs:
        node = shutil.which("node") or shutil.which("nodejs")
        if not node:
            sys.exit("thread_ratios: --threejs needs node (bench/install_comparisons.sh)")
        commands[("threejs", "")] = ([node, os.path.join(here, "threejs_dataset.mjs"),
                                      os.path.abspath(arguments.threejs), big,
                                      os.path.join(scratch, "threejs_3d.csv")], None, everywhere)
    builds = [("", program)]
    if arguments.baseline:
        builds.append(("base ", os.path.abspath(arguments.baseline)))
    # Each command line of the baseline right after the program's, the two
    # taking turns as to which goes first, so that neither always follows
    # the other's writing of its files.
    for n in counts:
        mine = set(core_list[:n]) or None
        for kind in ("load", "3d", "all"):
            for prefix, build in builds:
                if kind == "load":
                    commands[(prefix + kind, n)] = ([build, "--threads", str(n), "--from", big],
                                                    None, mine)
                    continue
                out = os.path.join(scratch, "out_%s%s_%d" % (prefix.strip(), kind, n))
                commands[(prefix + kind, n)] = ([build, "--threads", str(n), "--from", big,
                                                 "--nofilter", "--csv", out, "d.csv", kind], out,
                                                mine)

    print("== machine")
    print("%d processors this process may run on, date %s" % (
        cores, time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())))
    print("input: %s, %d bytes, %d frames" % (big, os.path.getsize(big), BIG_FRAMES))
    print("3D CSV %d bytes, 2D+3D+BVH CSV %d bytes" % (sizes["3d"], sizes["all"]))

    if core_list:
        print("processors: %s; N threads on the first N of them" % ",".join(map(str, core_list)))
    print("load average before the runs: %.2f %.2f %.2f" % os.getloadavg())
    walls = {key: [] for key in commands}
    order = list(commands)
    swapped = list(order)
    for k, key in enumerate(order):
        if isinstance(key[0], str) and key[0].startswith("base "):
            swapped[k - 1], swapped[k] = key, order[k - 1]
    for run in range(arguments.runs):
        for key in (swapped if run % 2 else order):
            command, output_dir, on = commands[key]
            walls[key].append(timed_run(command, output_dir, on)[0])
    print("load average after the runs: %.2f %.2f %.2f" % os.getloadavg())
    wall = {key: statistics.median(v) for key, v in walls.items()}

    differ = 0
    for n in counts:
        for kind in [p.strip() + k for p, _ in builds for k in ("3d", "all")]:
            out = os.path.join(scratch, "out_%s_%d" % (kind, n))
            theirs = os.path.join(reference, kind[len("base"):] if kind.startswith("base") else kind)
            names = sorted(os.listdir(theirs))
            _, mismatch, errors = filecmp.cmpfiles(theirs, out, names,
                                                   shallow=False)
            if mismatch or errors:
                print("DIFFERENT: %s with %d threads: %s" % (kind, n, " ".join(mismatch + errors)))
                differ += 1

    print("== median wall time of %d runs taken in turns" % arguments.runs)
    print("cat %.4f s, dd of the 3D bytes %.4f s, dd of the 2D+3D+BVH bytes %.4f s" % (
        wall[("cat", "")], wall[("dd", "3d")], wall[("dd", "all")]))
    print("%-8s %-26s %-26s %-26s" % ("threads", "load (x cat, goal <= 3)",
                                      "3D dataset (x dd, <= 1.5)", "2D+3D+BVH (x dd, <= 1.5)"))
    for n in counts:
        cells = []
        for kind, against in (("load", ("cat", "")), ("3d", ("dd", "3d")), ("all", ("dd", "all"))):
            seconds = wall[(kind, n)]
            speedup = wall[(kind, counts[0])] / seconds if seconds > 0 else 0
            cells.append("%.4f s x%.2f, %.2fx faster" % (seconds, seconds / wall[against], speedup))
        print("%-8d %-26s %-26s %-26s" % (n, cells[0], cells[1], cells[2]))
    print("(speed-ups against %d thread%s)" % (counts[0], "" if counts[0] == 1 else "s"))
    if arguments.baseline:
        print("baseline %s, in the same turns (and its time against the program's):" %
              arguments.baseline)
        for n in counts:
            cells = []
            for kind, against in (("load", ("cat", "")), ("3d", ("dd", "3d")),
                                  ("all", ("dd", "all"))):
                seconds = wall[("base " + kind, n)]
                cells.append("%.4f s x%.2f, %.2f of it" % (
                    seconds, seconds / wall[against],
                    seconds / wall[(kind, n)] if wall[(kind, n)] > 0 else 0))
            print("%-8d %-26s %-26s %-26s" % (n, cells[0], cells[1], cells[2]))
    for name, key, kind, goal in (("Assimp's whole process", "assimp", "load", ASSIMP_GOAL),
                                  ("three.js's 3D dataset", "threejs", "3d", THREEJS_GOAL)):
        if (key, "") not in wall:
            continue
        theirs = wall[(key, "")]
        print("%s %.4f s: %s" % (name, theirs, ", ".join(
            "%d thread%s x%.1f" % (n, "" if n == 1 else "s", theirs / wall[(kind, n)])
            for n in counts)) + " (the %s, goal at least x%.0f)" % (
                "load" if kind == "load" else "3D dataset", goal))
    print("scratch files are in %s" % scratch)
    if differ:
        sys.exit("thread_ratios: %d outputs differ from those of one thread" % differ)


if __name__ == "__main__":
    main()
