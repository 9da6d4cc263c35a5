#!/usr/bin/env python3
"""The round trip of --fit2D: a capture's own 2D keypoints, perturbed, fitted
back from its first frame, and compared with the capture.

For every capture (the example and the BVH files of OSSIFORM_BVH_DATA) the
body is placed so that it stands in front of the default 1920 x 1080 camera,
filling a third of the image's height. Its 2D keypoints are dumped natively
(every joint) and in the BODY_25 layout, perturbed with Gaussian noise of
sigma = 0, 2 and 5 pixels, with and without 10% of the keypoints dropped,
and fitted back; noisy keypoints are fitted twice, as they are and with
--smooth butterworth 6 2 after the fit. A clip is cut at the first frame in
which the body leaves the image. Reported per fit: the median 2D
reprojection error in pixels against the capture's own (unperturbed)
keypoints, which is the figure that says how close the fit comes to the
capture, and against the perturbed keypoints the fit was given (bounded
below by the noise: the median length of a 2D Gaussian offset is
sigma * 1.1774, 2.35 pixels at sigma = 2, for a fit that found the capture
exactly); the mean 3D error per keypoint (MPJPE) in the file's units and as a
percentage of the skeleton's height, and frames per second on one core (the
fit's own time per frame). Finally all fits run again side by side, one
process per core, for the frames per second of the machine.

    bench/fit_roundtrip.py [BUILD_DIR] [--capture NAME]... [--sigma S]...
                           [--layout native|body25]... [--no-side-by-side]

BUILD_DIR defaults to build; the options narrow the table to some captures
(by file name without .bvh), noise levels and keypoint sets. The noise of a
case is drawn from a generator seeded by the case's name, so a case draws
the same noise whatever else runs.

Needs /usr/bin/python3 with numpy.
"""
import argparse
import concurrent.futures
import csv
import math
import os
import subprocess
import sys
import tempfile
import time
import zlib

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT, FY = 1920.0, 1080.0, 582.5292
SIGMAS = (0.0, 2.0, 5.0)
DROPS = (0.0, 0.1)
SMOOTHING = ["--smooth", "butterworth", "6", "2"]


