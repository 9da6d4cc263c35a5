#!/usr/bin/env python3
"""Time the dataset dump against the reference figures, in one run, as ratios.

Two command lines are timed, as users run them:
  - forward kinematics and the 3D CSV of every frame (--nofilter: the
    camera would drop this file's poses, in centimetres) of a 17 MB file of
    45,500 frames and 24 joints (mocapbank_455f.bvh of OSSIFORM_BVH_DATA a
    hundred times over, made by make_big_bvh.py --verbatim), with the load
    and without it (thread_ratios.py --threejs times three.js making the same
    dataset in the same turns, for the ratio of the goal);
  - the 2D, 3D and BVH files of the example armature (make_big_bvh.py
    --frames, 100,000 frames by default), in frames per second of the dump
    alone, against the goal of 50,000.
Each is the median of RUNS runs, with the load alone (--from only) timed as
well and subtracted for "the dump alone"; the runs of all command lines take
turns, so that a change in the machine's load spreads over all of them. With
--baseline, a second ossiform (another revision) is timed in the same turns.
With --bench-dir, the micro-benchmarks of the number text and of forward
kinematics in that build are run too (median of 5 repetitions).

Usage: dump_ratios.py --ossiform PATH [--baseline PATH] [--bench-dir DIR]
                      [--runs N] [--frames N] [--scratch DIR]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

EXAMPLE_GOAL_FRAMES = 50000.0   # median frames/s of the dump alone, 2D + 3D + BVH
BIG_FRAMES = 45500


def timed_run(command, output_dir, cores=None):
    """Wall and processor seconds of one run, standard streams thrown away; on
    the processors `cores` (a set of numbers) when given."""
    if output_dir is not None:
        shutil.rmtree(output_dir, ignore_errors=True)
        os.makedirs(output_dir)
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        if cores:
            os.sched_setaffinity(0, cores)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        os.execv(command[0], command)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("dump_ratios: %s ended with status %d" % (" ".join(command),
                                                            os.waitstatus_to_exitcode(status)))
    return wall, usage.ru_utime + usage.ru_stime


def make_input(here, arguments, path):
    if not os.path.isfile(path):
        subprocess.run([sys.executable, os.path.join(here, "make_big_bvh.py")] + arguments + [path],
                       check=True, stdout=subprocess.DEVNULL)
    return path


def micro_benchmarks(bench_dir):
    """Median real time in ns of the benchmarks that give the per-part figures."""
    wanted = {
        "dump_bench": "BM_FixedFloatText|BM_SnprintfText",
        "kinematics_bench": "BM_LoadTransformForFrame",
    }
    medians = {}
    for program, pattern in wanted.items():
        path = os.path.join(bench_dir, program)
        if not os.access(path, os.X_OK):
            print("(no %s in %s)" % (program, bench_dir))
            continue
        result = subprocess.run(
            [path, "--benchmark_filter=^(%s)$" % pattern, "--benchmark_repetitions=5",
             "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
            check=True, capture_output=True, text=True)
        for entry in json.loads(result.stdout)["benchmarks"]:
            if entry.get("aggregate_name") == "median":
                scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry["time_unit"]]
                medians[entry["run_name"]] = entry["real_time"] * scale
    return medians


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ossiform", required=True)
    parser.add_argument("--baseline", help="another ossiform, timed in the same turns")
    parser.add_argument("--bench-dir", help="build directory of the benchmark programs")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--frames", type=int, default=100000,
                        help="frames of the example armature's input (default 100000)")
    parser.add_argument("--scratch", help="directory of the inputs and outputs (default: new)")
    arguments = parser.parse_args()

    scratch = arguments.scratch or tempfile.mkdtemp(prefix="ossiform-ratios.")
    os.makedirs(scratch, exist_ok=True)
    data = os.environ.get("OSSIFORM_BVH_DATA", "")
    source455 = os.path.join(data, "mocapbank_455f.bvh")
    big = None
    if data and os.path.isfile(source455):
        big = make_input(here, ["--source", source455, "--verbatim", "--frames", str(BIG_FRAMES)],
                         os.path.join(scratch, "mocapbank_45500f.bvh"))
    else:
        print("OSSIFORM_BVH_DATA holds no mocapbank_455f.bvh: the 45,500-frame figure is skipped")
    # The name run_benchmarks.sh gives the same input, so that it is made once.
    example = make_input(here, ["--frames", str(arguments.frames)],
                         os.path.join(scratch, "dump_%d.bvh" % arguments.frames))

    programs = [("now", os.path.abspath(arguments.ossiform))]
    if arguments.baseline:
        programs.append(("baseline", os.path.abspath(arguments.baseline)))

    out = os.path.join(scratch, "out")
    # label -> (command, output directory or None)
    commands = {}
    for name, program in programs:
        if big:
            commands[(name, "big load")] = ([program, "--from", big], None)
            commands[(name, "big 3d")] = ([program, "--from", big, "--nofilter", "--csv", out, "d.csv", "3d"], out)
        commands[(name, "example load")] = ([program, "--from", example], None)
        commands[(name, "example all")] = (
            [program, "--from", example, "--csv", out, "d.csv", "all"], out)

    print("== machine")
    cpu = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    print("cpu: %s, %d processors seen, date %s" % (cpu, os.cpu_count() or 0,
                                                   time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())))
    if big:
        print("input: %s, %d bytes, %d frames" % (big, os.path.getsize(big), BIG_FRAMES))
    print("input: %s, %d bytes, %d frames" % (example, os.path.getsize(example), arguments.frames))

    walls = {key: [] for key in commands}
    cpus = {key: [] for key in commands}
    for _ in range(arguments.runs):
        for key, (command, output_dir) in commands.items():
            wall, processor = timed_run(command, output_dir)
            walls[key].append(wall)
            cpus[key].append(processor)
    wall = {key: statistics.median(v) for key, v in walls.items()}
    processor = {key: statistics.median(v) for key, v in cpus.items()}

    print("== command lines, median of %d runs taken in turns (wall s / cpu s)" % arguments.runs)
    for key in commands:
        print("%-9s %-13s %7.3f / %7.3f   (min %.3f, max %.3f)" % (
            key[0], key[1], wall[key], processor[key], min(walls[key]), max(walls[key])))

    print("== against the reference figures")
    for name, _ in programs:
        if big:
            whole = wall[(name, "big 3d")]
            alone = whole - wall[(name, "big load")]
            print("%-9s FK + 3D CSV, 45,500 frames: %.3f s with the load, %.3f s alone "
                  "(against three.js: thread_ratios.py --threejs)" % (name, whole, alone))
        alone = wall[(name, "example all")] - wall[(name, "example load")]
        alone_cpu = processor[(name, "example all")] - processor[(name, "example load")]
        rate = arguments.frames / alone if alone > 0 else 0
        rate_cpu = arguments.frames / alone_cpu if alone_cpu > 0 else 0
        print("%-9s example 2D+3D+BVH, dump alone: %.0f frames/s wall (%.2f of the goal 50,000), "
              "%.0f frames/s cpu (%.2f)" % (name, rate, rate / EXAMPLE_GOAL_FRAMES, rate_cpu,
                                            rate_cpu / EXAMPLE_GOAL_FRAMES))

    if arguments.bench_dir:
        print("== micro-benchmarks of %s (median of 5)" % arguments.bench_dir)
        medians = micro_benchmarks(arguments.bench_dir)
        if "BM_FixedFloatText" in medians:
            print("number text, 6 decimals: %.2f ns/number" % medians["BM_FixedFloatText"], end="")
            if "BM_SnprintfText" in medians:
                print(" (snprintf %.1f ns, x%.1f)" % (
                    medians["BM_SnprintfText"],
                    medians["BM_SnprintfText"] / medians["BM_FixedFloatText"]), end="")
            print()
        if "BM_LoadTransformForFrame" in medians:
            print("forward kinematics of one example pose: %.0f ns" %
                  medians["BM_LoadTransformForFrame"])
    print("scratch files are in %s" % scratch)


if __name__ == "__main__":
    main()
