"""The dataset loader and the README's pandas snippet on the example dataset:
the arrays must hold exactly the numbers of the CSV text, joint by joint."""
import csv
import os
import re
import subprocess
import sys

from script_test_support import paths, run, scratch, skip

source, binary = paths()
try:
    import numpy as np
except ImportError:
    skip("numpy and pandas are not installed for this Python (apt-get install python3-pandas)")
sys.path.insert(0, os.path.join(source, "scripts"))
import load_dataset  # noqa: E402

work = scratch("load_dataset")
os.makedirs(os.path.join(work, "dataset"))
run([binary, "--from", os.path.join(source, "Motions", "example.bvh"),
     "--csv", os.path.join(work, "dataset"), "example.csv", "all"])


def columns_of(path):
    with open(path, newline="") as file:
        rows = list(csv.reader(file))
    return rows[0], [[float(value) for value in row] for row in rows[1:]]


failures = []
for kind, loader, prefixes in (("2d", load_dataset.load_2d, ("2DX_", "2DY_", "visible_")),
                               ("3d", load_dataset.load_3d, ("3DX_", "3DY_", "3DZ_"))):
    path = os.path.join(work, "dataset", f"{kind}_example.csv")
    header, rows = columns_of(path)
    points, names = loader(path)
    if points.shape != (len(rows), len(header) // 3, 3):
        failures.append(f"{kind}: shape {points.shape}, rows {len(rows)}, columns {len(header)}")
        continue
    for j, name in enumerate(names):
        if [prefix + name for prefix in prefixes] != header[3 * j:3 * j + 3]:
            failures.append(f"{kind}: joint {j} named {name}, header {header[3 * j:3 * j + 3]}")
    # Every number, at its (frame, joint, coordinate), as the text gives it.
    text = np.array(rows, dtype=np.float32).reshape(points.shape)
    if not np.array_equal(points, text):
        failures.append(f"{kind}: values differ from the CSV text")
    if kind == "2d" and not set(np.unique(points[:, :, 2])) <= {0.0, 1.0}:
        failures.append("2d: visibility flags other than 0 and 1")

# A name that occurs twice in the capture keeps its spelling: the names are
# those of the header, not pandas' renamed columns.
twice = os.path.join(work, "twice.bvh")
with open(twice, "w") as file:
    file.write("HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n"
               "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
               "  JOINT knot\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
               "    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n"
               "  JOINT knot\n  {\n    OFFSET 0 -10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
               "    End Site\n    {\n      OFFSET 0 -5 0\n    }\n  }\n}\n"
               "MOTION\nFrames: 1\nFrame Time: 0.04\n0 0 -100 0 0 0 0 0 0 0 0 0\n")
os.makedirs(os.path.join(work, "twice"))
run([binary, "--from", twice, "--csv", os.path.join(work, "twice"), "t.csv", "all"])
for kind, loader in (("2d", load_dataset.load_2d), ("3d", load_dataset.load_3d)):
    path = os.path.join(work, "twice", f"{kind}_t.csv")
    header, rows = columns_of(path)
    points, names = loader(path)
    if names != [column[4:] for column in header[0::3]] or names.count("knot") != 2:
        failures.append(f"{kind}: names {names} are not those of the header {header[0::3]}")
    if not np.array_equal(points, np.array(rows, dtype=np.float32).reshape(points.shape)):
        failures.append(f"{kind}: values of the repeated names differ from the CSV text")

# As a program: a folder stands for its 2D and 3D files; a file whose rows do
# not fit its header is named and makes the status 1.
program = os.path.join(source, "scripts", "load_dataset.py")
listed = subprocess.run([sys.executable, program, os.path.join(work, "twice")],
                        capture_output=True, text=True)
if listed.returncode != 0 or [line.split(":")[0] for line in listed.stdout.splitlines()] != \
        [os.path.join(work, "twice", name) for name in ("2d_t.csv", "3d_t.csv")]:
    failures.append(f"a folder: status {listed.returncode}, {listed.stdout!r} {listed.stderr!r}")
torn = os.path.join(work, "twice", "2d_torn.csv")
with open(os.path.join(work, "twice", "2d_t.csv")) as file:
    text = file.read()
with open(torn, "w") as file:
    file.write(text + "0.5,0.5\n")
broken = subprocess.run([sys.executable, program, torn], capture_output=True, text=True)
if broken.returncode != 1 or not broken.stderr.startswith(f"load_dataset.py: {torn}: "):
    failures.append(f"a torn file: status {broken.returncode}, {broken.stderr!r}")

# The README's snippet, run where `make run` leaves the dataset.
readme = open(os.path.join(source, "README.md")).read()
match = re.search(r"<!-- snippet: load-2d -->\s*```python\n(.*?)```", readme, re.S)
if not match:
    failures.append("README.md has no python block after <!-- snippet: load-2d -->")
else:
    namespace = {}
    os.chdir(work)
    exec(compile(match.group(1), "README.md snippet", "exec"), namespace)
    header, rows = columns_of(os.path.join(work, "dataset", "2d_example.csv"))
    if namespace.get("points") is None or namespace["points"].shape != (len(rows), len(header) // 3, 3):
        failures.append("README snippet: `points` is not (frames, joints, 3)")
    elif not np.array_equal(namespace["points"],
                            np.array(rows, dtype=np.float32).reshape(namespace["points"].shape)):
        failures.append("README snippet: `points` differs from the CSV text")
    if namespace.get("names") != [column[4:] for column in header[0::3]]:
        failures.append("README snippet: `names` are not the joint names of the header")

if failures:
    sys.exit("\n".join(failures))
print("dataset loader and README snippet agree with the CSV text")
