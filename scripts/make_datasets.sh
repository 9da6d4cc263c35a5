#!/usr/bin/env bash
# Turns a folder of BVH files into datasets, one ossiform process per file and
# JOBS of them at once (GNU parallel). File k of the folder (every *.bvh file or
# link, in byte order of the names, counting from 0) is run with --seed SEED+k,
# so a rerun with the same words writes the same bytes, and
# scripts/slurm_submit.sh writes the same datasets with the same words on a
# cluster.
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
# skeleton can share it, a file of other columns adds no rows and fails. With
# --layout LAYOUT among the OPTIONs the 2D and 3D files hold the layout's
# keypoints and no BVH file is written, so captures of any skeleton share one
# dataset. Every process runs
# with --haltonerror: a file that fails to load or to write counts as failed.
# The program appends to dataset files that exist, so a rerun into the same
# OUTDIR would add every row a second time: the script refuses to start when
# one of the datasets it would write exists already, unless -a asks to append.
# Every file that failed is named with its reason at the end. Exit status: 0
# when every file gave its dataset, else the number of failed files (101 for
# more than 100), 2 for wrong words.
set -euo pipefail

usage() {
  sed -n '/^#   scripts\/make_datasets.sh \[/,/INPUT_DIR/p' "$0" | sed 's/^# *//' >&2
  exit 2
}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=datasets_common.sh
. "$here/datasets_common.sh"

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
  run_capture "$binary" "$file" "$((10#$seed + sequence - 1))" "$directory" "$csv" "$out/$name.log" "$@"
  exit
fi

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
  binary=$(checkout_program "$here")
  [ -n "$binary" ] || { echo "make_datasets.sh: no ossiform in build/ or build-tool/ (make run builds it, -b names another)" >&2; exit 2; }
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
    done < <(list_captures "$input")
  fi
  for target in "${targets[@]}"; do
    if [ -e "$target" ] || [ -L "$target" ]; then
      echo "make_datasets.sh: $target exists already; the run would append its rows a second time (-a appends, or choose another -o)" >&2
      exit 2
    fi
  done
fi

mkdir -p "$out"
binary=$(absolute_path "$binary")
mapfile -d '' files < <(list_captures "$input")
if [ ${#files[@]} -eq 0 ]; then
  echo "make_datasets.sh: $input holds no *.bvh files" >&2
  exit 0
fi
status=0
printf '%s\0' "${files[@]}" |
  parallel --will-cite -0 -q -j "$jobs" --joblog "$out/jobs.log" \
    "$here/make_datasets.sh" --one "$binary" "$out" "$seed" "$shared" {} {#} "$@" || status=$?
# The job log names each job by its sequence number, which counts the files
# from 1 in the order they were handed over.
failed=0
while read -r sequence exitval signal; do
  file=${files[$((sequence - 1))]}
  name=$(basename "$file" .bvh)
  reason=$(failure_reason "$out/$name.log")
  if [ "$signal" != 0 ]; then
    reason="stopped by signal $signal${reason:+; $reason}"
  fi
  echo "make_datasets.sh: failed: $(basename "$file") (status $exitval): ${reason:-no message}" >&2
  failed=$((failed + 1))
done < <(awk 'NR > 1 && ($7 != 0 || $8 != 0) { print $1, $7, $8 }' "$out/jobs.log" | sort -n)
echo "make_datasets.sh: ${#files[@]} files, $failed failed; messages in $out/*.log" >&2
if [ "$failed" -gt 0 ] && [ "$status" -eq 0 ]; then
  status=1
fi
exit "$status"
