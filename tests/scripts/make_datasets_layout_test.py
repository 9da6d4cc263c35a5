"""One training set from many captures: the batch script with -n and a
keypoint layout over the example and every real capture (each of another
skeleton and naming convention) builds one 2D and one 3D file under one header,
in millimetres, with every frame of every capture in rows that say where they
came from; a keypoint a capture lacks is NaN in the 3D file for pandas."""
import os
import shutil
import subprocess
import sys

from script_test_support import paths, read, real_data, scratch, skip

source, binary = paths()
data = real_data()
if shutil.which("parallel") is None:
    skip("GNU parallel is not installed (apt-get install parallel)")
try:
    import pandas
except ImportError:
    skip("pandas is not installed (apt-get install python3-pandas)")

sys.path.insert(0, os.path.join(source, "scripts"))
import load_dataset  # noqa: E402
import numpy  # noqa: E402

batch = os.path.join(source, "scripts", "make_datasets.sh")
work = scratch("make_datasets_layout")
captures = os.path.join(work, "captures")
os.makedirs(captures)
frames = {}
for path in [os.path.join(source, "Motions", "example.bvh")] + sorted(
        os.path.join(data, name) for name in os.listdir(data) if name.endswith(".bvh")):
    link = os.path.join(captures, os.path.basename(path))
    os.symlink(path, link)
    text = read(path).decode("utf-8", "replace")
    frames[link] = int(text.split("Frames:")[1].split()[0])

failures = []
coco = ["nose", "left_eye", "right_eye", "left_ear", "right_ear", "left_shoulder",
        "right_shoulder", "left_elbow", "right_elbow", "left_wrist", "right_wrist", "left_hip",
        "right_hip", "left_knee", "right_knee", "left_ankle", "right_ankle"]
for layout, first, count in (("coco17", "nose", 17), ("h36m17", "Hip", 17)):
    out = os.path.join(work, layout)
    result = subprocess.run([batch, "-j", "3", "-o", out, "-n", "all", "-b", binary, captures,
                             "--units", "auto", "mm", "--layout", layout, "--provenance",
                             "--nofilter"], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append(f"{layout}: status {result.returncode}: {result.stderr}")
        continue
    if os.path.exists(os.path.join(out, "bvh_all.csv")):
        failures.append(f"{layout}: a BVH file of mixed skeletons was written")
    tables = [pandas.read_csv(os.path.join(out, f"{kind}_all.csv")) for kind in ("2d", "3d")]
    for kind, table in zip(("2d", "3d"), tables):
        names = list(table.columns)
        if names[:2] != ["source", "frame"] or len(names) != 2 + 3 * count or \
                names[2] != ("2DX_" if kind == "2d" else "3DX_") + first:
            failures.append(f"{layout} {kind}: header {names[:5]}... of {len(names)} fields")
        if layout == "coco17" and names[2::3] != [("2DX_" if kind == "2d" else "3DX_") + name
                                                  for name in coco]:
            failures.append(f"{layout} {kind}: not COCO's keypoints in COCO's order")
        # Every frame of every capture once, in order within each capture.
        seen = {link: list(group["frame"]) for link, group in table.groupby("source")}
        for link, total in frames.items():
            if seen.get(link) != list(range(total)):
                failures.append(f"{layout} {kind}: frames of {os.path.basename(link)} are not 0 "
                                f"to {total - 1}")
    if list(tables[0]["source"]) != list(tables[1]["source"]) or \
            list(tables[0]["frame"]) != list(tables[1]["frame"]):
        failures.append(f"{layout}: row k of the 2D and 3D files are not the same frame")
    # The nose of COCO is in none of these captures: NaN in 3D, 0,0,0 in 2D.
    if layout == "coco17":
        if not tables[1]["3DX_nose"].isna().all() or (tables[0]["visible_nose"] != 0).any():
            failures.append("coco17: the missing nose is not NaN in 3D and 0 in 2D")
        if tables[1]["3DY_left_shoulder"].isna().any():
            failures.append("coco17: a shoulder is missing")
    # scripts/load_dataset.py reads the files, the provenance fields apart.
    points3d, names = load_dataset.load_3d(os.path.join(out, "3d_all.csv"))
    sources, frame_numbers = load_dataset.load_provenance(os.path.join(out, "2d_all.csv"))
    if points3d.shape != (len(tables[1]), count, 3) or names[0] != first or \
            sources != list(tables[0]["source"]) or list(frame_numbers) != list(tables[0]["frame"]):
        failures.append(f"{layout}: load_dataset.py read {points3d.shape}, {names[:2]}")
    elif layout == "coco17" and not numpy.isnan(points3d[:, 0]).all():
        failures.append("coco17: load_dataset.py does not give NaN for the missing nose")
    camera = read(os.path.join(out, "all.csv.camera.json")).decode()
    if '"mm"' not in camera:
        failures.append(f"{layout}: the camera file does not name millimetres: {camera[:200]}")

if failures:
    raise SystemExit("\n".join(failures))
print("ok")
