#!/usr/bin/env bash
# Builds Ossiform in Release with the benchmarks, runs the Google Benchmark
# programs, generates large inputs and times the command line as users run
# it (loading, writing BVH, the dataset dump): median of several runs,
# throughput and peak resident size.
#
#   bench/run_benchmarks.sh            everything, with the defaults below
#
# Settings (environment):
#   BUILD_DIR    build directory                 (default build-bench)
#   SCRATCH_DIR  where the large inputs go       (default a new directory under /tmp)
#   MEGABYTES    size of the large BVH file      (default 100)
#   DUMP_FRAMES  frames of the dump input        (default 100000)
#   SVG_FRAMES   frames of the dump with drawings, one file each (default 10000)
#   RUNS         timed runs per command          (default 5)
#   JOBS         parallel compile jobs           (default 3)
#   BASELINE     another ossiform (an older revision, say), timed in turns with
#                this one against the reference figures (default none)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
scratch="${SCRATCH_DIR:-$(mktemp -d /tmp/ossiform-bench.XXXXXX)}"
megabytes="${MEGABYTES:-100}"
dumpFrames="${DUMP_FRAMES:-100000}"
svgFrames="${SVG_FRAMES:-10000}"
runs="${RUNS:-5}"
jobs="${JOBS:-3}"
mkdir -p "$scratch"

echo "== machine"
echo "cpu:   $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "cores: $(nproc)"
echo "date:  $(date -u '+%Y-%m-%d %H:%M UTC')"

echo "== build (Release, benchmarks on) in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSSIFORM_BUILD_BENCH=ON \
      -DOSSIFORM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
ossiform="$build/ossiform"

echo "== micro-benchmarks (median of 5 repetitions)"
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  echo "-- $(basename "$program")"
  "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
             --benchmark_display_aggregates_only=true 2>/dev/null | grep -E '^(Benchmark|-|BM_.*_median)'
done
echo "(Google Benchmark counts bytes in binary units: M/s there is MiB/s)"

# Runs a command RUNS times with standard output and error thrown away and
# prints the median wall time, the median processor time (user + system, which
# other work on a shared machine disturbs less), the throughput over BYTES and
# the largest peak resident size of the runs (each run's own, from wait4). The
# two medians also go to the file $timings as "LABEL WALL CPU".
timings="$scratch/timings.txt"
: > "$timings"
timeCommand() {
  local label="$1" bytes="$2" frames="$3"
  shift 3
  python3 - "$label" "$bytes" "$frames" "$runs" "$timings" "$@" <<'PYTHON'
import os, statistics, sys, time
label, size, frames, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
timings = sys.argv[5]
command = sys.argv[6:]
walls, cpus, peaks = [], [], []
for _ in range(runs):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        os.execv(command[0], command)
    _, status, usage = os.wait4(pid, 0)
    walls.append(time.perf_counter() - start)
    cpus.append(usage.ru_utime + usage.ru_stime)
    peaks.append(usage.ru_maxrss)  # kilobytes on Linux
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s: exit status %d" % (label, os.waitstatus_to_exitcode(status)))
median = statistics.median(walls)
cpu = statistics.median(cpus)
line = "%-28s median %.3f s of %d runs (min %.3f, max %.3f), cpu %.3f s" % (
    label, median, runs, min(walls), max(walls), cpu)
if size > 0:
    line += ", %.0f MB/s" % (size / median / 1e6)
if frames > 0:
    line += ", %.0f frames/s" % (frames / median)
line += ", peak resident %.1f MiB" % (max(peaks) / 1024.0)
print(line)
with open(timings, "a") as out:
    out.write("%s\t%.6f\t%.6f\n" % (label, median, cpu))
PYTHON
}

# Frames per second of the dump alone: FRAMES over the medians of LABEL
# (load and dump) less those of the load-only LOAD_LABEL, wall and processor.
dumpRate() {
  python3 - "$timings" "$1" "$2" "$3" <<'PYTHON'
import sys
timings, label, loadLabel, frames = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
medians = {}
for line in open(timings):
    name, wall, cpu = line.rstrip("\n").split("\t")
    medians[name] = (float(wall), float(cpu))
wall = medians[label][0] - medians[loadLabel][0]
cpu = medians[label][1] - medians[loadLabel][1]
print("%-28s %.3f s wall = %.0f frames/s, %.3f s cpu = %.0f frames/s (load subtracted)" % (
    "  dump alone", wall, frames / wall if wall > 0 else 0, cpu, frames / cpu if cpu > 0 else 0))
PYTHON
}

echo "== loading against Assimp's BVH importer"
# Built only where Assimp is installed (Debian's libassimp-dev).
if [ -x "$build/bench/load_vs_assimp" ]; then
  "$build/bench/load_vs_assimp" --rounds "$runs"
else
  echo "skipped: no $build/bench/load_vs_assimp (apt-get install libassimp-dev, then build again)"
fi

echo "== loading a large BVH file"
big="$scratch/big.bvh"
if [ ! -f "$big" ]; then
  python3 "$here/make_big_bvh.py" --megabytes "$megabytes" "$big"
