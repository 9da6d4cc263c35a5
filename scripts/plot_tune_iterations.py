#!/usr/bin/env python3
"""Plots what `ossiform --tuneIterations` prints on standard output: the 3D
error in millimetres and the solves per second against the number of
iterations, one line per test of the grid. Needs gnuplot.

    build/ossiform --from Motions/example.bvh --tuneIterations 0 0 0 0.01 5 30 0 > tune.txt
    scripts/plot_tune_iterations.py tune.txt tune.png

Each test is a block of lines "iterations error_mm fps test" ended by a blank
line pair; test k of target frame T started from frame T minus 5, 40, 60 or 80.
A test that ran no solve leaves an empty block and no line in the plot.
"""
import os
import shutil
import subprocess
import sys
import tempfile

FIRST_TARGET, TARGET_STEP = 60, 30
SOURCE_OFFSETS = (5, 40, 60, 80)


def blocks_of(text):
    """The tests in order, each a list of (iterations, error_mm, fps) rows."""
    blocks, rows, blank = [], [], 0
    for line in text.splitlines():
        if not line.strip():
            blank += 1
            if blank == 2:
                blocks.append(rows)
                rows, blank = [], 0
            continue
        blank = 0
        words = line.split()
        if len(words) != 4:
            raise ValueError(f"not a measurement line: {line!r}")
        rows.append((int(words[0]), float(words[1]), float(words[2])))
    if rows:
        blocks.append(rows)
    return blocks


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, output = sys.argv[1], sys.argv[2]
    if shutil.which("gnuplot") is None:
        sys.exit("plot_tune_iterations.py: gnuplot is not installed (apt-get install gnuplot-nox)")
    text = sys.stdin.read() if source == "-" else open(source).read()
    tests = []
    for index, rows in enumerate(blocks_of(text)):
        if rows:
            target = FIRST_TARGET + TARGET_STEP * (index // len(SOURCE_OFFSETS))
            start = target - SOURCE_OFFSETS[index % len(SOURCE_OFFSETS)]
            tests.append((f"{start} to {target}", rows))
    if not tests:
        sys.exit("plot_tune_iterations.py: no measurement lines (60 frames or fewer run no test)")

    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "tune.dat")
        with open(data, "w") as file:
            for _, rows in tests:
                file.writelines(f"{i} {error} {fps}\n" for i, error, fps in rows)
                file.write("\n\n")
        def panel(column, label):
            lines = ", ".join(f"'{data}' index {i} using 1:{column} with linespoints pt 7 ps 0.5 "
                              f"title '{title}'" for i, (title, _) in enumerate(tests))
            return f"set ylabel '{label}'\nplot {lines}\n"
        script = (
            "set terminal pngcairo size 1400,560 noenhanced font 'sans,10'\n"
            f"set output '{output}'\n"
            "set multiplot layout 1,2 title 'Inverse kinematics: body problem, frames of the grid "
            "(source to target)'\n"
            "set xlabel 'iterations'\nset grid\nset key outside right top box\n"
            + panel(2, "3D error (mm)") + panel(3, "solves per second")
            + "unset multiplot\n")
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    print(f"{output}: {len(tests)} tests")


if __name__ == "__main__":
    main()
