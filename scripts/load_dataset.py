#!/usr/bin/env python3
"""Loads the CSV files of an ossiform dataset into numpy arrays.

    from load_dataset import load_2d, load_3d
    points2d, names = load_2d("dataset/2d_example.csv")   # (frames, joints, 3): x, y, visible
    points3d, names = load_3d("dataset/3d_example.csv")   # (frames, joints, 3): X, Y, Z

2D coordinates are divided by the image size (0 to 1, origin top left, y down);
the third value is 1 for a visible joint and 0 for a hidden one. 3D positions
are in the units of the BVH file, camera at the origin looking along -Z.

Run as a program it prints the shape and the joint names of the files given.
"""
import sys

import numpy as np
import pandas as pd


def _load(path, prefixes):
    table = pd.read_csv(path)
    columns = list(table.columns)
    if len(columns) % 3 != 0:
        raise ValueError(f"{path}: {len(columns)} columns, not three per joint")
    names = []
    for start in range(0, len(columns), 3):
        name = columns[start][len(prefixes[0]):]
        expected = [prefix + name for prefix in prefixes]
        if not columns[start].startswith(prefixes[0]) or columns[start:start + 3] != expected:
            raise ValueError(f"{path}: columns {columns[start:start + 3]} are not {expected}")
        names.append(name)
    values = table.to_numpy(dtype=np.float32)
    return values.reshape(len(table), len(names), 3), names


def load_2d(path):
    """The 2D file as an array (frames, joints, 3) of x, y, visible and the joint names."""
    return _load(path, ("2DX_", "2DY_", "visible_"))


def load_3d(path):
    """The 3D file as an array (frames, joints, 3) of X, Y, Z and the joint names."""
    return _load(path, ("3DX_", "3DY_", "3DZ_"))


if __name__ == "__main__":
    for argument in sys.argv[1:]:
        loader = load_3d if "3d_" in argument.rsplit("/", 1)[-1] else load_2d
        points, joint_names = loader(argument)
        print(f"{argument}: {points.shape} {' '.join(joint_names)}")
