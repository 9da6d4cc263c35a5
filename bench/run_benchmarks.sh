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
#   RUNS         timed runs per command          (default 5)
#   JOBS         parallel compile jobs           (default 3)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
scratch="${SCRATCH_DIR:-$(mktemp -d /tmp/ossiform-bench.XXXXXX)}"
megabytes="${MEGABYTES:-100}"
dumpFrames="${DUMP_FRAMES:-100000}"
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
# prints the median wall time, the throughput over BYTES and the largest
# peak resident size of the runs (each run's own, from wait4).
timeCommand() {
  local label="$1" bytes="$2" frames="$3"
  shift 3
  python3 - "$label" "$bytes" "$frames" "$runs" "$@" <<'PYTHON'
import os, statistics, sys, time
label, size, frames, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
command = sys.argv[5:]
walls, peaks = [], []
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
    peaks.append(usage.ru_maxrss)  # kilobytes on Linux
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s: exit status %d" % (label, os.waitstatus_to_exitcode(status)))
median = statistics.median(walls)
line = "%-28s median %.3f s of %d runs (min %.3f, max %.3f)" % (label, median, runs, min(walls), max(walls))
if size > 0:
    line += ", %.0f MB/s" % (size / median / 1e6)
if frames > 0:
    line += ", %.0f frames/s" % (frames / median)
line += ", peak resident %.1f MiB" % (max(peaks) / 1024.0)
print(line)
PYTHON
}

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
# Runs once the program can write BVH files (--bvh in its --help).
if "$ossiform" --help 2>&1 | grep -qE '^  --bvh( |$)'; then
  timeCommand "ossiform --from --bvh" "$bigBytes" "$bigFrames" \
              "$ossiform" --from "$big" --bvh "$scratch/written.bvh"
  echo "(the figure counts the bytes read; $(stat -c %s "$scratch/written.bvh") bytes were written)"
else
  echo "skipped: this ossiform has no --bvh yet"
fi

echo "== dataset dump"
# STEP: dump timing. Runs once the program has the dataset dump (--csv in
# its --help); until then it says so and the script ends here.
if "$ossiform" --help 2>&1 | grep -qE '^  --csv( |$)'; then
  dumpInput="$scratch/dump_${dumpFrames}.bvh"
  if [ ! -f "$dumpInput" ]; then
    python3 "$here/make_big_bvh.py" --frames "$dumpFrames" "$dumpInput"
  fi
  dumpBytes=$(stat -c %s "$dumpInput")
  dumpOut="$scratch/dump_out"
  # The CSV files are appended to: every run starts from an empty directory
  # through a wrapper that clears it first.
  wrapper="$scratch/dump_once.sh"
  cat > "$wrapper" <<EOF
#!/usr/bin/env bash
rm -rf "$dumpOut" && mkdir -p "$dumpOut" && exec "$ossiform" --from "$dumpInput" --csv "$dumpOut" data.csv all
EOF
  chmod +x "$wrapper"
  timeCommand "load + dump 2D, 3D and BVH" "$dumpBytes" "$dumpFrames" "$wrapper"
  ls -l "$dumpOut"
else
  echo "skipped: this ossiform has no --csv yet"
fi
echo "scratch files are in $scratch"