fi
bigBytes=$(stat -c %s "$big")
bigFrames=$(grep -m1 '^Frames:' "$big" | awk '{print $2}')
perFrame=$(awk 'seen { print NF; exit } /^Frame Time:/ { seen = 1 }' "$big")
values=$(( bigFrames * perFrame ))
echo "input: $big, $bigBytes bytes, $bigFrames frames ($values values, $(( values * 4 / 1000000 )) MB as floats, $(( values * 4 / 1048576 )) MiB)"
timeCommand "ossiform --from big.bvh" "$bigBytes" "$bigFrames" "$ossiform" --from "$big"

echo "== writing a large BVH file"
# Only when the build at hand lists --bvh in its --help.
if "$ossiform" --help 2>&1 | grep -qE '^  --bvh( |$)'; then
  timeCommand "ossiform --from --bvh" "$bigBytes" "$bigFrames" \
              "$ossiform" --from "$big" --bvh "$scratch/written.bvh"
  echo "(the figure counts the bytes read; $(stat -c %s "$scratch/written.bvh") bytes were written)"
else
  echo "skipped: this ossiform has no --bvh"
fi

echo "== dataset dump"
# Only when the build at hand lists --csv in its --help.
if "$ossiform" --help 2>&1 | grep -qE '^  --csv( |$)'; then
  # The CSV files are appended to and the drawings replace the old ones:
  # every run starts from an empty directory through a wrapper that clears
  # it. Prints the wrapper's name.
  dumpWrapper() {
    local name="$1" output="$2"
    shift 2
    local wrapper="$scratch/$name.sh"
    {
      echo '#!/usr/bin/env bash'
      printf 'rm -rf %q && mkdir -p %q && exec %q' "$output" "$output" "$ossiform"
      printf ' %q' "$@"
      echo
    } > "$wrapper"
    chmod +x "$wrapper"
    echo "$wrapper"
  }

  dumpInput="$scratch/dump_${dumpFrames}.bvh"
  if [ ! -f "$dumpInput" ]; then
    python3 "$here/make_big_bvh.py" --frames "$dumpFrames" "$dumpInput"
  fi
  dumpBytes=$(stat -c %s "$dumpInput")
  dumpOut="$scratch/dump_out"
  echo "input: $dumpInput, $dumpBytes bytes, $dumpFrames frames of the example armature"
  timeCommand "load ${dumpFrames} frames" "$dumpBytes" "$dumpFrames" "$ossiform" --from "$dumpInput"
  timeCommand "load + dump 2D, 3D and BVH" "$dumpBytes" "$dumpFrames" \
              "$(dumpWrapper dump_csv "$dumpOut" --from "$dumpInput" --csv "$dumpOut" data.csv all)"
  dumpRate "load + dump 2D, 3D and BVH" "load ${dumpFrames} frames" "$dumpFrames"
  ls -l "$dumpOut"

  # With drawings as well: one SVG file per frame, so a shorter input.
  svgInput="$scratch/dump_${svgFrames}.bvh"
  if [ ! -f "$svgInput" ]; then
    python3 "$here/make_big_bvh.py" --frames "$svgFrames" "$svgInput"
  fi
  svgBytes=$(stat -c %s "$svgInput")
  svgOut="$scratch/dump_svg_out"
  timeCommand "load ${svgFrames} frames" "$svgBytes" "$svgFrames" "$ossiform" --from "$svgInput"
  timeCommand "load + dump CSV and SVG" "$svgBytes" "$svgFrames" \
              "$(dumpWrapper dump_svg "$svgOut" --from "$svgInput" --csv "$svgOut" data.csv all \
                             --svg "$svgOut")"
  dumpRate "load + dump CSV and SVG" "load ${svgFrames} frames" "$svgFrames"
  echo "($(find "$svgOut" -name '*.svg' | wc -l) drawings, $(du -sm "$svgOut" | cut -f1) MB in $svgOut)"
else
  echo "skipped: this ossiform has no --csv"
fi
echo "== the dump against the reference figures"
# The 17 MB file of 45,500 frames comes from OSSIFORM_BVH_DATA; without it
# only the example armature's figure is given.
python3 "$here/dump_ratios.py" --ossiform "$ossiform" --bench-dir "$build/bench" \
        --scratch "$scratch" --frames "$dumpFrames" --runs "$runs" \
        ${BASELINE:+--baseline "$BASELINE"}
echo "== the load and the dump on 1, 2, 4 and all threads, against cat and dd"
if [ -n "${OSSIFORM_BVH_DATA:-}" ] && [ -f "$OSSIFORM_BVH_DATA/mocapbank_455f.bvh" ]; then
  python3 "$here/thread_ratios.py" --ossiform "$ossiform" --scratch "$scratch" --runs "$runs"
else
  echo "skipped: OSSIFORM_BVH_DATA names no folder with mocapbank_455f.bvh"
fi
echo "scratch files are in $scratch"
