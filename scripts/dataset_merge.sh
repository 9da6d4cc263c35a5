#!/usr/bin/env bash
# The end of a cluster run prepared by scripts/slurm_submit.sh, run after every
# task of the submission (slurm_submit.sh submits it as a job that depends on
# the array; after Kubernetes or xargs, run it by hand):
#
#   scripts/dataset_merge.sh SUBMISSION
#
# With a shared dataset (-n NAME) it assembles OUTDIR/{2d,3d,bvh}_NAME.csv from
# the per-capture parts in OUTDIR/parts, in the order of the manifest, so the
# bytes are those of a serial run and never depend on which task ended first;
# the files are rebuilt from the parts each time and replaced whole, so no
# row is ever counted twice. A part whose columns differ from those of the
# first part adds no rows and counts as failed, as it does in a serial run;
# so does a part whose camera file differs from the first part's, which goes
# beside the shared dataset.
# It then prints the summary (also kept in SUBMISSION/summary): the files done,
# the files failed with their reason, the files skipped because an earlier run
# had done them. Exit status: 0 when every capture of the manifest has its
# dataset, 1 when any failed or its task did not finish, 2 for wrong words.
#SBATCH --job-name=ossiform-merge
#SBATCH --cpus-per-task=1
#SBATCH --mem=64M
#SBATCH --time=01:00:00
set -euo pipefail
export LC_ALL=C

[ $# -eq 1 ] || { echo "usage: dataset_merge.sh SUBMISSION" >&2; exit 2; }
submission=$1
[ -f "$submission/tasks" ] || { echo "dataset_merge.sh: $submission is not a submission folder (no tasks file)" >&2; exit 2; }
submission=$(cd "$submission" && pwd)
# shellcheck source=datasets_common.sh
. "$(cat "$submission/scripts")/datasets_common.sh"
out=$(cd "$submission/../.." && pwd)
number=$(basename "$submission")
read_manifest "$out/manifest"
shared=$manifest_shared

# The task of this submission that had each capture.
declare -A task_of=()
task=0
while read -r -a indices; do
  for index in "${indices[@]}"; do
    task_of[$index]=$task
  done
  task=$((task + 1))
done < "$submission/tasks"

# The outcome of every capture, in manifest order.
outcomes=()
for index in "${!manifest_paths[@]}"; do
  name=$(basename "${manifest_paths[index]}" .bvh)
  destination=$(dataset_folder "$out" "$name" "$shared")
  if [ -f "$submission/results/$index" ]; then
    outcome=$(cat "$submission/results/$index")
  elif [ -n "${task_of[$index]:-}" ]; then
    outcome="failed: its task ${task_of[$index]} did not finish (see $submission/task-${task_of[$index]}.out)"
  elif [ -e "$destination" ]; then
    outcome="skipped: done by an earlier run"
  else
    outcome="failed: not done, and not in this submission"
  fi
  case $outcome in
    done*|skipped*)
      [ -e "$destination" ] || outcome="failed: its dataset $destination is missing" ;;
  esac
  outcomes[index]=$outcome
done

# The shared dataset from the parts that are done, in manifest order; its
# columns are those of the first part that has rows.
if [ -n "$shared" ]; then
  kinds=(2d 3d bvh)
  merging=$out/.staging/merge.$number
  rm -rf "$merging"
  mkdir -p "$merging"
  first= rows=0 parts=0
  for index in "${!manifest_paths[@]}"; do
    case ${outcomes[index]} in done*|skipped*) ;; *) continue ;; esac
    name=$(basename "${manifest_paths[index]}" .bvh)
    part=$(dataset_folder "$out" "$name" "$shared")
    present=0
    for kind in "${kinds[@]}"; do
      [ -f "$part/${kind}_$shared.csv" ] && present=$((present + 1))
    done
    if [ "$present" -eq 0 ]; then
      continue
    elif [ "$present" -ne 3 ]; then
      outcomes[index]="failed: its part $part lacks some of the three files"
      continue
    fi
    if [ -z "$first" ]; then
      first=$name
      for kind in "${kinds[@]}"; do
        head -n 1 "$part/${kind}_$shared.csv" > "$merging/${kind}_$shared.csv"
      done
      # The camera file beside the rows: the shared dataset's is that of its
      # parts, which must all have the same one.
      [ -f "$part/$shared.csv.camera.json" ] && cp "$part/$shared.csv.camera.json" "$merging/"
    fi
    differs=
    for kind in "${kinds[@]}"; do
      if [ "$(head -n 1 "$part/${kind}_$shared.csv")" != "$(head -n 1 "$merging/${kind}_$shared.csv")" ]; then
        differs="$kind columns differ from those"
      fi
    done
    if [ -f "$merging/$shared.csv.camera.json" ] &&
       ! cmp -s "$part/$shared.csv.camera.json" "$merging/$shared.csv.camera.json"; then
      differs="camera file $shared.csv.camera.json differs from that"
    fi
    if [ -n "$differs" ]; then
      outcomes[index]="failed: its $differs of $first, the first file of the shared dataset"
      continue
    fi
    for kind in "${kinds[@]}"; do
      tail -n +2 "$part/${kind}_$shared.csv" >> "$merging/${kind}_$shared.csv"
    done
    rows=$((rows + $(wc -l < "$part/2d_$shared.csv") - 1))
    parts=$((parts + 1))
  done
  for kind in "${kinds[@]}"; do
    if [ -n "$first" ]; then
      mv -f "$merging/${kind}_$shared.csv" "$out/${kind}_$shared.csv"
    else
      rm -f "$out/${kind}_$shared.csv"
    fi
  done
  if [ -n "$first" ] && [ -f "$merging/$shared.csv.camera.json" ]; then
    mv -f "$merging/$shared.csv.camera.json" "$out/$shared.csv.camera.json"
  else
    rm -f "$out/$shared.csv.camera.json"
  fi
  rm -rf "$merging"
fi
# Folders of tasks of this submission that were stopped before they could
# clean up.
rm -rf "$out/.staging/"*".$number"
rmdir "$out/.staging" 2>/dev/null || true

done_count=0 failed_count=0 skipped_count=0
{
  for index in "${!manifest_paths[@]}"; do
    case ${outcomes[index]} in
      done*) done_count=$((done_count + 1)) ;;
      skipped*) skipped_count=$((skipped_count + 1)) ;;
      *)
        failed_count=$((failed_count + 1))
        echo "failed: $(basename "${manifest_paths[index]}"): ${outcomes[index]#failed: }"
        ;;
    esac
  done
  echo "${#manifest_paths[@]} files: $done_count done, $failed_count failed," \
       "$skipped_count skipped (done by an earlier run)"
  if [ -n "$shared" ]; then
    echo "shared dataset $out/{2d,3d,bvh}_$shared.csv: $rows rows of $parts files"
  fi
} > "$submission/summary"
cat "$submission/summary"
[ "$failed_count" -eq 0 ] || exit 1
