#!/usr/bin/env python3
"""Loads the CSV files of an ossiform dataset into numpy arrays.

    from load_dataset import load_2d, load_3d
    points2d, names = load_2d("dataset/2d_example.csv")   # (frames, joints, 3): x, y, visible
    points3d, names = load_3d("dataset/3d_example.csv")   # (frames, joints, 3): X, Y, Z

2D coordinates are divided by the image size (0 to 1, origin top left, y down);
the third value is 1 for a visible joint and 0 for a hidden one. 3D positions
are in the units of the BVH file, camera at the origin looking along -Z; a
keypoint of a layout that the capture lacks is NaN there. The source and frame
fields that --provenance puts first are left out of the arrays;
load_provenance gives them:

    sources, frames = load_provenance("dataset/2d_example.csv")

Run as a program it prints the shape and the joint names of the files given
(or of the 2d_*.csv and 3d_*.csv files of a folder given), and ends with
status 1 when one of them cannot be read as a dataset file.
"""
import csv
import os
import sys

import numpy as np
import pandas as pd


PROVENANCE = ["source", "frame"]


def _header(path):
    with open(path, newline="") as file:
        columns = file.readline().rstrip("\r\n").split(",")
    return [] if columns == [""] else columns


def _check_fields(path, count):
    # A source field may be quoted and hold commas: the rows are read as CSV.
    with open(path, newline="") as file:
        rows = csv.reader(file)
        next(rows, None)
        for number, row in enumerate(rows, start=2):
            if len(row) != count:
                raise ValueError(f"{path}: line {number} has {len(row)} fields, the header {count}")


def load_provenance(path):
    """The source and frame fields of every row of a file written with --provenance."""
    columns = _header(path)
    if columns[:2] != PROVENANCE:
        raise ValueError(f"{path}: no source and frame fields (written without --provenance)")
    _check_fields(path, len(columns))
    table = pd.read_csv(path, usecols=[0, 1], dtype={"source": str, "frame": np.int64},
                        keep_default_na=False)
    return list(table["source"]), table["frame"].to_numpy()


def _load(path, prefixes):
    # The names come from the header line itself: pandas would rename a joint
    # name that occurs twice (chest, chest.1), and captures have such names.
    columns = _header(path)
    if columns[:2] == PROVENANCE:
        _check_fields(path, len(columns))
        table = pd.read_csv(path, header=None, skiprows=1, names=range(len(columns)),
                            usecols=range(2, len(columns)), dtype={0: str})
        columns = columns[2:]
        names = _names(path, columns, prefixes)
        values = table.to_numpy(dtype=np.float32)
        return values.reshape(len(table), len(names), 3), names
    names = _names(path, columns, prefixes)
    # pandas fills a short row (a torn write) with NaN without a word.
    with open(path, "rb") as file:
        lines = file.read().split(b"\n")
    commas = max(len(columns) - 1, 0)
    for number, line in enumerate(lines[1:], start=2):
        if line.count(b",") != commas and (line or number != len(lines)):
            raise ValueError(f"{path}: line {number} has {line.count(b',') + 1} fields, "
                             f"the header {len(columns)}")
    table = pd.read_csv(path, header=None, skiprows=1, names=range(len(columns)))
    values = table.to_numpy(dtype=np.float32)
    return values.reshape(len(table), len(names), 3), names


def _names(path, columns, prefixes):
    if len(columns) % 3 != 0:
        raise ValueError(f"{path}: {len(columns)} columns, not three per joint")
    names = []
    for start in range(0, len(columns), 3):
        name = columns[start][len(prefixes[0]):]
        expected = [prefix + name for prefix in prefixes]
        if not columns[start].startswith(prefixes[0]) or columns[start:start + 3] != expected:
            raise ValueError(f"{path}: columns {columns[start:start + 3]} are not {expected}")
        names.append(name)
    return names


def load_2d(path):
    """The 2D file as an array (frames, joints, 3) of x, y, visible and the joint names."""
    return _load(path, ("2DX_", "2DY_", "visible_"))


def load_3d(path):
    """The 3D file as an array (frames, joints, 3) of X, Y, Z and the joint names."""
    return _load(path, ("3DX_", "3DY_", "3DZ_"))


def _files(argument):
    """The 2D and 3D files a folder holds, or the file itself."""
    if not os.path.isdir(argument):
        return [argument]
    return sorted(os.path.join(argument, name) for name in os.listdir(argument)
                  if name.endswith(".csv") and name.startswith(("2d_", "3d_")))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: load_dataset.py FILE_OR_FOLDER...")
    status = 0
    for argument in sys.argv[1:]:
        for path in _files(argument):
            loader = load_3d if os.path.basename(path).startswith("3d_") else load_2d
            try:
                points, joint_names = loader(path)
            except (OSError, ValueError, pd.errors.ParserError) as error:
                # A row of other columns than the header (or a file that is no dataset).
                print(f"load_dataset.py: {path}: {error}".replace(f"{path}: {path}: ", f"{path}: "),
                      file=sys.stderr)
                status = 1
                continue
            print(f"{path}: {points.shape} {' '.join(joint_names)}")
    sys.exit(status)
