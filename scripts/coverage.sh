#!/usr/bin/env bash
# Coverage of the test suite, as a guide to blind spots (no threshold, no
# gate): builds the tree with g++ --coverage into a build directory of its
# own, runs every test there, and lists the functions of src/ that no test
# reached, file by file, with the share of functions and lines reached.
#
#   scripts/coverage.sh [build directory, default build-coverage]
#
# JOBS sets the parallel build and test jobs (default 3), COVERAGE_DIRS the
# source folders reported (default "src"; "src tools" adds the matrix code).
# Set OSSIFORM_BVH_DATA first to count the real-data tests as well. The list
# is written to standard output and to <build>/coverage.txt.
#
# The tests that run the program under a file-size limit can fail in this
# build: the counters that libgcov writes at exit do not fit under the limit
# and it says so on standard error.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build-coverage}" && cd "${1:-$root/build-coverage}" && pwd)
jobs=${JOBS:-3}
dirs=${COVERAGE_DIRS:-src}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_CXX_FLAGS=--coverage -DCMAKE_EXE_LINKER_FLAGS=--coverage >/dev/null
cmake --build "$build" -j "$jobs"

# Counts from an earlier run would add up with this one.
find "$build" -name '*.gcda' -delete
ctest --test-dir "$build" -j "$jobs" --output-on-failure >"$build/coverage-tests.log" 2>&1 ||
  echo "some tests failed (see $build/coverage-tests.log); coverage is reported all the same" >&2
tail -n 3 "$build/coverage-tests.log" >&2

# One JSON record per object file; a function defined in a header appears in
# every object that uses it and counts as reached when any of them ran it.
json=$build/coverage-json
rm -rf "$json" && mkdir -p "$json"
find "$build" -name '*.gcda' -print0 |
  while IFS= read -r -d '' data; do
    (cd "$(dirname "$data")" && gcov --json-format --stdout "$(basename "$data")" 2>/dev/null) \
      >>"$json/all.json" || true
  done

python3 - "$root" "$json/all.json" $dirs <<'PYTHON' | tee "$build/coverage.txt"
import json
import os
import sys

root, data, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
prefixes = [os.path.join(root, folder) + os.sep for folder in folders]
functions = {}  # (file, start line, name) -> executed at least once
lines = {}      # (file, line) -> executed at least once
with open(data) as records:
    for record in records:
        record = record.strip()
        if not record:
            continue
        for entry in json.loads(record).get("files", []):
            path = os.path.normpath(entry["file"])
            if not any(path.startswith(p) for p in prefixes):
                continue
            path = os.path.relpath(path, root)
            for f in entry.get("functions", []):
                key = (path, f["start_line"], f.get("demangled_name", f["name"]))
                functions[key] = functions.get(key, False) or f["execution_count"] > 0
            for l in entry.get("lines", []):
                key = (path, l["line_number"])
                lines[key] = lines.get(key, False) or l["count"] > 0

unreached = sorted(k for k, ran in functions.items() if not ran)
print("Functions of %s that no test reaches:" % ", ".join(f + "/" for f in folders))
current = None
for path, line, name in unreached:
    if path != current:
        print("\n" + path)
        current = path
    print("  %5d  %s" % (line, name))
reachedFunctions = sum(functions.values())
reachedLines = sum(lines.values())
print("\n%d of %d functions reached, %d of %d lines reached." %
      (reachedFunctions, len(functions), reachedLines, len(lines)))
PYTHON
