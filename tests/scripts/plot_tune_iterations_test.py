"""The plot of --tuneIterations from a run on a cut of the example: a PNG
of the size the script asks for, one line per test that ran; a run without
tests is refused with its reason."""
import os
import shutil
import struct
import subprocess
import sys

from script_test_support import paths, run, scratch, skip

source, binary = paths()
if shutil.which("gnuplot") is None:
    skip("gnuplot is not installed (apt-get install gnuplot-nox)")
plot = os.path.join(source, "scripts", "plot_tune_iterations.py")
example = os.path.join(source, "Motions", "example.bvh")
work = scratch("plot_tune")
failures = []

measured = run([binary, "--from", example, "--maxFrames", "61",
                "--tuneIterations", "0", "0", "0", "0.01", "5", "1", "0"]).stdout
with open(os.path.join(work, "tune.txt"), "w") as file:
    file.write(measured)
picture = os.path.join(work, "tune.png")
result = run([sys.executable, plot, os.path.join(work, "tune.txt"), picture])
if "3 tests" not in result.stdout:
    failures.append(f"expected the three tests that ran, got {result.stdout!r}")
header = open(picture, "rb").read(24)
if header[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", header[16:24]) != (1400, 560):
    failures.append("the picture is not a 1400 x 560 PNG")

empty = run([binary, "--from", example, "--maxFrames", "60",
             "--tuneIterations", "0", "0", "0", "0.01", "5", "1", "0"]).stdout
refused = subprocess.run([sys.executable, plot, "-", os.path.join(work, "none.png")], input=empty,
                         capture_output=True, text=True)
if refused.returncode == 0 or "no measurement lines" not in refused.stderr:
    failures.append(f"a run without tests: status {refused.returncode}, {refused.stderr!r}")

if failures:
    sys.exit("\n".join(failures))
print("plot written from the measurement lines")
