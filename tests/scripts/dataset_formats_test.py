"""The COCO keypoints file and the NumPy archive of --coco and --npz, read by
numpy and json as training code reads them, against the CSV rows of the same
run: same frames in the same order, same visibility, pixels = normalised x
size, the same 3D positions; a validator of the COCO format written from its
description; the merge of the files of four processes; and runs whose output
cannot be written."""
import csv
import glob
import json
import math
import os
import shutil
import subprocess
import sys
import time

from script_test_support import paths, read, real_data, run, scratch, skip

source, binary = paths()
try:
    import numpy as np
except ImportError:
    skip("numpy is not installed for this Python (apt-get install python3-numpy)")

example = os.path.join(source, "Motions", "example.bvh")
merge_script = os.path.join(source, "scripts", "merge_datasets.py")
work = scratch("dataset_formats")
failures = []


def fail(message):
    failures.append(message)


def csv_rows(path):
    """Header and rows; the provenance fields of --provenance (source,
    frame) are set apart, under the key "provenance" of the result."""
    with open(path, newline="") as file:
        rows = list(csv.reader(file))
    if rows[0][:2] == ["source", "frame"]:
        provenance[path] = [(row[0], int(row[1])) for row in rows[1:]]
        return rows[0][2:], [row[2:] for row in rows[1:]]
    return rows[0], rows[1:]


provenance = {}


def dataset(folder, words, name="d"):
    """Runs the dump into a new folder with both formats; the CSV rows and
    the two files."""
    os.makedirs(folder)
    run([binary] + words + ["--csv", folder, name + ".csv", "all", "--coco", "--npz"])
    with open(os.path.join(folder, name + ".coco.json"), encoding="utf-8") as file:
        coco = json.load(file)
    with np.load(os.path.join(folder, name + ".npz"), allow_pickle=False) as archive:
        arrays = {key: archive[key] for key in archive.files}
    rows = {kind: csv_rows(os.path.join(folder, f"{kind}_{name}.csv")) for kind in ("2d", "3d", "bvh")}
    rows["provenance"] = provenance.get(os.path.join(folder, f"2d_{name}.csv"))
    return rows, coco, arrays


def validate_coco(document, label):
    """The COCO keypoints format: an info object, one list each of images,
    annotations, licenses and categories; per annotation 3 values per keypoint
    of its category, v in {0, 1, 2} with x = y = 0 for v = 0, num_keypoints the
    count of v > 0, a bbox [x, y, w, h] holding the labelled points, area w*h;
    the skeleton 1-based pairs of keypoints; ids unique and references
    resolved."""
    problems = []
    number = (int, float)
    for key in ("images", "annotations", "categories", "licenses"):
        if not isinstance(document.get(key), list):
            return [f"{label}: no list of {key}"]
    if not isinstance(document.get("info"), dict):
        problems.append(f"{label}: no info object")
    categories = {}
    for category in document["categories"]:
        names = category.get("keypoints")
        if not isinstance(category.get("id"), int) or not isinstance(category.get("name"), str) or \
                not isinstance(names, list) or not all(isinstance(n, str) for n in names):
            problems.append(f"{label}: category {category} lacks id, name or keypoint names")
            continue
        for edge in category.get("skeleton", []):
            if not (isinstance(edge, list) and len(edge) == 2 and
                    all(isinstance(i, int) and 1 <= i <= len(names) for i in edge)):
                problems.append(f"{label}: skeleton edge {edge} is not a 1-based pair")
        categories[category["id"]] = category
    if len(categories) != len(document["categories"]):
        problems.append(f"{label}: category ids repeat")
    images = {}
    for image in document["images"]:
        if not isinstance(image.get("id"), int) or image["id"] in images:
            problems.append(f"{label}: image id {image.get('id')} missing or repeated")
        if not all(isinstance(image.get(key), int) and image[key] > 0 for key in ("width", "height")) \
                or not isinstance(image.get("file_name"), str):
            problems.append(f"{label}: image {image.get('id')} lacks width, height or file_name")
        images[image.get("id")] = image
    seen = set()
    for annotation in document["annotations"]:
        ident = annotation.get("id")
        if not isinstance(ident, int) or ident in seen:
            problems.append(f"{label}: annotation id {ident} missing or repeated")
        seen.add(ident)
        if annotation.get("image_id") not in images:
            problems.append(f"{label}: annotation {ident} names no image")
        category = categories.get(annotation.get("category_id"))
        if category is None:
            problems.append(f"{label}: annotation {ident} names no category")
            continue
        values = annotation.get("keypoints")
        if not isinstance(values, list) or len(values) != 3 * len(category["keypoints"]):
            problems.append(f"{label}: annotation {ident} has not 3 values per keypoint")
            continue
        triples = [values[i:i + 3] for i in range(0, len(values), 3)]
        if not all(isinstance(x, number) and isinstance(y, number) and v in (0, 1, 2) and
                   isinstance(v, int) for x, y, v in triples):
            problems.append(f"{label}: annotation {ident} has values of the wrong kind")
            continue
        if any(v == 0 and (x != 0 or y != 0) for x, y, v in triples):
            problems.append(f"{label}: annotation {ident} places a keypoint it does not label")
        labelled = [(x, y) for x, y, v in triples if v > 0]
        if annotation.get("num_keypoints") != len(labelled):
            problems.append(f"{label}: annotation {ident} counts {annotation.get('num_keypoints')} "
                            f"keypoints, labels {len(labelled)}")
        box = annotation.get("bbox")
        if not (isinstance(box, list) and len(box) == 4 and all(isinstance(b, number) for b in box)
                and box[2] >= 0 and box[3] >= 0):
            problems.append(f"{label}: annotation {ident} has no bbox [x, y, w, h]")
            continue
        slack = 1e-3
        if any(not (box[0] - slack <= x <= box[0] + box[2] + slack and
                    box[1] - slack <= y <= box[1] + box[3] + slack) for x, y in labelled):
            problems.append(f"{label}: annotation {ident}: bbox {box} leaves out a labelled keypoint")
        if not math.isclose(annotation.get("area", -1), box[2] * box[3], rel_tol=1e-5, abs_tol=1e-3):
            problems.append(f"{label}: annotation {ident}: area is not w*h")
        if annotation.get("iscrowd") != 0:
            problems.append(f"{label}: annotation {ident} is a crowd")
    return problems