def run(binary, words):
    done = subprocess.run([binary] + words, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
    if done.returncode != 0:
        raise RuntimeError(" ".join(words) + "\n" + done.stderr[-2000:])


def read_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def numbers(rows):
    return np.array([[float(v) if v != "" else np.nan for v in r] for r in rows])


def placement(binary, bvh, scratch):
    """Position words of --offsetPositionRotation that put the middle of the
    first frame's body 1/3 of the image height tall in front of the camera,
    and the skeleton's height."""
    run(binary, ["--from", bvh, "--maxFrames", "1", "--nofilter", "--csv", scratch, "p.csv", "3d"])
    _, rows = read_csv(os.path.join(scratch, "3d_p.csv"))
    p = numbers(rows)[0].reshape(-1, 3)
    os.remove(os.path.join(scratch, "3d_p.csv"))
    # A standing body's largest extent is its height, whichever axis is up.
    height = float(np.nanmax(np.nanmax(p, axis=0) - np.nanmin(p, axis=0)))
    centre = np.nanmean(p, axis=0)
    depth = FY * height / (HEIGHT / 3.0)
    offset = np.array([-centre[0], -centre[1], -depth - centre[2]])
    # Position words are stored as their negated tenth.
    return [f"{-10.0 * v:.4f}" for v in offset] + ["0", "0", "0"], height


def perturb(rows, sigma, drop, rng):
    """2D rows (x, y normalised, visibility) with noise in pixels and a share
    of the visible keypoints dropped (0,0,0)."""
    v = numbers(rows)
    out = v.copy()
    x, y, vis = out[:, 0::3], out[:, 1::3], out[:, 2::3]
    seen = vis > 0
    x[seen] += rng.normal(0.0, sigma, seen.sum()) / WIDTH
    y[seen] += rng.normal(0.0, sigma, seen.sum()) / HEIGHT
    dropped = seen & (rng.random(seen.shape) < drop)
    x[dropped] = 0.0
    y[dropped] = 0.0
    vis[dropped] = 0.0
    return out


def write_rows(path, header, values):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(header)
        for r in values:
            w.writerow([f"{v:.6f}" for v in r])


def fit_case(binary, bvh, words, layout, keys, scratch, tag, smoothing=()):
    out = os.path.join(scratch, tag)
    layout_words = ["--layout", layout] if layout else []
    start = time.perf_counter()
    run(binary, ["--threads", "1", "--from", bvh, "--offsetPositionRotation"] + words +
        ["--fit2D", keys] + layout_words + list(smoothing) +
        ["--fitReport", out + ".report.csv", "--bvh", out + ".bvh"])
    wall = time.perf_counter() - start
    run(binary, ["--from", out + ".bvh"] + layout_words +
        ["--nofilter", "--csv", scratch, tag + ".fit.csv", "all"])
    _, report = read_csv(out + ".report.csv")
    milliseconds = sum(float(r[5]) for r in report)
    return out, wall, milliseconds, len(report)


def in_view(rows):
    """The frames before the first one in which a keypoint seen in the first
    frame is not seen (the body left the image or went behind the camera)."""
    v = numbers(rows)[:, 2::3]
    seen = v[0] > 0
    lost = np.nonzero((v[:, seen] <= 0).any(axis=1))[0]
    return int(lost[0]) if len(lost) else len(rows)


def metrics(scratch, clean_tag, fit_tag, height, given):
    """The median 2D error against the clean keypoints and against the given
    (perturbed) ones, the MPJPE and the MPJPE as a share of the height."""
    _, clean2d = read_csv(os.path.join(scratch, "2d_" + clean_tag))
    _, fit2d = read_csv(os.path.join(scratch, "2d_" + fit_tag + ".fit.csv"))
    _, clean3d = read_csv(os.path.join(scratch, "3d_" + clean_tag))
    _, fit3d = read_csv(os.path.join(scratch, "3d_" + fit_tag + ".fit.csv"))
    frames = len(fit2d)
    a, b = numbers(clean2d[:frames]), numbers(fit2d)
    seen = a[:, 2::3] > 0
    d2 = np.hypot((a[:, 0::3] - b[:, 0::3]) * WIDTH, (a[:, 1::3] - b[:, 1::3]) * HEIGHT)
    reprojection = float(np.median(d2[seen]))
    g = given[:frames]
    kept = g[:, 2::3] > 0
    dg = np.hypot((g[:, 0::3] - b[:, 0::3]) * WIDTH, (g[:, 1::3] - b[:, 1::3]) * HEIGHT)
    against_given = float(np.median(dg[kept]))
    p, q = numbers(clean3d[:frames]), numbers(fit3d)
    d3 = np.sqrt((p[:, 0::3] - q[:, 0::3]) ** 2 + (p[:, 1::3] - q[:, 1::3]) ** 2 +
                 (p[:, 2::3] - q[:, 2::3]) ** 2)
    mpjpe = float(np.nanmean(d3))
    return reprojection, against_given, mpjpe, 100.0 * mpjpe / height


def main():
    parser = argparse.ArgumentParser(description="The round trip of --fit2D.")
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--capture", action="append", default=[])
    parser.add_argument("--sigma", action="append", type=float, default=[])
    parser.add_argument("--layout", action="append", choices=("native", "body25"), default=[])
    parser.add_argument("--no-side-by-side", action="store_true")
    args = parser.parse_args()
    binary = os.path.join(args.build, "ossiform")
    captures = [os.path.join(ROOT, "Motions", "example.bvh")]
    data = os.environ.get("OSSIFORM_BVH_DATA")
    if data and os.path.isdir(data):
        captures += sorted(os.path.join(data, n) for n in os.listdir(data) if n.endswith(".bvh"))
    else:
        print("OSSIFORM_BVH_DATA not set: the example only", file=sys.stderr)
    if args.capture:
        captures = [c for c in captures
                    if os.path.splitext(os.path.basename(c))[0] in args.capture]
    sigmas = tuple(args.sigma) or SIGMAS
    layouts = tuple("" if l == "native" else l for l in args.layout) or ("", "body25")
    jobs = []
    print("| capture | frames | keypoints | sigma px | dropped | smoothed | median 2D px "
          "(capture) | median 2D px (given) | MPJPE | MPJPE % height | fps, one core |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory(prefix="ossiform-fit-") as scratch:
        for bvh in captures:
            name = os.path.splitext(os.path.basename(bvh))[0]
            try:
                words, height = placement(binary, bvh, scratch)
            except RuntimeError as failure:
                print(f"{name}: cannot be placed: {failure}", file=sys.stderr)
                continue
            for layout in layouts:
                clean = f"{name}{'_' + layout if layout else ''}.csv"
                run(binary, ["--from", bvh, "--offsetPositionRotation"] + words +
                    (["--layout", layout] if layout else []) +
                    ["--nofilter", "--csv", scratch, clean, "all"])
                header, rows = read_csv(os.path.join(scratch, "2d_" + clean))
                rows = rows[:in_view(rows)]
                if len(rows) < 2:
                    continue
                for sigma in sigmas:
                    for drop in DROPS:
                        tag = f"{clean[:-4]}_s{sigma:g}_d{drop:g}"
                        rng = np.random.default_rng(zlib.crc32(tag.encode()))
                        keys = os.path.join(scratch, tag + ".keys.csv")
                        given = perturb(rows, sigma, drop, rng)
                        write_rows(keys, header, given)
                        given = numbers([[f"{v:.6f}" for v in r] for r in given])
                        for smoothing in ([()] if sigma == 0 else [(), SMOOTHING]):
                            case = tag + ("_smooth" if smoothing else "")
                            try:
                                _, wall, ms, frames = fit_case(binary, bvh, words, layout, keys,
                                                               scratch, case, smoothing)
                            except RuntimeError as failure:
                                print(f"{case}: the fit failed: {failure}", file=sys.stderr)
                                continue
                            reprojection, against_given, mpjpe, percent = metrics(
                                scratch, clean, case, height, given)
                            fps = 1000.0 * frames / ms if ms > 0 else float("inf")
                            print(f"| {name} | {frames} | {layout or 'native'} | {sigma:g} | "
                                  f"{100 * drop:g}% | {'yes' if smoothing else 'no'} | "
                                  f"{reprojection:.2f} | {against_given:.2f} | {mpjpe:.2f} | "
                                  f"{percent:.2f}% | {fps:.0f} |", flush=True)
                            jobs.append((bvh, words, layout, keys, case, frames, smoothing))
        if args.no_side_by_side:
            return
        # Every fit again, side by side: the frames per second of the machine.
        # The cores this process may run on (taskset narrows them).
        cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else 1
        start = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(max_workers=cores) as pool:
            list(pool.map(lambda j: fit_case(binary, j[0], j[1], j[2], j[3], scratch,
                                             j[4] + "_again", j[6]), jobs))
        wall = time.perf_counter() - start
        total = sum(j[5] for j in jobs)
        print(f"\nAll {len(jobs)} fits side by side on {cores} cores: {total} frames in "
              f"{wall:.1f} s wall, {total / wall:.0f} frames per second (the fits and their "
              f"dumps)")


if __name__ == "__main__":
    main()
