"""Shared helpers of the tests of scripts/: the paths CTest hands over and a
skip that CTest reports as skipped (exit status 77)."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIPPED)


def paths():
    """(source directory, ossiform binary) from the command line."""
    if len(sys.argv) < 3:
        sys.exit("usage: TEST SOURCE_DIR OSSIFORM_BINARY")
    return sys.argv[1], sys.argv[2]


def scratch(name):
    """A fresh folder, removed when the test ends, whether it passed or failed."""
    folder = tempfile.mkdtemp(prefix=f"ossiform_{name}_")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


def run(command, **keywords):
    """Runs a command, failing the test with its output when it fails."""
    result = subprocess.run(command, capture_output=True, text=True, **keywords)
    if result.returncode != 0:
        sys.exit(f"{command} ended with {result.returncode}\n{result.stdout}\n{result.stderr}")
    return result


def real_data():
    folder = os.environ.get("OSSIFORM_BVH_DATA")
    if not folder or not os.path.isdir(folder):
        skip("real BVH data skipped: set OSSIFORM_BVH_DATA to the folder of files")
    return folder


def read(path):
    with open(path, "rb") as file:
        return file.read()
