#!/usr/bin/env bash
# Runs two ossiform programs (another revision and this one) on the shipped
# example and on every real file of OSSIFORM_BVH_DATA with the dataset dump
# (plain, with occlusions, with randomised placements, with drawings), the
# BVH writer and the writer after a reload of its own output, and compares
# every file and both standard streams byte for byte. Prints one line per
# case; the status is 1 when anything differs. For the work on speed, where
# no output may change.
#
#   bench/same_outputs.sh OLD_OSSIFORM NEW_OSSIFORM
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 OLD_OSSIFORM NEW_OSSIFORM" >&2
  exit 2
fi
old="$(realpath "$1")"
new="$(realpath "$2")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="$(mktemp -d /tmp/ossiform-same.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

inputs=("$root/Motions/example.bvh")
if [ -n "${OSSIFORM_BVH_DATA:-}" ] && [ -d "$OSSIFORM_BVH_DATA" ]; then
  for file in "$OSSIFORM_BVH_DATA"/*.bvh; do inputs+=("$file"); done
else
  echo "OSSIFORM_BVH_DATA is not set: only the example is compared"
fi

# The cases: a name and the words after "--from INPUT". "OUT" stands for the
# run's output directory.
cases=(
  "dump|--csv OUT d.csv all"
  "occlusions|--occlusions --csv OUT d.csv all"
  "randomised|--seed 7 --randomize -100 -50 200 -30 -60 -20 100 50 600 30 60 20 --csv OUT d.csv all"
  "unfiltered|--nofilter --seed 7 --randomize -500 -300 300 -90 -180 -90 500 300 1500 90 180 90 --csv OUT d.csv all"
  "drawings|--maxFrames 40 --csv OUT d.csv all --svg OUT"
  "bvh|--bvh OUT/written.bvh"
)

failures=0
for input in "${inputs[@]}"; do
  for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    words="${entry#*|}"
    for side in old new; do
      program="$old"
      [ "$side" = new ] && program="$new"
      dir="$scratch/$side"
      rm -rf "$dir" && mkdir -p "$dir/out"
      # shellcheck disable=SC2086 # the words are split on purpose
      # The status is part of what is compared; a non-zero one is no reason to stop.
      (cd "$dir" && { "$program" --from "$input" ${words//OUT/out} >stdout 2>stderr; echo $? >status; }) || true
      # The BVH writer's output read again and written once more.
      if [ "$name" = bvh ]; then
        (cd "$dir" && { "$program" --from out/written.bvh --bvh out/rewritten.bvh \
           >stdout2 2>stderr2; echo $? >status2; }) || true
      fi
    done
    if diff -r "$scratch/old" "$scratch/new" >/dev/null; then
      echo "same      $(basename "$input") $name ($(find "$scratch/new/out" -type f | wc -l) files," \
           "$(cat "$scratch"/new/out/* | wc -c) bytes)"
    else
      echo "DIFFERENT $(basename "$input") $name"
      # head may end before diff does: that is no failure of the comparison.
      diff -r "$scratch/old" "$scratch/new" | head -5 || true
      failures=$((failures + 1))
    fi
  done
done
if [ "$failures" -ne 0 ]; then
  echo "$failures cases differ"
  exit 1
fi
echo "every case the same"
