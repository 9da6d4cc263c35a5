// Frames per second of the dataset dump on the shipped example armature, and
// the cost of its parts: number text, row formatting, kinematics with
// projection, and the whole dump with 2D, 3D and BVH files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MotionCaptureLoader/export/bvh_export.h"
#include "MotionCaptureLoader/export/numberFormatting.h"
#include "MotionCaptureLoader/import/bvh_load.h"

namespace fs = std::filesystem;

namespace {

// The string is static because the returned pointer refers to its characters; a local string would
// leave the caller with a dangling pointer.
const char* examplePath() {
  static const std::string path = std::string(OSSIFORM_SOURCE_DIR) + "/Motions/example.bvh";
  return path.c_str();
}

// Ties the parsed motion to an object's lifetime: loaded on construction, released with bvh_free
// on destruction. The result of the load is not kept, so the benchmarks rely on the example being
// present.
struct loadedExample {
  BVH_MotionCapture mc;
  loadedExample() {
    // Redirected before the load so that its messages are swallowed as well. The stream is not
    // restored, so later output to standard error, including that of the dumps below, also goes to
    // /dev/null.
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    bvh_loadBVH(examplePath(), &mc, 1.0f);
  }
  ~loadedExample() { bvh_free(&mc); }
};

// Loads on the first call and hands the same motion to each benchmark after that; they take it by
// const reference, so it must stay unedited.
loadedExample& example() {
  static loadedExample loaded;
  return loaded;
}

void BM_FixedFloatText(benchmark::State& state) {
  char out[FIXED_FLOAT_TEXT_ROOM];
  // Drives the value through 100000 steps of 0.0137, from -500 to about 870, then starts over.
  // Sign and number of digits change along the way, which a constant input would not show.
  unsigned int step = 0;
  for (auto _ : state) {
    // Values of the sizes a dataset holds, with varying digit counts.
    const float value = -500.0f + static_cast<float>(step++ % 100000u) * 0.0137f;
    benchmark::DoNotOptimize(writeFixedFloat(out, value, 6));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixedFloatText);

// The baseline for BM_FixedFloatText: the same series of values through the C library. Both series
// must stay the same for the two times to be comparable.
void BM_SnprintfText(benchmark::State& state) {
  char out[64];
  unsigned int step = 0;
  for (auto _ : state) {
    const float value = -500.0f + static_cast<float>(step++ % 100000u) * 0.0137f;
    benchmark::DoNotOptimize(std::snprintf(out, sizeof(out), "%f", static_cast<double>(value)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfText);

void BM_ProjectFrame(benchmark::State& state) {
  const BVH_MotionCapture& mc = example().mc;
  auto transform = std::make_unique<BVH_Transform>();
  simpleRenderer renderer;
  // The same image size and camera numbers are used by the other benchmarks here that set up a
  // renderer, and the defaults are filled in before the initialization that follows.
  simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
  simpleRendererInitialize(&renderer);
  unsigned int fID = 0;
  for (auto _ : state) {
    performPointProjectionsForFrame(&mc, transform.get(), fID, &renderer, 0, 0);
    // Steps through the motion and wraps at its end, 299 to 0 for 300 frames, so the figure is an
    // average over differing poses and the index stays in range.
    fID = (fID + 1) % mc.numberOfFrames;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProjectFrame);

void BM_FormatRows2D3DBVH(benchmark::State& state) {
  const BVH_MotionCapture& mc = example().mc;
  auto transform = std::make_unique<BVH_Transform>();
  simpleRenderer renderer;
  simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
  simpleRendererInitialize(&renderer);
  // One pose is projected ahead of the loop and then only read by the row writers, which keeps
  // kinematics out of the formatting cost.
  performPointProjectionsForFrame(&mc, transform.get(), 0, &renderer, 0, 0);
  const csvColumnLayout layout = csvComputeColumnLayout(&mc);
  filteringResults stats;
  // Sized from the layout and shared by the three writers: each starts again at the front and
  // overwrites the row before it, so the room has to fit the longest row, not their sum.
  std::vector<char> room(csvRowRoom(layout));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Reset in each pass, so after the loop it holds the bytes of one pass. The same frame is
    // written each time, which is why multiplying by the iterations gives the total.
    bytes = 0;
    char* end = csvWriteRow2D(room.data(), &mc, transform.get(), &renderer, layout, &stats);
    // A writer returns the position after its last character, so the distance from the start is
    // the length of the row.
    bytes += static_cast<std::size_t>(end - room.data());
    end = csvWriteRow3D(room.data(), transform.get(), layout);
    bytes += static_cast<std::size_t>(end - room.data());
    // This row is made from the motion's own values of frame 0, while the 3D row above comes from
    // the transform alone.
    end = csvWriteRowBVH(room.data(), &mc, 0, layout);
    bytes += static_cast<std::size_t>(end - room.data());
    benchmark::DoNotOptimize(room.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FormatRows2D3DBVH);

// The whole dump of the 300 frames into fresh files; items are frames.
void BM_DumpExample2D3DBVH(benchmark::State& state) {
  const BVH_MotionCapture& mc = example().mc;
  const fs::path dir = fs::temp_directory_path() / ("ossiform-dump-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const BVH_RendererConfiguration camera = bvh_defaultRendererConfiguration();
  for (auto _ : state) {
    state.PauseTiming();
    // The dump puts a prefix before "b.csv" for each kind of file. Removing the three of the
    // previous pass, untimed, lets each dump begin without existing files; the list must follow
    // any change of that name.
    for (const char* name : {"2d_b.csv", "3d_b.csv", "bvh_b.csv"}) fs::remove(dir / name);
    // New for each pass, so the counts of one dump do not carry over into the next.
    filteringResults stats;
    state.ResumeTiming();
    dumpBVHToSVGCSV(dir.c_str(), "b.csv", 0, 1, 1, 1, 1, &mc, &camera, &stats, 0, 1, 1, 1, 0);
  }
  // One iteration dumps the whole motion, so it counts as 300 items and the rate reads as frames
  // per second.
  state.SetItemsProcessed(state.iterations() * mc.numberOfFrames);
  fs::remove_all(dir);
}
BENCHMARK(BM_DumpExample2D3DBVH)->Unit(benchmark::kMillisecond);

// The same rows written as the one-call writer does, opening and closing the
// three files for every frame; items are frames.
void BM_RowsReopeningFilesEveryFrame(benchmark::State& state) {
  const BVH_MotionCapture& mc = example().mc;
  const fs::path dir = fs::temp_directory_path() / ("ossiform-reopen-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Kept as strings outside the loop: the paths are not rebuilt during timing and the c_str()
  // pointers stay valid throughout.
  const std::string names[3] = {(dir / "2d.csv").string(), (dir / "3d.csv").string(),
                                (dir / "bvh.csv").string()};
  auto transform = std::make_unique<BVH_Transform>();
  simpleRenderer renderer;
  simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
  simpleRendererInitialize(&renderer);
  // Frame 0 is posed once, so the loop times formatting and file handling only, as in
  // BM_RowsThroughTheDumpWriter, and the two can be compared.
  performPointProjectionsForFrame(&mc, transform.get(), 0, &renderer, 0, 0);
  filteringResults stats;
  for (auto _ : state)
    dumpBVHToCSVBody(&mc, transform.get(), &renderer, 0, names[0].c_str(), names[1].c_str(),
                     names[2].c_str(), &stats, 1, 1, 1, 0);
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(BM_RowsReopeningFilesEveryFrame);

// The rows of one frame through the dump's writer: files kept open, rows
// batched into large appends; items are frames.
void BM_RowsThroughTheDumpWriter(benchmark::State& state) {
  const BVH_MotionCapture& mc = example().mc;
  const fs::path dir = fs::temp_directory_path() / ("ossiform-writer-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto transform = std::make_unique<BVH_Transform>();
  simpleRenderer renderer;
  simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
  simpleRendererInitialize(&renderer);
  performPointProjectionsForFrame(&mc, transform.get(), 0, &renderer, 0, 0);
  filteringResults stats;
  csvDatasetWriter writer;
  // Set before the writer starts, so one batch size holds for the whole run. The benchmark is run
  // with 0 and with 262144 bytes to show what batching changes.
  writer.batchBytes = static_cast<std::size_t>(state.range(0));
  csvDatasetWriterStart(writer, &mc, (dir / "2d.csv").c_str(), (dir / "3d.csv").c_str(),
                        (dir / "bvh.csv").c_str());
  for (auto _ : state)
    csvDatasetWriterAppendFrame(writer, &mc, transform.get(), &renderer, 0, &stats, 1, 1, 1, 0);
  // Comes after the loop, so closing up is not timed, and before remove_all, since the writer
  // keeps its files open until then.
  csvDatasetWriterFinish(writer);
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(dir);
}
// The two arguments arrive as state.range(0) and become batchBytes.
BENCHMARK(BM_RowsThroughTheDumpWriter)->Arg(0)->Arg(256 * 1024);

}  // namespace
