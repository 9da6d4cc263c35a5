// Throughput of the BVH reader on the frame lines of the shipped example
// armature (249 values per frame): one number, one frame line, the whole
// motion section from memory, the whole text from memory and the whole file
// from disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "MotionCaptureLoader/import/fastRealNumber.h"
#include "MotionCaptureLoader/import/fromBVH.h"
#include "TrajectoryParser/InputParser_C.h"
#include "quietStandardError.h"

#ifndef OSSIFORM_SOURCE_DIR
#define OSSIFORM_SOURCE_DIR "."
#endif

namespace {

const char* examplePath() { return OSSIFORM_SOURCE_DIR "/Motions/example.bvh"; }

std::string readWholeFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The example file split into its motion section (from the MOTION line on)
// and its frame lines.
struct ExampleText {
  std::string whole;
  std::string motionSection;
  std::vector<std::string> frameLines;
  std::vector<std::string> words;
  ExampleText() {
    whole = readWholeFile(examplePath());
    const std::size_t motion = whole.find("\nMOTION");
    if (motion == std::string::npos) {
      std::fprintf(stderr, "reader_bench: %s has no MOTION section\n", examplePath());
      std::exit(1);
    }
    motionSection = whole.substr(motion + 1);
    std::istringstream lines(motionSection);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line.rfind("MOTION", 0) == 0 || line.rfind("Frame", 0) == 0) continue;
      frameLines.push_back(line + "\n");
      std::istringstream split(line);
      std::string word;
      while (split >> word) words.push_back(word);
    }
  }
};

const ExampleText& example() {
  static const ExampleText text;
  return text;
}

// A capture holding the example's header: joints, lookup tables and the
// number of values per frame.
BVH_MotionCapture loadedExample() {
  BVH_MotionCapture motion{};
  QuietStandardError quiet;
  if (!bvh_loadBVH(examplePath(), &motion, 1.0f)) {
    std::fprintf(stdout, "reader_bench: cannot load %s\n", examplePath());
    std::exit(1);
  }
  return motion;
}

std::size_t totalSize(const std::vector<std::string>& texts) {
  std::size_t size = 0;
  for (const std::string& text : texts) size += text.size();
  return size;
}

void BM_FastRealNumber(benchmark::State& state) {
  const std::vector<std::string>& words = example().words;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& word = words[i];
    benchmark::DoNotOptimize(fastRealNumber(word.data(), word.data() + word.size()));
    if (++i == words.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FastRealNumber);

void BM_TokenizerRealRule(benchmark::State& state) {
  const std::vector<std::string>& words = example().words;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(InputParser_RealRule(words[i]));
    if (++i == words.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TokenizerRealRule);

// Loading one pose: one frame line of the example, again and again, into
// the first frame.
void BM_LoadOnePose(benchmark::State& state) {
  const std::string& line = example().frameLines[state.range(0)];
  BVH_MotionCapture motion = loadedExample();
  for (auto _ : state) {
    motion.numberOfFramesEncountered = 0;
    pushNewBVHMotionState(&motion, line);
    benchmark::DoNotOptimize(motion.motionValues.data());
    benchmark::ClobberMemory();
  }
  if (motion.numberOfFramesEncountered != 1) state.SkipWithError("the pose was not stored");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  bvh_free(&motion);
}
BENCHMARK(BM_LoadOnePose)->Arg(0)->Arg(150);

// One frame line after the other through the per-line entry.
void BM_PushFrameLines(benchmark::State& state) {
  const std::vector<std::string>& lines = example().frameLines;
  BVH_MotionCapture motion = loadedExample();
  for (auto _ : state) {
    motion.numberOfFramesEncountered = 0;
    for (const std::string& line : lines) pushNewBVHMotionState(&motion, line);
    benchmark::DoNotOptimize(motion.motionValues.data());
    benchmark::ClobberMemory();
  }
  if (motion.numberOfFramesEncountered != lines.size()) state.SkipWithError("frames were lost");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalSize(lines)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  bvh_free(&motion);
}
BENCHMARK(BM_PushFrameLines);

// The motion pass as a load runs it from memory: the line scan, the Frames
// and Frame Time lines, the allocation and every frame.
void BM_ReadMotionSection(benchmark::State& state) {
  const std::string& section = example().motionSection;
  BVH_MotionCapture motion = loadedExample();
  const unsigned int frames = motion.numberOfFrames;
  BVHTextReader reader;
  {
    QuietStandardError quiet;
    for (auto _ : state) {
      bvhTextReaderStart(&reader, section);
      motion.motionValues = {};
      motion.motionValuesSize = 0;
      motion.numberOfFramesEncountered = 0;
      benchmark::DoNotOptimize(readBVHMotion(&motion, &reader));
      benchmark::ClobberMemory();
    }
  }
  if (motion.numberOfFramesEncountered != frames) state.SkipWithError("frames were lost");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * section.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
  bvh_free(&motion);
}
BENCHMARK(BM_ReadMotionSection);

// The whole load of the example text from memory: pre-scan, header pass,
// name hashes and motion pass.
void BM_LoadExampleFromMemory(benchmark::State& state) {
  const std::string& text = example().whole;
  {
    QuietStandardError quiet;
    for (auto _ : state) {
      BVH_MotionCapture motion{};
      benchmark::DoNotOptimize(bvh_loadBVHFromMemory(text, &motion, 1.0f));
      benchmark::DoNotOptimize(motion.motionValues.data());
      bvh_free(&motion);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadExampleFromMemory);

// The whole load of the example file (from the page cache): reading it into
// memory, then the passes.
void BM_LoadExampleFile(benchmark::State& state) {
  const std::size_t size = example().whole.size();
  {
    QuietStandardError quiet;
    for (auto _ : state) {
      BVH_MotionCapture motion{};
      benchmark::DoNotOptimize(bvh_loadBVH(examplePath(), &motion, 1.0f));
      benchmark::DoNotOptimize(motion.motionValues.data());
      bvh_free(&motion);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_LoadExampleFile);

}  // namespace
