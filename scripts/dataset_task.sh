#!/usr/bin/env bash
# One task of a cluster run prepared by scripts/slurm_submit.sh: the captures
# the submission gave task TASK, each turned into its dataset.
#
#   scripts/dataset_task.sh SUBMISSION [TASK]
#
# SUBMISSION is the folder OUTDIR/logs/N of the submission. TASK counts from 0;
# without it the task number comes from SLURM_ARRAY_TASK_ID (a Slurm job
# array) or JOB_COMPLETION_INDEX (a Kubernetes Indexed Job), so Slurm,
# Kubernetes and a plain `seq 0 $((TASKS - 1)) | xargs -P 8 -I{} dataset_task.sh
# SUBMISSION {}` run the same tasks. Nothing is read from the environment
# beyond the task number, so sites that submit with --export=NONE work.
#
# Each capture's dataset is written into OUTDIR/.staging first and renamed into
# place (OUTDIR/NAME, or OUTDIR/parts/NAME for the shared dataset) only when the
# program succeeded, so a cancelled, killed or failed task leaves no rows that a
# later run would count twice, and a capture whose dataset is in place already
# is skipped. The program's messages go to SUBMISSION/NAME.log and the outcome
# of each capture to SUBMISSION/results/INDEX, which scripts/dataset_merge.sh
# sums up. Exit status: 0 when every capture of the task was done or skipped,
# 1 when one failed, 2 for wrong words.
#SBATCH --job-name=ossiform-datasets
#SBATCH --cpus-per-task=1
#SBATCH --time=01:00:00
set -euo pipefail
export LC_ALL=C

[ $# -ge 1 ] || { echo "usage: dataset_task.sh SUBMISSION [TASK]" >&2; exit 2; }
submission=$1
task=${2:-${SLURM_ARRAY_TASK_ID:-${JOB_COMPLETION_INDEX:-}}}
if [ -z "$task" ]; then
  echo "dataset_task.sh: no task number: give it after the submission folder, or run as a" \
       "Slurm array task or a Kubernetes Indexed Job" >&2
  exit 2
fi
case $task in *[!0-9]*) echo "dataset_task.sh: the task number must be a whole number, not $task" >&2; exit 2 ;; esac
[ -f "$submission/tasks" ] || { echo "dataset_task.sh: $submission is not a submission folder (no tasks file)" >&2; exit 2; }
submission=$(cd "$submission" && pwd)
# Slurm runs a copy of this script from its spool folder, so the shared part
# is found through the path the submission recorded.
# shellcheck source=datasets_common.sh
. "$(cat "$submission/scripts")/datasets_common.sh"
out=$(cd "$submission/../.." && pwd)
number=$(basename "$submission")
read_manifest "$out/manifest"
program=$(cat "$submission/program")

tasks=$(wc -l < "$submission/tasks")
if [ "$task" -ge "$tasks" ]; then
  echo "dataset_task.sh: task $task: the submission has $tasks tasks (0 to $((tasks - 1)))" >&2
  exit 2
fi
read -r -a indices < <(sed -n "$((task + 1))p" "$submission/tasks")

# The outcome of capture INDEX, replaced as a whole.
record() {
  printf '%s\n' "$2" > "$submission/results/$1.new"
  mv -f "$submission/results/$1.new" "$submission/results/$1"
}

# A task stopped by Slurm (scancel, time limit) gets SIGTERM: the capture under
# way leaves nothing in place and says why.
current= staging=
stopped() {
  [ -n "$staging" ] && rm -rf "$staging"
  [ -n "$current" ] && record "$current" "failed: stopped by a signal (cancelled, or out of time)"
  exit 143
}
trap stopped TERM INT

failed=0
for index in "${indices[@]}"; do
  path=${manifest_paths[index]}
  name=$(basename "$path" .bvh)
  destination=$(dataset_folder "$out" "$name" "$manifest_shared")
  if [ -e "$destination" ]; then
    record "$index" "skipped: done by an earlier run"
    continue
  fi
  if [ ! -x "$program" ]; then
    record "$index" "failed: no program at $program"
    failed=$((failed + 1))
    continue
  fi
  current=$index staging=$out/.staging/$name.$number
  rm -rf "$staging"
  mkdir -p "$staging" "$(dirname "$destination")"
  csv=${manifest_shared:-$name}.csv
  log=$submission/$name.log
  if run_capture "$program" "$path" "${manifest_seeds[index]}" "$staging" "$csv" "$log" \
       "${manifest_options[@]}"; then
    if mv -T "$staging" "$destination" 2> /dev/null; then
      rows=0
      [ -f "$destination/2d_$csv" ] && rows=$(($(wc -l < "$destination/2d_$csv") - 1))
      record "$index" "done: $rows rows"
    else
      # Another run put its dataset in place meanwhile: the same bytes.
      rm -rf "$staging"
      record "$index" "skipped: done meanwhile by another run"
    fi
  else
    status=$?
    rm -rf "$staging"
    reason=$(failure_reason "$log")
    record "$index" "failed: status $status: ${reason:-no message}"
    echo "dataset_task.sh: $path failed with status $status: ${reason:-no message}" >&2
    failed=$((failed + 1))
  fi
  current= staging=
done
[ "$failed" -eq 0 ] || exit 1
