// Throughput of the scene-script writers and of merging, in frames per second,
// on the shipped example motion.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_to_tri_pose.h"
#include "MotionCaptureLoader/edit/bvh_merge.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/export/bvh_to_trajectoryParserPrimitives.h"
#include "MotionCaptureLoader/export/bvh_to_trajectoryParserTRI.h"
#include "MotionCaptureLoader/import/bvh_load.h"

namespace {

// The example of the source tree this file belongs to.
const std::string examplePath =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "Motions" / "example.bvh")
        .string();

// The joint names are normalised only after a successful load; on failure the function returns
// false before touching them, and the callers that check this stop there.
bool loadExample(BVH_MotionCapture* mc) {
  if (!bvh_loadBVH(examplePath.c_str(), mc, 1.0f)) return false;
  bvh_renameJointsForCompatibility(mc);
  return true;
}

void BM_PrimitivesScript(benchmark::State& state) {
  BVH_MotionCapture mc;
  // SkipWithError returns void, so this one statement records the error and leaves before the
  // timed loop starts.
  if (!loadExample(&mc)) return state.SkipWithError("cannot load the example");
  // Writing to /dev/null keeps the speed of a disk out of the figure.
  for (auto _ : state) benchmark::DoNotOptimize(dumpBVHToTrajectoryParserPrimitives("/dev/null", &mc));
  // One iteration handles the whole motion, so items are iterations times frames: 10 iterations
  // over 100 frames count as 1000, and the reported rate is in frames per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * mc.numberOfFrames);
}
BENCHMARK(BM_PrimitivesScript)->Unit(benchmark::kMillisecond);

void BM_TRIScript(benchmark::State& state) {
  BVH_MotionCapture mc;
  if (!loadExample(&mc)) return state.SkipWithError("cannot load the example");
  // Every joint associated with itself.
  auto table = std::make_unique<bvhToTRI>();
  for (BVHJointID j = 0; j < mc.jointHierarchySize; j++) {
    const std::string& name = mc.jointHierarchy[j].jointName;
    // The loop never advances this index itself; the slot moves on only as parseJointAssociation
    // changes the count.
    BVH_JointAssocation& entry = table->jointAssociation[table->numberOfJointAssociations];
    // std::string::copy appends no terminating zero, so the size minus one leaves the last byte of
    // the buffer untouched for it.
    name.copy(entry.bvhJointName.data(), entry.bvhJointName.size() - 1);
    name.copy(entry.triJointName.data(), entry.triJointName.size() - 1);
    parseJointAssociation(table.get(), &mc, name.c_str(), name.c_str());
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(dumpBVHToTrajectoryParserTRI("/dev/null", &mc, table.get(), 1, 0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * mc.numberOfFrames);
}
BENCHMARK(BM_TRIScript)->Unit(benchmark::kMillisecond);

void BM_MergeWithItself(benchmark::State& state) {
  BVH_MotionCapture source;
  if (!loadExample(&source)) return state.SkipWithError("cannot load the example");
  BVH_MotionCapture target;
  loadExample(&target);
  // The target is carried over from one iteration to the next, while the source gives the frame
  // count below.
  for (auto _ : state) benchmark::DoNotOptimize(bvh_mergeWith(&target, &source, examplePath.c_str()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * source.numberOfFrames);
}
BENCHMARK(BM_MergeWithItself)->Unit(benchmark::kMillisecond);

void BM_OffsetsInMotion(benchmark::State& state) {
  BVH_MotionCapture example;
  if (!loadExample(&example)) return state.SkipWithError("cannot load the example");
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh copy for each iteration, because the call edits the capture in place. The copying is
    // not timed, but the copy is destroyed at the end of the body, after timing has resumed.
    BVH_MotionCapture mc = example;
    state.ResumeTiming();
    benchmark::DoNotOptimize(bvh_mergeOffsetsInMotions(&mc));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * example.numberOfFrames);
}
BENCHMARK(BM_OffsetsInMotion)->Unit(benchmark::kMillisecond);

}  // namespace
