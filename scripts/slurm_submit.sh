#!/usr/bin/env bash
# Turns a folder of BVH files into datasets on a Slurm cluster: the same
# datasets in OUTDIR as scripts/make_datasets.sh with the same words.
#
#   scripts/slurm_submit.sh [-s SEED] [-o OUTDIR] [-n NAME] [-f FILES_PER_TASK] [-b OSSIFORM] [-p]
#                           INPUT_DIR [OPTION...]
#
# It writes OUTDIR/manifest, the captures of INPUT_DIR in order (every *.bvh
# file or link, names in byte order) with their seeds (SEED+k for file k) and
# the OPTIONs; every task reads it, so a capture added while the array waits
# changes nothing. It then submits a job array of as many tasks as needed
# (FILES_PER_TASK captures each, more when the cluster's MaxArraySize calls for
# it) running scripts/dataset_task.sh, and a job that depends on the array
# running scripts/dataset_merge.sh: the shared dataset of -n NAME, the summary
# of files done, failed and skipped, and a non-zero status when any failed. It
# prints the job ids and returns at once. Logs: OUTDIR/logs/N/, one folder per
# submission (task-K.out per task, NAME.log per capture, merge.out, summary).
#
# The same words again (after a cancel, a failure, a time limit) resume: the
# manifest is kept, captures whose datasets are in place are skipped, the rest
# are redone. Other words into the same OUTDIR are refused.
#
# -b names the program (default: build/ or build-tool/ of this checkout); it is
# made absolute and checked here, so the jobs may start anywhere. -p prepares
# the submission without submitting it, for Kubernetes Indexed Jobs or xargs:
# it prints the folder, the number of tasks and the commands to run.
#
# Each task asks for one CPU and 64 MB plus twice the largest capture it may
# get (the program holds a capture and its transforms, about 1.5 times the
# file's size, 5 MB for small files); SBATCH_MEM_PER_NODE, SBATCH_MEM_PER_CPU,
# SBATCH_PARTITION, SBATCH_TIMELIMIT and the other variables of sbatch set
# what a site needs. Exit status: 0 submitted, 1 sbatch refused, 2 wrong words.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=datasets_common.sh
. "$here/datasets_common.sh"

usage() {
  sed -n '/^#   scripts\/slurm_submit.sh \[/,/INPUT_DIR/p' "$0" | sed 's/^# *//' >&2
  exit 2
}
fail() {
  echo "slurm_submit.sh: $*" >&2
  exit 2
}

seed=1
out=datasets
shared=
per_task=1
binary=
prepare=
while getopts "s:o:n:f:b:ph" flag; do
  case $flag in
    s) seed=$OPTARG ;;
    o) out=$OPTARG ;;
    n) shared=$OPTARG ;;
    f) per_task=$OPTARG ;;
    b) binary=$OPTARG ;;
    p) prepare=1 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
input=$1
shift
[ -d "$input" ] || fail "$input is not a folder"
case $seed in ''|*[!0-9]*) fail "the seed must be a whole number" ;; esac
case $per_task in ''|*[!0-9]*|0) fail "FILES_PER_TASK must be a positive whole number" ;; esac
case $shared in */*) fail "the shared dataset's NAME must not hold a /" ;; esac
if [ -z "$binary" ]; then
  binary=$(checkout_program "$here")
  [ -n "$binary" ] || fail "no ossiform in build/ or build-tool/ (make run builds it, -b names another)"
fi
[ -f "$binary" ] && [ -x "$binary" ] || fail "no program at $binary (make run builds it, -b names another)"
binary=$(absolute_path "$binary")
if [ -z "$prepare" ]; then
  command -v sbatch > /dev/null && command -v scontrol > /dev/null ||
    fail "sbatch and scontrol are not here: submit from a machine of the cluster, or prepare with -p"
fi
for word in "$@"; do
  case $word in *$'\t'*|*$'\n'*) fail "an OPTION word holds a tab or a line end: $word" ;; esac
done
input=$(cd "$input" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Two submissions into one folder at once would do the same files twice.
if [ -z "$prepare" ]; then
  earlier=$({ cat "$out"/logs/*/jobs 2> /dev/null || true; } | tr ' ' '\n' | sed '/^$/d' | sort -u)
  if [ -n "$earlier" ]; then
    queued=$({ squeue -h -o %F || true; } | sort -u | comm -12 - <(echo "$earlier") | paste -sd ' ')
    [ -z "$queued" ] ||
      fail "jobs $queued of an earlier submission into $out are still queued or running: wait for them, or scancel them"
  fi
fi