def compare(rows, coco, arrays, label, expected_frames=None):
    """The archive and the COCO file against the CSV rows of the same run."""
    header2d, rows2d = rows["2d"]
    header3d, rows3d = rows["3d"]
    names = arrays["keypoint_names"].tolist()
    F, K = arrays["visibility"].shape
    width, height = arrays["image_size"].tolist()
    checks = [
        (arrays["keypoints_2d"].dtype == np.float32 and arrays["keypoints_2d"].shape == (F, K, 2),
         "keypoints_2d is not float32 (F, K, 2)"),
        (arrays["keypoints_3d"].dtype == np.float32 and arrays["keypoints_3d"].shape == (F, K, 3),
         "keypoints_3d is not float32 (F, K, 3)"),
        (arrays["visibility"].dtype == np.uint8, "visibility is not uint8"),
        (arrays["frame"].dtype == np.int32 and arrays["frame"].shape == (F,), "frame is not int32 (F,)"),
        (arrays["edges"].dtype == np.int32 and arrays["edges"].ndim == 2, "edges is not int32 (E, 2)"),
        (arrays["mirror"].dtype == np.int32 and arrays["mirror"].ndim == 2, "mirror is not int32 (M, 2)"),
        (arrays["camera_K"].shape == (3, 3) and arrays["camera_R"].shape == (3, 3) and
         arrays["camera_t"].shape == (3,), "the camera arrays have the wrong shapes"),
        (len(arrays["sources"]) == len(arrays["frame_time"]) == 1, "one source, one frame time"),
        (F == len(rows2d) == len(rows3d), f"{F} frames, CSV rows {len(rows2d)} and {len(rows3d)}"),
        (names == [column[4:] for column in header3d[0::3]], "keypoint names are not the 3D columns"),
        (len(coco["images"]) == len(coco["annotations"]) == F, "COCO holds not one image per frame"),
        (coco["categories"][0]["keypoints"] == names, "COCO names differ from the archive's"),
        ([[a + 1, b + 1] for a, b in arrays["edges"].tolist()] == coco["categories"][0]["skeleton"],
         "COCO skeleton is not the archive's edges, 1-based"),
    ]
    for good, message in checks:
        if not good:
            fail(f"{label}: {message}")
    if failures:
        return
    if rows["provenance"] is not None:
        # The source and frame of every CSV row are those of the archive's
        # row and of the COCO image.
        archive = [(arrays["sources"][s], f) for s, f in zip(arrays["source"].tolist(),
                                                              arrays["frame"].tolist())]
        images = [(image["source"], image["frame"]) for image in coco["images"]]
        if archive != rows["provenance"] or images != rows["provenance"]:
            fail(f"{label}: sources and frames differ from the CSV provenance fields")
    if expected_frames is not None and arrays["frame"].tolist() != expected_frames:
        fail(f"{label}: frames {arrays['frame'].tolist()[:10]}..., expected {expected_frames[:10]}...")
    # 3D: every keypoint is a 3D column.
    # (a keypoint of a layout that the skeleton lacks has empty fields, NaN in the archive)
    csv3d = np.array([[float(value) if value else math.nan for value in row] for row in rows3d],
                     dtype=np.float64).reshape(F, K, 3)
    if not np.allclose(arrays["keypoints_3d"].astype(np.float64), csv3d, rtol=0, atol=1e-6,
                       equal_nan=True):
        fail(f"{label}: keypoints_3d differ from the 3D rows")
    # 2D: the 2D columns are the keypoints the 2D file shows.
    shown = [names.index(column[4:]) for column in header2d[0::3]]
    hidden = sorted(set(range(K)) - set(shown))
    pixels = arrays["keypoints_2d"].astype(np.float64)
    visibility = arrays["visibility"]
    for f, row in enumerate(rows2d):
        for g, k in enumerate(shown):
            x, y, visible = row[3 * g:3 * g + 3]
            nx, ny = float(x), float(y)
            if (x, y, visible) == ("0", "0", "0"):  # erased, or a keypoint the skeleton lacks
                expected = 0
            elif nx == 0.0 and ny == 0.0 and visible == "0":  # behind the camera
                expected = 0
            elif 0.0 <= nx <= 1.0 and 0.0 <= ny <= 1.0:
                expected = 2 if visible == "1" else 1
            else:
                expected = 0
            if visibility[f, k] != expected:
                fail(f"{label}: frame {f} keypoint {names[k]}: v {visibility[f, k]}, CSV {row[3 * g:3 * g + 3]}")
            elif expected and (abs(pixels[f, k, 0] / width - nx) > 1e-6 or
                               abs(pixels[f, k, 1] / height - ny) > 1e-6):
                fail(f"{label}: frame {f} keypoint {names[k]}: {pixels[f, k]} px, CSV {x}, {y}")
            elif not expected and (pixels[f, k] != 0).any():
                fail(f"{label}: frame {f} keypoint {names[k]} unlabelled at {pixels[f, k]}")
        if len(failures) > 20:
            return
    if hidden and visibility[:, hidden].any():
        fail(f"{label}: keypoints hidden in the 2D file are labelled")
    # The camera explains the pixels: K (R X + t), divided by its third value.
    camera = (arrays["camera_R"].astype(np.float64) @ arrays["keypoints_3d"].astype(np.float64)
              .reshape(-1, 3).T).T + arrays["camera_t"]
    projected = (arrays["camera_K"].astype(np.float64) @ camera.T).T
    projected = (projected[:, :2] / projected[:, 2:]).reshape(F, K, 2)
    labelled = visibility > 0
    if labelled.any() and np.abs(projected[labelled] - pixels[labelled]).max() > 0.05:
        fail(f"{label}: the camera puts keypoints up to "
             f"{np.abs(projected[labelled] - pixels[labelled]).max()} px from their pixels")
    # COCO and the archive hold the same floats.
    source_name = arrays["sources"][0]
    for f, (image, annotation) in enumerate(zip(coco["images"], coco["annotations"])):
        values = np.array(annotation["keypoints"], dtype=np.float64).reshape(K, 3)
        if annotation["image_id"] != image["id"] or image["frame"] != arrays["frame"][f] or \
                image["source"] != source_name or [image["width"], image["height"]] != [width, height]:
            fail(f"{label}: COCO image {f} is {image}, archive frame {arrays['frame'][f]}")
        if not (np.array_equal(values[:, 2], visibility[f]) and
                np.array_equal(values[:, :2].astype(np.float32), arrays["keypoints_2d"][f])):
            fail(f"{label}: COCO annotation {f} differs from the archive")
        if len(failures) > 20:
            return
    for problem in validate_coco(coco, label):
        fail(problem)


