#!/usr/bin/env python3
"""Time the Python module against the program, in one run.

The file is mocapbank_455f.bvh of OSSIFORM_BVH_DATA a hundred times over
(45,500 frames in 17 MB, made by make_big_bvh.py --verbatim), the file of the
published figures of the general Python BVH libraries: pybvh 1.28 s for its
load and joint positions, bvhio 179 s, bvhtoolbox 309 s.

The goal: the module's load and positions take no longer than the program's
load plus its kinematics. The program has no command line that loads and
computes the positions without writing them, so its side is made of:
  - its load: the whole process of `ossiform --threads N --from FILE`, start
    and exit included, as a user runs it;
  - its kinematics: what the 3D dump computes for every frame before it
    formats anything (bvh_loadTransformForFrame of every frame on N threads,
    nothing stored), timed inside a fresh process by load_kinematics, which
    times the same load inside that process too.
The module's side is `ossiform.load(FILE, threads=N)` and then
`ossiform.positions_3d(capture, threads=N)`, the float32 (frames, joints, 3)
array, timed inside a fresh interpreter: the interpreter's start and
`import numpy, ossiform` are outside the module's time, as the program's
kinematics are timed without the start of their process. The stricter
comparison, load and kinematics both inside one fresh process, is printed
as well. The 3D dump (load, kinematics, the formatted CSV file) is timed for
reference. Every figure is the median of RUNS runs, the command lines
taking turns; run it pinned (taskset) so that both sides have the same cores.

The general libraries are not installed here; their published times are
printed for reference, not divided by this run's.

Usage: python_module_bench.py --ossiform PATH --load-kinematics PATH
                              --module-dir DIR [--threads N] [--runs N] [--scratch DIR]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PYBVH_SECONDS = 1.28
BIG_FRAMES = 45500


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def program_inside(load_kinematics, path, threads):
    """The load and the kinematics timed inside one fresh process."""
    result = subprocess.run([load_kinematics, path, "--threads", str(threads)], check=True,
                            capture_output=True, text=True)
    words = result.stdout.split()
    figures = dict(zip(words[0::2], words[1::2]))
    return float(figures["load"]), float(figures["kinematics"])


def module_inside(module_dir, path, threads):
    """The load and the positions timed inside a fresh interpreter (its start
    and the imports are not the module's work)."""
    code = (
        "import sys, time; sys.path.insert(0, sys.argv[1]); import numpy, ossiform\n"
        "threads = int(sys.argv[3])\n"
        "start = time.perf_counter()\n"
        "capture = ossiform.load(sys.argv[2], threads=threads)\n"
        "loaded = time.perf_counter()\n"
        "positions = ossiform.positions_3d(capture, threads=threads)\n"
        "end = time.perf_counter()\n"
        "print(loaded - start, end - loaded, positions.shape[0])\n"
    )
    result = subprocess.run([sys.executable, "-c", code, module_dir, path, str(threads)],
                            check=True, capture_output=True, text=True)
    load, positions, frames = result.stdout.split()
    return float(load), float(positions), int(frames)


def load_average():
    return "%.2f %.2f %.2f" % os.getloadavg()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ossiform", required=True)
    parser.add_argument("--load-kinematics", required=True,
                        help="bench/load_kinematics of the same build")
    parser.add_argument("--module-dir", required=True)
    parser.add_argument("--threads", type=int, default=len(os.sched_getaffinity(0)),
                        help="threads of both sides (default: the processors this process may use)")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--scratch")
    arguments = parser.parse_args()
    if arguments.threads < 1 or arguments.runs < 1:
        parser.error("--threads and --runs need a count of at least 1")

    data = os.environ.get("OSSIFORM_BVH_DATA")
    source = os.path.join(data, "mocapbank_455f.bvh") if data else ""
    if not os.path.isfile(source):
        print("skipped: set OSSIFORM_BVH_DATA to the folder that holds mocapbank_455f.bvh")
        return 0
    scratch = arguments.scratch or tempfile.mkdtemp(prefix="ossiform-module-bench.")
    os.makedirs(scratch, exist_ok=True)
    try:
        big = os.path.join(scratch, "mocapbank_x100.bvh")
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run([sys.executable, os.path.join(here, "make_big_bvh.py"), "--source", source,
                        "--verbatim", "--frames", str(BIG_FRAMES), big], check=True,
                       stdout=subprocess.DEVNULL)
        out = os.path.join(scratch, "out")
        os.makedirs(out, exist_ok=True)
        threads = str(arguments.threads)
        program = [arguments.ossiform, "--threads", threads, "--from", big]
        figures = {name: [] for name in ("from", "dump", "load", "kinematics", "inside",
                                         "module load", "module positions", "module")}
        frames = 0
        average_before = load_average()
        for _ in range(arguments.runs):
            figures["from"].append(timed(program))
            for name in os.listdir(out):
                os.remove(os.path.join(out, name))
            figures["dump"].append(timed(program + ["--nofilter", "--csv", out, "x.csv", "3d"]))
            load, kinematics = program_inside(arguments.load_kinematics, big, arguments.threads)
            figures["load"].append(load)
            figures["kinematics"].append(kinematics)
            figures["inside"].append(load + kinematics)
            load, positions, frames = module_inside(arguments.module_dir, big, arguments.threads)
            figures["module load"].append(load)
            figures["module positions"].append(positions)
            figures["module"].append(load + positions)
        median = {name: statistics.median(values) for name, values in figures.items()}
        program_side = median["from"] + median["kinematics"]
        print(f"file: {os.path.getsize(big) / 1e6:.1f} MB, {frames} frames; {arguments.threads} threads "
              f"on both sides; median of {arguments.runs} runs; load average {average_before} before, "
              f"{load_average()} after")
        rows = [
            ("program load (--from, the whole process)", median["from"]),
            ("program kinematics (inside a process)", median["kinematics"]),
            ("program load + kinematics", program_side),
            ("  the load inside the process instead", median["load"]),
            ("  load + kinematics, one process", median["inside"]),
            ("program load + 3D dump (the whole process)", median["dump"]),
            ("module load", median["module load"]),
            ("module positions_3d", median["module positions"]),
            ("module load + positions_3d", median["module"]),
        ]
        for label, seconds in rows:
            print(f"{label:44s} {seconds:8.4f} s")
        print(f"{'module / program load + kinematics':44s} {median['module'] / program_side:8.2f}"
              "  (goal: at most 1)")
        print(f"{'module / load + kinematics in one process':44s} "
              f"{median['module'] / median['inside']:8.2f}  (stricter: no process start and exit)")
        # pybvh cannot be installed here (no Python package index): its time is
        # the published one, from another machine, and is shown beside this
        # run's figures rather than divided by them.
        print(f"{'pybvh, published (not this run)':44s} {PYBVH_SECONDS:8.3f} s")
    finally:
        if not arguments.scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
