"""The camera file of a dataset, read the way its users read it: OpenCV's
cv2.projectPoints takes the 3D rows through the file's K, distortion, R and t
and must give back the 2D rows times width and height, within 0.01 pixel for
every point in front of the camera, with the default camera, --camera,
--randomize2D and keypoint layouts.

A point just in front of the camera plane lands far outside the image, up to
hundreds of thousands of pixels away; there the six decimals of the 3D rows
and the single precision of the tool's arithmetic move the pixel by more than
that. Every point may therefore differ by what those two account for besides:
the change of the projection when each camera coordinate moves by half a unit
of the sixth decimal plus two float steps of the largest coordinate of its
pose, and a millionth of the pixel's distance from the origin. For a point of
the image this adds less than a thousandth of a pixel.

Run by CTest as: /usr/bin/python3 THIS_FILE SOURCE_DIR OSSIFORM_BINARY
(status 77, reported as skipped, when numpy or OpenCV is missing)."""
import json
import os
import subprocess
import sys
import tempfile

SKIPPED = 77
TOLERANCE_PIXELS = 0.01

if len(sys.argv) < 3:
    sys.exit("usage: datasetCameraFile_opencv_test.py SOURCE_DIR OSSIFORM_BINARY")
source, binary = sys.argv[1], sys.argv[2]
try:
    import cv2
    import numpy as np
except ImportError as missing:
    print(f"SKIPPED: {missing.name} is not installed for this Python "
          "(apt-get install python3-opencv python3-numpy)")
    sys.exit(SKIPPED)

example = os.path.join(source, "Motions", "example.bvh")

# (name, capture, words between --from and --csv). The cameras are chosen so
# that a principal point taken as the image centre, or width and height
# swapped, or fx and fy swapped, would miss by many pixels.
cases = [
    ("default camera", example, []),
    ("--camera", example, ["--camera", "1280", "720", "900.5", "870.25", "610.75", "402.5"]),
    ("--camera then --randomize2D", example,
     ["--seed", "7", "--camera", "1000", "1000", "1200", "1100", "380", "620",
      "--randomize2D", "2000", "4000", "-20", "-180", "-20", "20", "180", "20"]),
    ("--randomize2D with the default camera, nothing filtered", example,
     ["--seed", "3", "--nofilter", "--randomize2D", "500", "3000", "-90", "-180", "-90", "90",
      "180", "90"]),
    # Mean keypoints (h36m17's pelvis, spine, thorax) are means of 3D joints
    # projected like a joint; a keypoint the capture lacks has empty 3D fields.
    ("--layout coco17 with --camera", example,
     ["--layout", "coco17", "--camera", "1280", "720", "900.5", "870.25", "610.75", "402.5"]),
    ("--layout h36m17 with --randomize2D", example,
     ["--seed", "11", "--layout", "h36m17", "--randomize2D", "2000", "4000", "-20", "-180", "-20",
      "20", "180", "20"]),
]
data = os.environ.get("OSSIFORM_BVH_DATA")
if data and os.path.isdir(data):
    for name in sorted(os.listdir(data)):
        if name.endswith(".bvh"):
            for layout in ([], ["--layout", "h36m17"]):
                cases.append((" ".join([name] + layout), os.path.join(data, name),
                              ["--seed", "1", *layout, "--camera", "1600", "1200", "1000", "1010",
                               "790", "610", "--randomize2D", "1500", "3500", "-15", "-180",
                               "-15", "15", "180", "15"]))
else:
    print("real BVH data skipped: set OSSIFORM_BVH_DATA to the folder of files")


def size_of(words):
    """The image size the words ask for: that of the last --camera, else the
    default 1920 x 1080."""
    size = (1920, 1080)
    for k, word in enumerate(words):
        if word == "--camera":
            size = (int(words[k + 1]), int(words[k + 2]))
    return size


def rows(path):
    """The rows of a 2D or 3D file as (frames, points, 3); empty fields are NaN."""
    table = np.genfromtxt(path, delimiter=",", skip_header=1, ndmin=2)
    return table.reshape(table.shape[0], -1, 3)