# The example, with occlusions: visible, occluded and every joint.
rows, coco, arrays = dataset(os.path.join(work, "example"), ["--from", example, "--occlusions"])
compare(rows, coco, arrays, "example", expected_frames=list(range(300)))
if not (set(np.unique(arrays["visibility"]).tolist()) == {1, 2}):
    fail(f"example: visibility {np.unique(arrays['visibility'])}, expected occluded and visible")
if not np.array_equal(np.array(coco.get("ossiform", {}).get("camera", {}).get("K"), dtype=np.float32),
                      arrays["camera_K"]):
    fail(f"example: the COCO camera {coco.get('ossiform')} is not the archive's")
if [image["file_name"] for image in coco["images"][:2]] != ["example_000000", "example_000001"]:
    fail(f"example: image names {[image['file_name'] for image in coco['images'][:2]]}")
names = arrays["keypoint_names"].tolist()
for left, right in arrays["mirror"].tolist():
    if names[left][:8] == "EndSite_":
        pair = (names[left][8:], names[right][8:])
    else:
        pair = (names[left], names[right])
    if not (pair[0][:1] == "l" and pair[1] == "r" + pair[0][1:]):
        fail(f"example: mirror pair {names[left]}, {names[right]}")
if ["lhip", "rhip"] not in [[names[a], names[b]] for a, b in arrays["mirror"].tolist()]:
    fail("example: lhip and rhip are not a mirror pair")
