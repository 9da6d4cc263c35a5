#!/usr/bin/env python3
"""Time the Python module against the program, in one run.

The file is mocapbank_455f.bvh of OSSIFORM_BVH_DATA a hundred times over
(45,500 frames in 17 MB, made by make_big_bvh.py --verbatim), the file of the
published figures of the general Python BVH libraries: pybvh 1.28 s for its
load and joint positions, bvhio 179 s, bvhtoolbox 309 s. Timed, as median of
RUNS runs taken in turns:
  - module:  ossiform.load(path) then ossiform.positions_3d(capture);
  - program: the load alone (--from) and the load with the 3D file of every
    frame (--nofilter --csv DIR x.csv 3d).
The goal: the module takes no longer than the program's load plus its
kinematics (the program's 3D dump also formats and writes the file, so it
bounds that from above). The general libraries are not installed here; their
published times are printed for reference, not divided by this run's.

Usage: python_module_bench.py --ossiform PATH --module-dir DIR [--runs N] [--scratch DIR]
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


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def module_seconds(module_dir, path):
    """The load and the positions in a fresh interpreter, timed inside it (the
    interpreter's own start is not the module's)."""
    code = (
        "import sys, time; sys.path.insert(0, sys.argv[1]); import ossiform\n"
        "start = time.perf_counter()\n"
        "capture = ossiform.load(sys.argv[2]); positions = ossiform.positions_3d(capture)\n"
        "print(time.perf_counter() - start, positions.shape[0])\n"
    )
    result = subprocess.run([sys.executable, "-c", code, module_dir, path], check=True,
                            capture_output=True, text=True)
    seconds, frames = result.stdout.split()
    return float(seconds), int(frames)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ossiform", required=True)
    parser.add_argument("--module-dir", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scratch")
    arguments = parser.parse_args()

    data = os.environ.get("OSSIFORM_BVH_DATA")
    source = os.path.join(data, "mocapbank_455f.bvh") if data else ""
    if not os.path.isfile(source):
        print("skipped: set OSSIFORM_BVH_DATA to the folder that holds mocapbank_455f.bvh")
        return 0
    scratch = arguments.scratch or tempfile.mkdtemp(prefix="ossiform-module-bench.")
    try:
        big = os.path.join(scratch, "mocapbank_x100.bvh")
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run([sys.executable, os.path.join(here, "make_big_bvh.py"), "--source", source,
                        "--verbatim", "--frames", "45500", big], check=True, stdout=subprocess.DEVNULL)
        out = os.path.join(scratch, "out")
        os.makedirs(out, exist_ok=True)
        load, dump, module = [], [], []
        frames = 0
        for _ in range(arguments.runs):
            load.append(timed([arguments.ossiform, "--from", big]))
            for name in os.listdir(out):
                os.remove(os.path.join(out, name))
            dump.append(timed([arguments.ossiform, "--from", big, "--nofilter", "--csv", out, "x.csv", "3d"]))
            seconds, frames = module_seconds(arguments.module_dir, big)
            module.append(seconds)
        load_s, dump_s, module_s = (statistics.median(v) for v in (load, dump, module))
        print(f"file: {os.path.getsize(big) / 1e6:.1f} MB, {frames} frames; median of {arguments.runs} runs")
        print(f"program load (--from)            {load_s:8.3f} s")
        print(f"program load + 3D dump           {dump_s:8.3f} s")
        print(f"module load + positions_3d       {module_s:8.3f} s")
        print(f"module / program load + 3D dump  {module_s / dump_s:8.2f}  (goal: at most 1)")
        # pybvh cannot be installed here (no Python package index): its time is
        # the published one, from another machine, and is shown beside this
        # run's figures rather than divided by them.
        print(f"pybvh, published (not this run)  {PYBVH_SECONDS:8.3f} s")
    finally:
        if not arguments.scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
