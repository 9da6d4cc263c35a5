"""The viewer page that make_viewer.py writes beside the drawings of a
dataset, opened in headless Chromium: it holds every drawing, shows the
first one, and the screenshot shows its skeleton."""
import os
import shutil
import struct
import subprocess
import sys
import zlib

from script_test_support import paths, run, scratch, skip

source, binary = paths()
browser = os.environ.get("OSSIFORM_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
if browser is None:
    skip("no chromium on PATH (apt-get install chromium, or set OSSIFORM_CHROMIUM)")

work = scratch("viewer")
drawings = os.path.join(work, "drawings")
os.makedirs(drawings)
run([binary, "--from", os.path.join(source, "Motions", "example.bvh"), "--maxFrames", "12",
     "--svg", drawings])
run([sys.executable, os.path.join(source, "scripts", "make_viewer.py"), drawings])
page = "file://" + os.path.join(drawings, "viewer.html")

flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + os.path.join(work, "profile"), "--virtual-time-budget=5000",
         "--window-size=1000,700"]
if hasattr(os, "geteuid") and os.geteuid() == 0:
    flags.append("--no-sandbox")  # Chromium refuses to start as root otherwise


def browse(*arguments):
    return subprocess.run([browser] + flags + list(arguments) + [page], capture_output=True,
                          text=True, timeout=120)


failures = []
dom = browse("--dump-dom").stdout
if 'data-frames="12"' not in dom:
    failures.append("the page did not find the 12 drawings")
if "000000.svg: frame 0 of 12" not in dom or 'src="blob:' not in dom:
    failures.append("the page does not show drawing 000000.svg")

screenshot = os.path.join(work, "viewer.png")
browse("--screenshot=" + screenshot)


def yellow_pixels(path):
    """Pixels of the skeleton's yellow in an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if depth != 8 or colour not in (2, 6):
        sys.exit(f"unexpected PNG format: depth {depth}, colour type {colour}")
    channels = 3 if colour == 2 else 4
    chunks, position = b"", 8
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        if kind == b"IDAT":
            chunks += data[position + 8:position + 8 + length]
        position += 12 + length
    raw = zlib.decompress(chunks)
    stride = width * channels
    previous = bytearray(stride)
    yellow = 0
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        for x in range(0, stride, channels):
            red, green, blue = line[x:x + 3]
            if red > 150 and green > 150 and blue < 90:
                yellow += 1
        previous = line
    return yellow


if not os.path.exists(screenshot):
    failures.append("no screenshot was taken")
elif yellow_pixels(screenshot) < 100:
    failures.append("the screenshot shows no skeleton (the yellow bones and joints of the drawing)")

if failures:
    sys.exit("\n".join(failures))
print(f"viewer found and showed the drawings; screenshot {screenshot}")
