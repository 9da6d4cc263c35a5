// Throughput of the augmentation operations on a long motion: the shipped
// example (249 values per frame) repeated to 90300 frames, about 90 MB of
// values. Messages of the operations go to standard error as in a run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MotionCaptureLoader/edit/bvh_cut_paste.h"
#include "MotionCaptureLoader/edit/bvh_filter.h"
#include "MotionCaptureLoader/edit/bvh_interpolate.h"
#include "MotionCaptureLoader/edit/bvh_randomize.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"

namespace {

// Builds the input once for the whole program: load, rename, then append 300 copies of the motion
// to itself. With the example's 300 frames that gives 300 + 300 * 300 = 90300. A failed load or
// growth aborts, because a figure measured on a shorter motion would be misleading.
BVH_MotionCapture longMotion() {
  BVH_MotionCapture motion;
  const std::string example = std::string(OSSIFORM_SOURCE_DIR) + "/Motions/example.bvh";
  if (!bvh_loadBVH(example.c_str(), &motion, 1.0f)) std::abort();
  bvh_renameJointsForCompatibility(&motion);
  if (!bvh_GrowMocapFileByCopyingExistingMotions(&motion, 300)) std::abort();
  return motion;
}

const BVH_MotionCapture& sharedMotion() {
  // Built by the first caller and kept until exit. Callers reach it before their loop, while the
  // clock is paused, or after the loop, so the load is not part of a timing.
  static const BVH_MotionCapture motion = longMotion();
  return motion;
}

void setBytes(benchmark::State& state, const BVH_MotionCapture& motion) {
  // Widened before multiplying: one iteration is 90300 * 249 * 4 = 89938800 bytes, so a few dozen
  // iterations already exceed 32 bits.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(motion.motionValues.size() * sizeof(float)));
}

void BM_PerturbTwoJoints(benchmark::State& state) {
  BVH_MotionCapture motion = sharedMotion();
  // Laid out like a command line: the count and the deviation stand here as text and are also
  // passed as numbers, and the two joint names start at index 4.
  const char* words[] = {"ossiform", "--perturbJointAngles", "2", "10", "lshoulder", "lelbow"};
  // A fixed seed makes the rand() sequence repeat from run to run. It is set before the loop, so
  // iterations continue the sequence instead of replaying it.
  srand(1);
  for (auto _ : state) benchmark::DoNotOptimize(bvh_PerturbJointAngles(&motion, 2, 10, words, 3));
  setBytes(state, motion);
}
BENCHMARK(BM_PerturbTwoJoints)->Unit(benchmark::kMillisecond);

void BM_PlacementFromTheImage(benchmark::State& state) {
  BVH_MotionCapture motion = sharedMotion();
  const float minimumRotation[3] = {-10, -180, -10}, maximumRotation[3] = {10, 180, 10};
  srand(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(bvh_RandomizePositionFrom2D(&motion, minimumRotation, maximumRotation,
                                                         -100, -300, 582.18396f, 582.5292f, 960,
                                                         540, 1920, 1080));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * motion.numberOfFrames);
}
BENCHMARK(BM_PlacementFromTheImage)->Unit(benchmark::kMillisecond);

void BM_GimbalFilterKeepingEveryFrame(benchmark::State& state) {
  BVH_MotionCapture motion = sharedMotion();
  // One copy serves the whole loop, so an iteration that dropped frames would leave less work for
  // the next, and setBytes would count the smaller motion.
  for (auto _ : state) benchmark::DoNotOptimize(filterOutPosesThatAreGimbalLocked(&motion, 0.0f));
  setBytes(state, motion);
}
BENCHMARK(BM_GimbalFilterKeepingEveryFrame)->Unit(benchmark::kMillisecond);

void BM_Interpolate(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh copy for each iteration, made with the clock paused; otherwise the next pass would
    // start from a motion that was already interpolated.
    BVH_MotionCapture motion = sharedMotion();
    state.ResumeTiming();
    benchmark::DoNotOptimize(bvh_InterpolateMotion(&motion));
  }
  // The edited copy is gone by now, so the rate is counted on the size of the input, not of the
  // result.
  setBytes(state, sharedMotion());
}
BENCHMARK(BM_Interpolate)->Unit(benchmark::kMillisecond);

void BM_RepeatOnce(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BVH_MotionCapture motion = sharedMotion();
    state.ResumeTiming();
    // One repetition takes the 90300 frames to 180600; the rate below still counts the 90 MB that
    // went in.
    benchmark::DoNotOptimize(bvh_GrowMocapFileByCopyingExistingMotions(&motion, 1));
  }
  setBytes(state, sharedMotion());
}
BENCHMARK(BM_RepeatOnce)->Unit(benchmark::kMillisecond);

}  // namespace
