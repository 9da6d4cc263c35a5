#!/usr/bin/env bash
# A Slurm job array that turns a folder of BVH files into datasets, one array
# task per file: task k takes file k of the folder (in byte order of the names,
# counting from 0) and seeds it with SEED+k, exactly as scripts/make_datasets.sh
# does on one machine, so both write the same bytes for the same file.
#
# Submit with one task per file (here at most 64 running at once):
#   n=$(find captures -maxdepth 1 -name '*.bvh' | wc -l)
#   INPUT_DIR=captures OUTPUT_DIR=out SEED=1 \
#     OPTIONS="--randomize2D 1500 3500 -15 -180 -15 15 180 15" \
#     sbatch --array=0-$((n - 1))%64 scripts/slurm_datasets.sbatch
# Settings (environment): INPUT_DIR (required), OUTPUT_DIR (datasets), SEED (1),
# OPTIONS (words between --from/--seed and --csv, split on spaces), SHARED (a
# dataset name all tasks append to, in place of one dataset per file),
# OSSIFORM (the program, default build/ossiform of the submission directory, or
# build-tool/ossiform where only make run built it),
# APPEND (1: append to a per-file dataset that exists; without it such a task
# stops at once, as a resubmission would otherwise hold every row twice).
#SBATCH --job-name=ossiform-datasets
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --time=01:00:00
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail
export LC_ALL=C

: "${INPUT_DIR:?set INPUT_DIR to the folder of BVH files}"
: "${SLURM_ARRAY_TASK_ID:?submit as a job array: sbatch --array=0-N}"
out=${OUTPUT_DIR:-datasets}
seed=${SEED:-1}
# make test leaves the program in build/, make run in build-tool/.
binary=${OSSIFORM:-${SLURM_SUBMIT_DIR:-.}/build/ossiform}
if [ -z "${OSSIFORM:-}" ] && [ ! -x "$binary" ]; then
  binary=${SLURM_SUBMIT_DIR:-.}/build-tool/ossiform
fi
read -r -a options <<< "${OPTIONS:-}"

mapfile -d '' files < <(find "$INPUT_DIR" -maxdepth 1 -type f -name '*.bvh' -print0 | sort -z)
task=$SLURM_ARRAY_TASK_ID
if [ "$task" -ge "${#files[@]}" ]; then
  echo "task $task: the folder holds only ${#files[@]} BVH files" >&2
  exit 0
fi
file=${files[$task]}
name=$(basename "$file" .bvh)
if [ -n "${SHARED:-}" ]; then
  directory=$out csv=$SHARED.csv
else
  directory=$out/$name csv=$name.csv
  for kind in 2d 3d bvh; do
    if [ -z "${APPEND:-}" ] && { [ -e "$directory/${kind}_$csv" ] || [ -L "$directory/${kind}_$csv" ]; }; then
      echo "task $task: $directory/${kind}_$csv exists already; set APPEND=1 to append to it" >&2
      exit 1
    fi
  done
fi
mkdir -p "$directory"
exec "$binary" --haltonerror --from "$file" --seed "$((seed + task))" "${options[@]}" \
  --csv "$directory" "$csv" all 2> "$out/$name.log"
