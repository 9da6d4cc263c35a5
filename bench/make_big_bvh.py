#!/usr/bin/env python3
"""Write a large BVH file for the loading benchmarks.

The file has the hierarchy of a given BVH file (by default the shipped
Motions/example.bvh) and as many frames as it takes to reach the asked size:
the source frames are repeated in order, and every value of every repeat is
moved by a small deterministic amount so that the reader sees fresh digits
on every line.  Values keep four decimals, as in the source.  With --verbatim
the frame lines are repeated as the source writes them instead, unmoved (the
file of the published comparisons: mocapbank_455f.bvh a hundred times over is
45,500 frames in 17 MB).  The frame count on the "Frames:" line matches the
frames written.

Usage: make_big_bvh.py [--source FILE] [--verbatim] [--megabytes N | --frames N] OUTPUT
"""

import argparse
import os
import sys


def read_source(path):
    with open(path, "r", encoding="ascii", newline="") as handle:
        lines = handle.read().splitlines()
    for index, line in enumerate(lines):
        if line.split(":")[0] == "MOTION":
            header = lines[: index + 1]
            rest = lines[index + 1 :]
            break
    else:
        sys.exit("make_big_bvh: no MOTION line in " + path)
    frame_time = "0.0333333"
    frames = []
    texts = []
    for line in rest:
        word = line.split(":")[0]
        if word == "Frames":
            continue
        if word == "Frame Time":
            frame_time = line.split(":", 1)[1].strip()
            continue
        values = line.split()
        if values:
            frames.append([float(v) for v in values])
            texts.append(line.rstrip() + " \n")
    if not frames:
        sys.exit("make_big_bvh: no frames in " + path)
    return header, frame_time, frames, texts


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=os.path.join(here, "..", "Motions", "example.bvh"))
    parser.add_argument("--megabytes", type=float, default=100.0,
                        help="size to reach (default 100, decimal megabytes)")
    parser.add_argument("--frames", type=int, default=0,
                        help="write exactly this many frames instead")
    parser.add_argument("--verbatim", action="store_true",
                        help="repeat the source's frame lines unchanged")
    parser.add_argument("output")
    arguments = parser.parse_args()

    header, frame_time, frames, texts = read_source(arguments.source)
    target = int(arguments.megabytes * 1000 * 1000)
    header_text = "\n".join(header) + "\n"

    # A linear congruential sequence keeps the output the same on every run
    # without depending on the random module's algorithm.
    state = 12345

    def jitter():
        nonlocal state
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        return ((state >> 8) % 2001 - 1000) / 10000.0  # -0.1 .. 0.1

    body = []
    written = 0
    count = 0
    while (count < arguments.frames) if arguments.frames > 0 else (written < target):
        frame = frames[count % len(frames)]
        repeat = count // len(frames)
        if arguments.verbatim:
            line = texts[count % len(frames)]
        else:
            if repeat == 0:
                values = frame
            else:
                shift = jitter()
                values = [v + shift * (1 + (i % 7)) for i, v in enumerate(frame)]
            line = " ".join("%.4f" % v for v in values) + " \n"
        body.append(line)
        written += len(line)
        count += 1

    temporary = arguments.output + ".part"
    with open(temporary, "w", encoding="ascii", newline="") as handle:
        handle.write(header_text)
        handle.write("Frames: %d\n" % count)
        handle.write("Frame Time: %s\n" % frame_time)
        handle.writelines(body)
    os.replace(temporary, arguments.output)
    print("%s: %d frames, %d bytes" % (arguments.output, count, os.path.getsize(arguments.output)))


if __name__ == "__main__":
    main()
