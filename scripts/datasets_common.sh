# Shared by the dataset scripts (make_datasets.sh, slurm_submit.sh,
# dataset_task.sh, dataset_merge.sh); sourced, not run.
#
# Which files of a folder are captures, in which order, and the one command
# line that turns capture k into its dataset: every way of running a folder
# (GNU parallel on one machine, a Slurm job array, Kubernetes, xargs) uses
# these, so the same file and seed give the same bytes everywhere.

# The captures of a folder, NUL-separated, names in byte order: every entry
# named *.bvh that is a file or a symbolic link (a link that leads nowhere is
# listed too, so that it is reported as a failed file instead of vanishing).
list_captures() {
  find "$1" -maxdepth 1 -name '*.bvh' \( -type f -o -type l \) -print0 | LC_ALL=C sort -z
}

# The program of a checkout: make test leaves it in build/, make run in
# build-tool/. Prints the path, or nothing when neither holds one.
checkout_program() {
  local scripts=$1 candidate
  for candidate in "$scripts/../build/ossiform" "$scripts/../build-tool/ossiform"; do
    if [ -x "$candidate" ]; then
      echo "$candidate"
      return
    fi
  done
}

# An absolute path of an existing file, its folder resolved, its name kept.
absolute_path() {
  echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

# One capture into one dataset:
#   run_capture PROGRAM FILE SEED DIRECTORY CSV LOG [OPTION...]
# writes DIRECTORY/{2d,3d,bvh}_CSV (only 2d and 3d with --layout among the
# OPTIONs) with the program's messages in LOG; the
# status is the program's. --haltonerror makes a file that fails to load or to
# write end with a non-zero status.
run_capture() {
  local program=$1 file=$2 seed=$3 directory=$4 csv=$5 log=$6 kind=all word
  shift 6
  # With a keypoint layout the 2D and 3D files hold the layout's keypoints, so
  # captures of any skeleton share them; the BVH file would hold each
  # capture's own channels and is left out.
  for word in "$@"; do
    [ "$word" = --layout ] && kind=2d+3d
  done
  "$program" --haltonerror --from "$file" --seed "$seed" "$@" --csv "$directory" "$csv" "$kind" 2> "$log"
}

# The reason a file failed: the last message of its log without colours, frame
# lines and the --haltonerror notice.
failure_reason() {
  sed -e 's/\x1b\[[0-9;]*m//g' -e '/^[[:space:]]*$/d' -e '/^=*$/d' \
      -e '/^Halting because of --haltonerror switch$/d' "$1" 2>/dev/null | tail -n 1
}

# The manifest of a cluster run (OUTDIR/manifest), written once by
# slurm_submit.sh and read by every task and by the merge, one record a line,
# fields separated by tabs:
#   shared NAME                 the shared dataset (NAME empty: one per file)
#   option WORD                 the next word between --from/--seed and --csv
#   file INDEX SEED PATH        capture INDEX (from 0) and its seed
# read_manifest FILE fills manifest_shared, manifest_options,
# manifest_seeds and manifest_paths (the last two indexed by INDEX).
read_manifest() {
  local kind first second rest
  manifest_shared=
  manifest_options=()
  manifest_seeds=()
  manifest_paths=()
  while IFS=$'\t' read -r kind first second rest; do
    case $kind in
      shared) manifest_shared=$first ;;
      option) manifest_options+=("$first") ;;
      file)
        manifest_seeds[first]=$second
        manifest_paths[first]=$rest
        ;;
    esac
  done < "$1"
}

# Where a capture's finished dataset lives: OUTDIR/NAME for a dataset of its
# own, OUTDIR/parts/NAME for its share of the shared dataset. A folder there is
# complete: tasks write into OUTDIR/.staging and rename the folder into place
# only after the program succeeded.
#   dataset_folder OUTDIR NAME SHARED
dataset_folder() {
  if [ -n "$3" ]; then
    echo "$1/parts/$2"
  else
    echo "$1/$2"
  fi
}
