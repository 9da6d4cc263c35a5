// Throughput of the BVH writer and of the number text it is made of: a BVH
// file of hundreds of MB is mostly "%f" numbers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/export/bvh_to_bvh.h"
#include "MotionCaptureLoader/export/numberFormatting.h"

namespace {

// A root with six channels and `joints` - 1 joints of three rotations, in
// chains of four, with `frames` frames of random angles.
BVH_MotionCapture syntheticCapture(unsigned int joints, unsigned int frames) {
  BVH_MotionCapture mc;
  mc.jointHierarchy.resize(joints);
  // Both sizes must agree with the resize above, since the vector and the counts describe the same
  // joints.
  mc.jointHierarchySize = mc.MAX_jointHierarchySize = joints;
  unsigned int values = 0;
  for (unsigned int j = 0; j < joints; j++) {
    BVH_Joint& joint = mc.jointHierarchy[j];
    joint.jointName = "joint" + std::to_string(j);
    joint.isRoot = j == 0;
    // Joints 1, 2, 3, 4 get levels 1, 2, 3, 4 and joint 5 is back at level 1, where the next chain
    // starts.
    joint.hierarchyLevel = j == 0 ? 0 : 1 + (j - 1) % 4;
    joint.offset = {1.5f, -2.25f, 0.125f};
    const char channels[] = {BVH_POSITION_X, BVH_POSITION_Y, BVH_POSITION_Z,
                             BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_Y};
    // Joints other than the root skip the three positions. Channel c then lands in slot c - 3, so
    // their slots 0 to 2 hold the Z, X and Y rotations without a gap.
    const unsigned int first = j == 0 ? 0 : 3;
    for (unsigned int c = first; c < 6; c++) joint.channelType[c - first] = channels[c];
    joint.loadedChannels = 6 - first;
    values += joint.loadedChannels;
  }
  // Summed from the channels given out above: 60 joints make 6 + 59 * 3 = 183 values per frame.
  mc.numberOfValuesPerFrame = values;
  mc.numberOfFrames = frames;
  mc.frameTime = 0.0333333f;
  // At 20000 frames this is 183 * 20000 = 3660000 floats; the vector is sized from the same number
  // so that the two cannot differ.
  mc.motionValuesSize = values * frames;
  mc.motionValues.resize(mc.motionValuesSize);
  // The constant seed gives the same angles in each run, so the amount of text to write does not
  // vary between measurements.
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
  for (float& v : mc.motionValues) v = angle(generator);
  return mc;
}

void BM_WriteBVH(benchmark::State& state) {
  const BVH_MotionCapture mc = syntheticCapture(60, static_cast<unsigned int>(state.range(0)));
  // The process id keeps two runs at the same time from writing to one file.
  const std::string path = "/tmp/ossiform-bench-" + std::to_string(getpid()) + ".bvh";
  for (auto _ : state) {
    if (!dumpBVHToBVH(path.c_str(), &mc)) state.SkipWithError("write failed");
  }
  // The byte count comes from the file as the last write left it, found by seeking to its end. The
  // rate takes every iteration to have written that much; a file that cannot be opened counts as 0
  // bytes.
  std::FILE* written = std::fopen(path.c_str(), "rb");
  long size = 0;
  if (written != nullptr) {
    std::fseek(written, 0, SEEK_END);
    size = std::ftell(written);
    std::fclose(written);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));  // frames
}
BENCHMARK(BM_WriteBVH)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_AppendFixed(benchmark::State& state) {
  std::string out;
  // Room for the whole loop: the longest text, such as -179.123456, has 11 characters, so 1000
  // numbers need at most about 11000 of the 65536 bytes. As clear() keeps the capacity, no growth
  // of the string is timed.
  out.reserve(1 << 16);
  float value = -179.123456f;
  for (auto _ : state) {
    out.clear();
    // Whole numbers up to 1000 are exact in a float, so the loop makes exactly the 1000 passes
    // counted as items below.
    for (float i = 0; i < 1000.0f; i += 1.0f) appendFixed(out, static_cast<double>(value + i * 0.37f), 6);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_AppendFixed);

// The baseline for BM_AppendFixed: same start value, same steps and same reserved string, so the
// two figures differ by the formatting alone. Keep both loops alike when changing one.
void BM_SnprintfFixed(benchmark::State& state) {
  std::string out;
  out.reserve(1 << 16);
  float value = -179.123456f;
  char buffer[64];
  for (auto _ : state) {
    out.clear();
    for (float i = 0; i < 1000.0f; i += 1.0f) {
      // "%f" prints six decimals, matching the 6 given to appendFixed. The 64 bytes are ample for
      // these values, so the returned length is also the number of characters stored.
      const int length =
          std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value + i * 0.37f));
      out.append(buffer, static_cast<std::size_t>(length));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_SnprintfFixed);

}  // namespace
