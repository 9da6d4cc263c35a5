// Throughput of the whole-motion edits on a long capture: a 64-joint skeleton
// (the root with positions, every other joint with three rotations) and
// 100000 frames, about 78 MB of values.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/bvh_loader_selection.h"

namespace {

constexpr unsigned int kJoints = 64;
// The root has 6 channels and the other 63 joints have 3, so a frame holds 6 + 63 * 3 = 195 values
// and the capture 19500000 floats.
constexpr unsigned int kFrames = 100000;

// A chain of joints with their lookup tables, built in memory.
BVH_MotionCapture longCapture() {
  BVH_MotionCapture motion;
  motion.jointHierarchySize = motion.MAX_jointHierarchySize = kJoints;
  motion.jointHierarchy.resize(kJoints);
  motion.jointToMotionLookup.resize(kJoints);
  const char rootTypes[] = {BVH_POSITION_X, BVH_POSITION_Y, BVH_POSITION_Z,
                            BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_Y};
  // Runs on across the joints and is the position of a channel within a frame: the root takes 0 to
  // 5, joint 1 takes 6 to 8, and joint 63 ends at 194.
  BVHMotionChannelID mID = 0;
  for (BVHJointID j = 0; j < kJoints; j++) {
    BVH_Joint& joint = motion.jointHierarchy[j];
    joint.jointName = joint.jointNameLowercase = "joint" + std::to_string(j);
    joint.isRoot = j == 0;
    // Each joint hangs from the one before it, which makes a single chain 63 levels deep; the root
    // names itself as parent.
    joint.parentJoint = j == 0 ? 0 : j - 1;
    joint.hierarchyLevel = j;
    joint.hasPositionalChannels = j == 0;
    joint.hasRotationalChannels = 1;
    // Must agree with the order of the last three entries of rootTypes, which is the order the
    // rotations have in a frame.
    joint.channelRotationOrder = BVH_ROTATION_ORDER_ZXY;
    joint.loadedChannels = j == 0 ? 6 : 3;
    motion.jointToMotionLookup[j].jointMotionOffset = mID;
    for (unsigned int c = 0; c < joint.loadedChannels; c++) {
      // The root walks the whole table; the others start at entry 3 and so get rotations only.
      const char type = rootTypes[j == 0 ? c : c + 3];
      joint.channelType[c] = type;
      // The channel type itself is the index; the cast keeps a char from becoming a negative
      // subscript.
      motion.jointToMotionLookup[j].channelIDMotionOffset[static_cast<unsigned char>(type)] = mID;
      // Appended in step with mID, so entry mID of this table describes channel mID. A channel
      // skipped here would shift the entries after it.
      motion.motionToJointLookup.push_back({j, joint.parentJoint, type});
      mID++;
    }
  }
  motion.numberOfValuesPerFrame = mID;
  motion.numberOfFrames = motion.numberOfFramesEncountered = kFrames;
  motion.motionValuesSize = kFrames * mID;
  motion.motionValues.assign(motion.motionValuesSize, 1.0f);
  return motion;
}

// Handed out for writing, so edits by one benchmark stay for the next. That is acceptable only
// while the edits change values and leave the frame count and layout alone; an edit that resizes
// must work on a copy.
BVH_MotionCapture& sharedCapture() {
  static BVH_MotionCapture motion = longCapture();
  return motion;
}

void BM_SetMIDValue(benchmark::State& state) {
  BVH_MotionCapture& motion = sharedCapture();
  for (auto _ : state) {
    // Channel 7 is the second channel of joint 1, its X rotation.
    bvh_setMIDValue(&motion, 7, 2.0f);
    // Makes the compiler treat the written values as read by someone, so that the edit cannot be
    // dropped as dead work.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SetMIDValue);

void BM_OffsetPositionRotation(benchmark::State& state) {
  BVH_MotionCapture& motion = sharedCapture();
  motionTransactionData data;
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X] = 0.5f;
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y] = 1.0f;
  for (auto _ : state) {
    bvh_OffsetPositionRotation(&motion, data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OffsetPositionRotation);

void BM_CopyFrameToMotionBuffer(benchmark::State& state) {
  BVH_MotionCapture& motion = sharedCapture();
  auto buffer = mallocNewMotionBuffer(&motion);
  BVHFrameID frame = 0;
  for (auto _ : state) {
    bvh_copyMotionFrameToMotionBuffer(&motion, buffer.get(), frame);
    benchmark::DoNotOptimize(buffer->motion.data());
    // 7919 shares no factor with 100000, so the walk visits each frame once before it repeats: 0,
    // 7919, 15838 and so on. The long jumps keep the copies from running through neighbouring
    // memory.
    frame = (frame + 7919) % kFrames;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyFrameToMotionBuffer);

// Removes every other frame of a fresh copy of the capture; the copy is made
// outside the timed part.
void BM_RemoveEveryOtherFrame(benchmark::State& state) {
  std::vector<int> flags(kFrames);
  // Odd frames get 1 and even frames 0, so 50000 of the 100000 are flagged, evenly spread over the
  // motion.
  for (unsigned int f = 0; f < kFrames; f++) flags[f] = static_cast<int>(f % 2);
  for (auto _ : state) {
    state.PauseTiming();
    // Removal shrinks the motion, so working on the shared one would leave later iterations and
    // benchmarks with fewer frames than kFrames.
    BVH_MotionCapture motion = sharedCapture();
    state.ResumeTiming();
    bvh_removeSelectedFrames(&motion, flags);
    benchmark::DoNotOptimize(motion.motionValues.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_RemoveEveryOtherFrame)->Unit(benchmark::kMillisecond);

}  // namespace
