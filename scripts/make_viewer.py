#!/usr/bin/env python3
"""Writes DIR/viewer.html, a page that plays the drawings of a dataset
(DIR/000000.svg, 000001.svg, ... as `--svg DIR` writes them) as an animation.

    scripts/make_viewer.py dataset                  # every drawing
    scripts/make_viewer.py dataset --every 10       # every tenth drawing
    scripts/make_viewer.py dataset --limit 2000     # the first 2000

The drawings are copied into the page, so it opens from the disk in any
browser, with no server and no network.
"""
import argparse
import json
import os
import re
import sys

TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dataset_viewer.html")
MARKER = "/*DRAWINGS*/[]"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("directory", help="the folder of the drawings")
    parser.add_argument("--every", type=int, default=1, help="keep every N-th drawing")
    parser.add_argument("--limit", type=int, default=0, help="keep at most N drawings (0: all)")
    parser.add_argument("--output", help="the page to write (default DIR/viewer.html)")
    arguments = parser.parse_args()
    if arguments.every < 1 or arguments.limit < 0:
        parser.error("--every must be 1 or more and --limit 0 or more")

    names = sorted(name for name in os.listdir(arguments.directory) if re.fullmatch(r"\d{6}\.svg", name))
    names = names[::arguments.every]
    if arguments.limit:
        names = names[:arguments.limit]
    if not names:
        sys.exit(f"make_viewer.py: no drawings (000000.svg ...) in {arguments.directory}")
    drawings = []
    for name in names:
        with open(os.path.join(arguments.directory, name), encoding="utf-8", errors="replace") as file:
            drawings.append([name, file.read()])

    with open(TEMPLATE, encoding="utf-8") as file:
        template = file.read()
    # "</" would end the script element early; JSON allows "<\/" for it.
    data = json.dumps(drawings).replace("</", "<\\/")
    page = template.replace(MARKER, data, 1)
    output = arguments.output or os.path.join(arguments.directory, "viewer.html")
    with open(output + ".tmp", "w", encoding="utf-8") as file:
        file.write(page)
    os.replace(output + ".tmp", output)
    print(f"{output}: {len(drawings)} drawings")


if __name__ == "__main__":
    main()
