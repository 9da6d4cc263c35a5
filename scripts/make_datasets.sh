#!/usr/bin/env bash
# Turns a folder of BVH files into datasets, one ossiform process per file and
# JOBS of them at once (GNU parallel). File k of the folder (in byte order of
# the names, counting from 0) is run with --seed SEED+k, so a rerun with the
# same words writes the same bytes, and scripts/slurm_datasets.sbatch writes the
# same dataset for the same file and seed on a cluster.
#
#   scripts/make_datasets.sh [-j JOBS] [-s SEED] [-o OUTDIR] [-n NAME] [-a] [-b OSSIFORM]
#                            INPUT_DIR [OPTION...]
#
# The OPTIONs go between --from/--seed and --csv, for example
#   scripts/make_datasets.sh -j 8 -o out captures --randomize2D 1500 3500 -15 -180 -15 15 180 15
# Each file FILE.bvh gives OUTDIR/FILE/{2d,3d,bvh}_FILE.csv and its messages in
# OUTDIR/FILE.log. With -n NAME every process appends to the one dataset
# OUTDIR/{2d,3d,bvh}_NAME.csv instead (the files are locked batch by batch, so
# row k of the three files always describes the same pose); only captures of one
# skeleton can share it, a file of other columns adds no rows and fails. Every process runs
# with --haltonerror: a file that fails to load or to write counts as failed.
# The program appends to dataset files that exist, so a rerun into the same
# OUTDIR would add every row a second time: the script refuses to start when
# one of the datasets it would write exists already, unless -a asks to append.
# Exit status: 0 when every file gave its dataset, else the number of failed files.
set -euo pipefail

usage() {
  sed -n '8,9p' "$0" | sed 's/^# *//' >&2
  exit 2
}

# Worker mode, run by GNU parallel once per file.
if [ "${1:-}" = "--one" ]; then
  shift
  binary=$1 out=$2 seed=$3 shared=$4 file=$5 sequence=$6
  shift 6
  name=$(basename "$file" .bvh)
  if [ -n "$shared" ]; then
    directory=$out csv=$shared.csv
  else
    directory=$out/$name csv=$name.csv
    mkdir -p "$directory"
  fi
  exec "$binary" --haltonerror --from "$file" --seed "$((seed + sequence - 1))" "$@" \
    --csv "$directory" "$csv" all 2> "$out/$name.log"
fi

here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
seed=1
out=datasets
shared=
append=
binary=
while getopts "j:s:o:n:ab:h" flag; do
  case $flag in
    j) jobs=$OPTARG ;;
    s) seed=$OPTARG ;;
    o) out=$OPTARG ;;
    n) shared=$OPTARG ;;
    a) append=1 ;;
    b) binary=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
input=$1
shift
[ -d "$input" ] || { echo "make_datasets.sh: $input is not a folder" >&2; exit 2; }
if [ -z "$binary" ]; then
  # make test leaves the program in build/, make run in build-tool/.
  binary=$here/../build/ossiform
  [ -x "$binary" ] || binary=$here/../build-tool/ossiform
  [ -x "$binary" ] || { echo "make_datasets.sh: no ossiform in build/ or build-tool/ (make run builds it, -b names another)" >&2; exit 2; }
fi
[ -x "$binary" ] || { echo "make_datasets.sh: no ossiform at $binary (make run builds it, -b names another)" >&2; exit 2; }
command -v parallel > /dev/null || { echo "make_datasets.sh: GNU parallel is not installed (apt-get install parallel)" >&2; exit 2; }
case $seed in ''|*[!0-9]*) echo "make_datasets.sh: the seed must be a whole number" >&2; exit 2 ;; esac
case $jobs in ''|*[!0-9]*|0) echo "make_datasets.sh: JOBS must be a positive whole number" >&2; exit 2 ;; esac

# Datasets of an earlier run are not appended to a second time unless asked.
if [ -z "$append" ]; then
  if [ -n "$shared" ]; then
    targets=("$out/2d_$shared.csv" "$out/3d_$shared.csv" "$out/bvh_$shared.csv")
  else
    targets=()
    while IFS= read -r -d '' file; do
      name=$(basename "$file" .bvh)
      targets+=("$out/$name/2d_$name.csv" "$out/$name/3d_$name.csv" "$out/$name/bvh_$name.csv")
    done < <(find "$input" -maxdepth 1 -type f -name '*.bvh' -print0)
  fi
  for target in "${targets[@]}"; do
    if [ -e "$target" ] || [ -L "$target" ]; then
      echo "make_datasets.sh: $target exists already; the run would append its rows a second time (-a appends, or choose another -o)" >&2
      exit 2
    fi
  done
fi

mkdir -p "$out"
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
status=0
find "$input" -maxdepth 1 -type f -name '*.bvh' -print0 | LC_ALL=C sort -z |
  parallel --will-cite -0 -q -j "$jobs" --joblog "$out/jobs.log" \
    "$here/make_datasets.sh" --one "$binary" "$out" "$seed" "$shared" {} {#} "$@" || status=$?
failed=$(awk 'NR > 1 && $7 != 0' "$out/jobs.log" | wc -l)
echo "make_datasets.sh: $(($(wc -l < "$out/jobs.log") - 1)) files, $failed failed; messages in $out/*.log" >&2
exit "$status"