# The manifest of this submission, written next to the one in place.
candidate=$(mktemp "$out/.manifest.XXXXXX")
trap 'rm -f "$candidate"' EXIT
mapfile -d '' files < <(list_captures "$input")
[ ${#files[@]} -gt 0 ] || fail "$input holds no *.bvh files"
{
  echo "# The captures of one cluster run, with their seeds and the words of every task:"
  echo "# written once by scripts/slurm_submit.sh, read by scripts/dataset_task.sh."
  printf 'shared\t%s\n' "$shared"
  for word in "$@"; do
    printf 'option\t%s\n' "$word"
  done
  for index in "${!files[@]}"; do
    case ${files[index]} in
      *$'\t'*|*$'\n'*) fail "a file name holds a tab or a line end: ${files[index]}" ;;
    esac
    printf 'file\t%s\t%s\t%s\n' "$index" "$((10#$seed + index))" "${files[index]}"
  done
} > "$candidate"

if [ -f "$out/manifest" ]; then
  if ! cmp -s "$out/manifest" "$candidate"; then
    diff "$out/manifest" "$candidate" | sed -n '2,5p' >&2 || true
    fail "$out/manifest was written for other files or words than these (above: theirs <, these" \
         ">); resubmit with the same words to resume, or choose another -o"
  fi
  echo "slurm_submit.sh: resuming $out/manifest" >&2
else
  # Datasets of another run (make_datasets.sh, say) would be taken as done.
  if [ -n "$shared" ]; then
    targets=("$out/2d_$shared.csv" "$out/3d_$shared.csv" "$out/bvh_$shared.csv")
  else
    targets=()
  fi
  for file in "${files[@]}"; do
    targets+=("$(dataset_folder "$out" "$(basename "$file" .bvh)" "$shared")")
  done
  for target in "${targets[@]}"; do
    if [ -e "$target" ] || [ -L "$target" ]; then
      fail "$target exists already, from a run without this manifest; choose another -o"
    fi
  done
  mv "$candidate" "$out/manifest"
fi

# The captures whose datasets are not in place yet, and their largest size.
read_manifest "$out/manifest"
pending=()
largest=0
for index in "${!manifest_paths[@]}"; do
  path=${manifest_paths[index]}
  [ -e "$(dataset_folder "$out" "$(basename "$path" .bvh)" "$shared")" ] && continue
  pending+=("$index")
  size=$(stat -L -c %s "$path" 2>/dev/null || echo 0)
  [ "$size" -gt "$largest" ] && largest=$size
done

# Array indices run from 0 to MaxArraySize - 1.
if [ -z "$prepare" ]; then
  limit=$(scontrol show config | sed -n 's/^MaxArraySize *= *\([0-9]*\).*/\1/p')
  limit=${limit:-1001}
  needed=$(((${#pending[@]} + limit - 1) / limit))
  if [ "$needed" -gt "$per_task" ]; then
    echo "slurm_submit.sh: ${#pending[@]} files and at most $limit array tasks: $needed files per task" >&2
    per_task=$needed
  fi
fi

# The submission's folder: OUTDIR/logs/N, N one more than the last.
mkdir -p "$out/logs"
number=$(find "$out/logs" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' |
         { grep -E '^[0-9]+$' || true; } | sort -n | tail -n 1)
number=$((${number:-0} + 1))
until mkdir "$out/logs/$number" 2>/dev/null; do
  number=$((number + 1))
done
submission=$out/logs/$number
mkdir "$submission/results"
echo "$binary" > "$submission/program"
echo "$here" > "$submission/scripts"
: > "$submission/tasks"
for ((start = 0; start < ${#pending[@]}; start += per_task)); do
  echo "${pending[*]:start:per_task}" >> "$submission/tasks"
done
tasks=$(wc -l < "$submission/tasks")

if [ -n "$prepare" ]; then
  echo "prepared $submission: $tasks tasks for ${#pending[@]} of ${#files[@]} files"
  if [ "$tasks" -gt 0 ]; then
    echo "run: seq 0 $((tasks - 1)) | xargs -P 8 -I{} $here/dataset_task.sh $submission {}"
    echo "  or a Kubernetes Indexed Job of $tasks completions running $here/dataset_task.sh $submission"
  fi
  echo "then: $here/dataset_merge.sh $submission"
  exit 0
fi

memory=()
if [ -z "${SBATCH_MEM_PER_NODE:-}${SBATCH_MEM_PER_CPU:-}${SBATCH_MEM_PER_GPU:-}" ]; then
  memory=(--mem="$((64 + 2 * ((largest + 1048575) / 1048576)))M")
fi
dependency=()
if [ "$tasks" -gt 0 ]; then
  array=$(sbatch --parsable --array="0-$((tasks - 1))" --output="$submission/task-%a.out" \
            "${memory[@]}" "$here/dataset_task.sh" "$submission") ||
    { echo "slurm_submit.sh: sbatch refused the array" >&2; exit 1; }
  array=${array%%;*}
  echo "array job $array: $tasks tasks for ${#pending[@]} of ${#files[@]} files"
  dependency=(--dependency="afterany:$array")
fi
merge=$(sbatch --parsable "${dependency[@]}" --output="$submission/merge.out" \
          "$here/dataset_merge.sh" "$submission") ||
  { echo "slurm_submit.sh: sbatch refused the merge job${array:+; array job $array runs without it}" >&2; exit 1; }
merge=${merge%%;*}
echo "merge job $merge: the summary in $submission/summary"
echo "${array:-} $merge" > "$submission/jobs"