for a, b in arrays["edges"].tolist()[:3]:
    if not (0 <= a < len(names) and 0 <= b < len(names)):
        fail(f"example: edge {a}, {b}")

# The body so near that part of it is behind the camera, without filters:
# those keypoints, and those outside the image, are missing.
rows, coco, arrays = dataset(os.path.join(work, "near"),
                             ["--from", example, "--nofilter", "--occlusions",
                              "--offsetPositionRotation", "0", "0", "-3000", "0", "0", "0"])
compare(rows, coco, arrays, "near", expected_frames=list(range(300)))
behind = sum(row[3 * g:3 * g + 3] == ["0.000000", "0.000000", "0"]
             for row in rows["2d"][1] for g in range(len(row) // 3))
if behind == 0 or not (arrays["visibility"] == 0).any() or not (arrays["visibility"] == 2).any():
    fail(f"near: {behind} keypoints behind the camera; the case needs some, and some visible")

# A filtered run: the body moved so far aside that the out-of-image filter
# drops some frames, a selection, a joint hidden in 2D and one erased. The
# frames kept are those of the same run without filters whose joints all lie
# in the image; their BVH rows are those of the unfiltered run.
moved = ["--from", example, "--offsetPositionRotation", "3000", "0", "0", "0", "0", "0"]
selection = ["--selectJoints", "0", "6", "hip", "lhip", "lknee", "rhip", "rknee", "rhand",
             "--hide2DLocationOfJoints", "0", "1", "lknee", "--eraseJoints", "1", "rhand"]
all_rows, _, _ = dataset(os.path.join(work, "unfiltered"), moved + ["--nofilter"])
header, every_row = all_rows["2d"]
inside = [f for f, row in enumerate(every_row)
          if all(0.0 <= float(value) <= 1.0 for value in row[0::3] + row[1::3])]
filtered = os.path.join(work, "filtered")
rows, coco, arrays = dataset(filtered, moved + selection + ["--svg", filtered, "--provenance"])
if rows["provenance"] is None:
    fail("filtered: the CSV files have no provenance fields")
# With --svg an image is the drawing of its frame, in the dataset's folder.
if [image["file_name"] for image in coco["images"]] != [f"{f:06d}.svg" for f in inside] or \
        not all(os.path.isfile(os.path.join(filtered, image["file_name"])) for image in coco["images"]):
    fail(f"filtered: image names {[image['file_name'] for image in coco['images'][:3]]}...")
if not 0 < len(inside) < 300:
    fail(f"filtered: {len(inside)} frames in the image, the case needs some out of it")
compare(rows, coco, arrays, "filtered", expected_frames=inside)
_, selected_bvh = all_rows["bvh"]
filtered_bvh_header, filtered_bvh = rows["bvh"]
unfiltered_header = all_rows["bvh"][0]
# The erased joint's channels are zero in the filtered run.
kept = [g for g, column in enumerate(filtered_bvh_header) if not column.startswith("rhand_")]
columns = [unfiltered_header.index(filtered_bvh_header[g]) for g in kept]
if not kept or [[row[g] for g in kept] for row in filtered_bvh] != \
        [[selected_bvh[f][c] for c in columns] for f in inside]:
    fail("filtered: the BVH rows of the frames kept are not those of the unfiltered run")
if sorted(arrays["keypoint_names"].tolist()) != sorted(["hip", "lhip", "lknee", "rhip", "rknee", "rhand"]):
    fail(f"filtered: keypoints {arrays['keypoint_names'].tolist()}")

# The same frames give the same bytes: the example again, later (zip dates
# have a resolution of two seconds) and on seven threads.
time.sleep(2.1)
again = os.path.join(work, "again")
os.makedirs(again)
run([binary, "--threads", "7", "--from", example, "--occlusions", "--csv", again, "d.csv", "all",
     "--coco", "--npz"])
for name in ("d.coco.json", "d.npz"):
    if read(os.path.join(again, name)) != read(os.path.join(work, "example", name)):
        fail(f"{name}: another run of the same frames wrote other bytes")

# COCO's 17 keypoints: names, bones and pairs are the layout's, in its order
# (the preset text of layouts/coco17.layout), and the values those of the CSV rows.
with open(os.path.join(source, "layouts", "coco17.layout")) as file:
    statements = [line.split("#")[0].split() for line in file]
layout_names = [words[0] for words in statements if len(words) == 2 and words[0] not in ("edge", "mirror")]
layout_pairs = {kind: [[layout_names.index(a), layout_names.index(b)]
                       for word, a, b in (w for w in statements if len(w) == 3) if word == kind]
                for kind in ("edge", "mirror")}


def compare_layout(rows, coco, arrays, label):
    compare(rows, coco, arrays, label)
    if arrays["keypoint_names"].tolist() != layout_names or \
            arrays["edges"].tolist() != layout_pairs["edge"] or \
            arrays["mirror"].tolist() != layout_pairs["mirror"]:
        fail(f"{label}: keypoints {arrays['keypoint_names'].tolist()}, edges or mirror pairs "
             "are not those of the layout")


rows, coco, arrays = dataset(os.path.join(work, "coco17"),
                             ["--from", example, "--occlusions", "--layout", "coco17"])
compare_layout(rows, coco, arrays, "example, coco17")
if len(layout_names) != 17:
    fail(f"coco17 has {len(layout_names)} keypoints")

# A real capture, when the data folder is there.
if os.environ.get("OSSIFORM_BVH_DATA") and os.path.isdir(os.environ["OSSIFORM_BVH_DATA"]):
    capture = os.path.join(real_data(), "mixamo_walk_69f.bvh")
    placed = ["--from", capture, "--offsetPositionRotation", "0", "0", "3000", "0", "0", "0",
              "--occlusions"]
    rows, coco, arrays = dataset(os.path.join(work, "real"), placed)
    compare(rows, coco, arrays, "real capture")
    if len(arrays["frame"]) == 0:
        fail("real capture: no frame was kept")
    rows, coco, arrays = dataset(os.path.join(work, "real coco17"), placed + ["--layout", "coco17"])
    compare_layout(rows, coco, arrays, "real capture, coco17")
    if len(arrays["frame"]) == 0 or not (arrays["visibility"] == 2).any():
        fail("real capture, coco17: no frame with visible keypoints was kept")
else:
    print("real capture skipped: set OSSIFORM_BVH_DATA to the folder of BVH files")

# Four processes at once into one dataset: four files each, no name twice,
# and the merge holds all their frames with unique ids. Two of them read the
# motion under another name, which the merged archive lists as a second source.
shared = os.path.join(work, "shared")
os.makedirs(shared)
other = os.path.join(work, "other.bvh")
shutil.copyfile(example, other)
processes = [subprocess.Popen([binary, "--from", example if p < 2 else other, "--csv", shared,
                               "s.csv", "2d", "--coco", "--npz"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
             for p in range(4)]
for process in processes:
    _, err = process.communicate()
    if process.returncode != 0:
        fail(f"shared: a process ended with {process.returncode}: {err[-500:]!r}")
jsons = sorted(glob.glob(os.path.join(shared, "s*.coco.json")))
archives = sorted(glob.glob(os.path.join(shared, "s*.npz")))
expected_names = ["s.coco.json", "s.1.coco.json", "s.2.coco.json", "s.3.coco.json"]
if sorted(os.path.basename(path) for path in jsons) != sorted(expected_names) or len(archives) != 4:
    fail(f"shared: files {sorted(os.listdir(shared))}")
if [name for name in os.listdir(shared) if name.startswith(".")]:
    fail(f"shared: temporary files left: {os.listdir(shared)}")
merged_json = os.path.join(work, "merged.coco.json")
merged_npz = os.path.join(work, "merged.npz")
run([sys.executable, merge_script, merged_json] + jsons)
run([sys.executable, merge_script, merged_npz] + archives)
with open(merged_json, encoding="utf-8") as file:
    merged = json.load(file)
for problem in validate_coco(merged, "merged"):
    fail(problem)
if [image["id"] for image in merged["images"]] != list(range(1, 1201)) or \
        [a["id"] for a in merged["annotations"]] != list(range(1, 1201)):
    fail("merged: ids are not 1 to 1200")
parts = []
for path in jsons:
    with open(path, encoding="utf-8") as file:
        parts.append(json.load(file))
if [(i["source"], i["frame"], a["keypoints"]) for i, a in zip(merged["images"], merged["annotations"])] != \
        [(i["source"], i["frame"], a["keypoints"]) for part in parts
         for i, a in zip(part["images"], part["annotations"])]:
    fail("merged: the images and annotations are not those of the four files in order")
with np.load(merged_npz, allow_pickle=False) as archive:
    joined = {key: archive[key] for key in archive.files}
inputs = []
for path in archives:
    with np.load(path, allow_pickle=False) as archive:
        inputs.append({key: archive[key] for key in archive.files})
if joined["keypoints_2d"].shape[0] != 1200 or \
        not np.array_equal(joined["keypoints_2d"], np.concatenate([a["keypoints_2d"] for a in inputs])) or \
        not np.array_equal(joined["frame"], np.concatenate([a["frame"] for a in inputs])):
    fail("merged archive: the frames are not those of the four archives in order")
if sorted(joined["sources"].tolist()) != sorted([example, other]) or len(joined["frame_time"]) != 2:
    fail(f"merged archive: sources {joined['sources']}, frame times {joined['frame_time']}")
if [joined["sources"][s] for s in joined["source"].tolist()] != \
        [a["sources"][0] for a in inputs for _ in range(len(a["frame"]))]:
    fail("merged archive: the source of a frame is wrong")
# Inputs that describe other keypoints are not joined.
with_other_keypoints = os.path.join(work, "few")
os.makedirs(with_other_keypoints)
run([binary, "--from", example, "--selectJoints", "0", "2", "hip", "lhip", "--csv",
     with_other_keypoints, "s.csv", "2d", "--coco", "--npz"])
for out, first, second in ((os.path.join(work, "refused.coco.json"), jsons[0],
                            os.path.join(with_other_keypoints, "s.coco.json")),
                           (os.path.join(work, "refused.npz"), archives[0],
                            os.path.join(with_other_keypoints, "s.npz"))):
    result = subprocess.run([sys.executable, merge_script, out, first, second],
                            capture_output=True, text=True)
    if result.returncode != 1 or os.path.exists(out) or "differ" not in result.stderr:
        fail(f"merge of other keypoints: status {result.returncode}, {result.stderr!r}")

# A folder that does not exist: the CSV files take no rows, nor do the
# formats, and the messages say so; nothing is left and the status is 1.
missing = os.path.join(work, "missing")
result = subprocess.run([binary, "--from", example, "--csv", missing, "m.csv", "2d", "--coco",
                         "--npz"], capture_output=True, text=True)
for name in ("m.coco.json", "m.npz"):
    if f"Not written: {os.path.join(missing, name)}, as the CSV files of its dataset take no rows" \
            not in result.stderr:
        fail(f"missing folder: no error for {name}: {result.stderr[-800:]!r}")
if os.path.exists(missing):
    fail("missing folder: it was created")
if result.returncode != 1:
    fail(f"missing folder: status {result.returncode}")

shutil.rmtree(work)
if failures:
    print("\n".join(failures[:40]))
    sys.exit(1)
print("the COCO file and the NumPy archive match the CSV rows")