failures = []
with tempfile.TemporaryDirectory(prefix="ossiform_opencv_") as work:
    for number, (name, capture, words) in enumerate(cases):
        folder = os.path.join(work, str(number))
        os.makedirs(folder)
        command = [binary, "--from", capture, *words, "--csv", folder, "set.csv", "all"]
        run = subprocess.run(command, capture_output=True, text=True)
        if run.returncode != 0:
            failures.append(f"{name}: status {run.returncode}\n{run.stderr}")
            continue
        with open(os.path.join(folder, "set.csv.camera.json")) as file:
            camera = json.load(file)
        points2D = rows(os.path.join(folder, "2d_set.csv"))
        points3D = rows(os.path.join(folder, "3d_set.csv"))
        if points2D.shape != points3D.shape or points2D.shape[0] == 0:
            failures.append(f"{name}: 2D rows {points2D.shape}, 3D rows {points3D.shape}")
            continue
        K = np.array(camera["K"], dtype=np.float64)
        R = np.array(camera["R"], dtype=np.float64)
        t = np.array(camera["t"], dtype=np.float64).reshape(3, 1)
        distortion = np.array(camera["distortion"], dtype=np.float64)
        rvec, _ = cv2.Rodrigues(R)
        world = points3D.reshape(-1, 3)
        seen, _ = cv2.projectPoints(np.nan_to_num(world), rvec, t, K, distortion)
        seen = seen.reshape(-1, 2)
        size = np.array([camera["width"], camera["height"]], dtype=np.float64)
        written = points2D.reshape(-1, 3)[:, :2] * size
        inCamera = world @ R.T + t.reshape(1, 3)
        # A keypoint the capture lacks has no 3D position (and 0,0,0 in 2D).
        inFront = np.isfinite(inCamera).all(axis=1) & (inCamera[:, 2] > 0)
        # Half a unit of the sixth decimal and two float steps of the pose's
        # largest coordinate in every world coordinate, in the camera's
        # coordinates, and what that moves x = fx X / Z + cx (likewise y).
        largest = np.repeat(np.nanmax(np.abs(points3D).reshape(points3D.shape[0], -1), axis=1),
                            points3D.shape[1])
        step = 0.5e-6 + 2 * np.finfo(np.float32).eps * largest
        rounding = np.outer(step, np.abs(R).sum(axis=1))
        depth = np.where(inFront, inCamera[:, 2], 1.0)
        moved = np.stack([K[0, 0] * (rounding[:, 0] / depth +
                                     np.abs(inCamera[:, 0]) * rounding[:, 2] / depth ** 2),
                          K[1, 1] * (rounding[:, 1] / depth +
                                     np.abs(inCamera[:, 1]) * rounding[:, 2] / depth ** 2)],
                         axis=1)
        allowed = TOLERANCE_PIXELS + moved + 1e-6 * np.abs(seen)
        excess = (np.abs(seen - written) - allowed).max(axis=1)[inFront]
        error = np.abs(seen - written).max(axis=1)[inFront & (np.abs(seen) < 1e4).all(axis=1)]
        worst = error.max() if error.size else 0.0
        print(f"{name}: {points2D.shape[0]} rows, {int(inFront.sum())} points in front, "
              f"largest difference {worst:.6f} px within 10000 px of the image's corner")
        if not inFront.any():
            failures.append(f"{name}: no point in front of the camera")
        elif excess.max() > 0:
            failures.append(f"{name}: a point differs from OpenCV's projection by "
                            f"{excess.max():.6f} px more than allowed")
        if (camera["width"], camera["height"]) != size_of(words):
            failures.append(f"{name}: the camera file has {camera['width']} x {camera['height']}")
        layout = words[words.index("--layout") + 1] if "--layout" in words else None
        if (camera["layout"] or {}).get("name") != layout or \
                (layout and len(camera["layout"]["keypoints"]) != points2D.shape[1]):
            failures.append(f"{name}: the camera file's layout is {camera['layout']}")

if failures:
    sys.exit("\n".join(failures))
