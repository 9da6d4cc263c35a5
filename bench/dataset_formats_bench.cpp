// Frames per second of the training-format writers beside the CSV writers:
// the whole dump of the shipped example with the CSV files alone, with the
// COCO keypoints file and with the NumPy archive added, and the cost of one
// frame in each writer alone (files kept open, as in the dump).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "MotionCaptureLoader/export/bvh_export.h"
#include "MotionCaptureLoader/export/bvh_to_coco.h"
#include "MotionCaptureLoader/export/bvh_to_npz.h"
#include "MotionCaptureLoader/export/datasetCamera.h"
#include "MotionCaptureLoader/export/datasetKeypoints.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "quietStandardError.h"

namespace fs = std::filesystem;

namespace {

struct loadedExample {
  BVH_MotionCapture mc;
  loadedExample() {
    const std::string path = std::string(OSSIFORM_SOURCE_DIR) + "/Motions/example.bvh";
    QuietStandardError quiet;
    bvh_loadBVH(path.c_str(), &mc, 1.0f);
  }
  ~loadedExample() { bvh_free(&mc); }
};

loadedExample& example() {
  static loadedExample loaded;
  return loaded;
}

fs::path scratchFolder(const char* name) {
  const fs::path dir = fs::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// The whole dump of the 300 frames: range 0 writes the 2D and 3D CSV files,
// 1 adds the COCO file, 2 the NumPy archive, 3 both; items are frames.
void BM_DumpExampleWithFormats(benchmark::State& state) {
  const BVH_MotionCapture& mc = example().mc;
  const fs::path dir = scratchFolder("ossiform-formats-bench-");
  const BVH_RendererConfiguration camera = bvh_defaultRendererConfiguration();
  dumpDatasetFormats formats;
  formats.coco = (state.range(0) & 1) != 0;
  formats.npz = (state.range(0) & 2) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* name : {"2d_b.csv", "3d_b.csv", "b.coco.json", "b.npz"})
      fs::remove(dir / name);
    filteringResults stats;
    state.ResumeTiming();
    QuietStandardError quiet;  // the dump's statistics
    dumpBVHToSVGCSV(dir.c_str(), "b.csv", 0, 1, 1, 1, 0, &mc, &camera, &stats, 0, 1, 1, 1, 0,
                    nullptr, nullptr, &formats);
  }
  state.SetItemsProcessed(state.iterations() * mc.numberOfFrames);
  fs::remove_all(dir);
}
BENCHMARK(BM_DumpExampleWithFormats)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

struct projectedFrame {
  std::unique_ptr<BVH_Transform> transform = std::make_unique<BVH_Transform>();
  simpleRenderer renderer;
  datasetKeypointList keypoints;
  datasetKeypointFrame frame;
  projectedFrame() {
    const BVH_MotionCapture& mc = example().mc;
    QuietStandardError quiet;
    simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
    simpleRendererInitialize(&renderer);
    performPointProjectionsForFrame(&mc, transform.get(), 0, &renderer, 0, 0);
    keypoints = datasetJointKeypoints(&mc);
    datasetComputeKeypointFrame(keypoints, &mc, transform.get(), &renderer, frame);
  }
};

// The values of one frame as both formats take them; items are frames.
void BM_KeypointsOfAFrame(benchmark::State& state) {
  projectedFrame projected;
  for (auto _ : state) {
    datasetComputeKeypointFrame(projected.keypoints, &example().mc, projected.transform.get(),
                                &projected.renderer, projected.frame);
    benchmark::DoNotOptimize(projected.frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeypointsOfAFrame);

// One frame into the COCO writer (image and annotation); items are frames.
void BM_COCOWriterFrame(benchmark::State& state) {
  projectedFrame projected;
  const fs::path dir = scratchFolder("ossiform-coco-bench-");
  cocoDatasetWriter writer;
  const datasetCamera camera = datasetCameraOfRenderer(&projected.renderer);
  cocoDatasetWriterStart(writer, dir.string(), "b", projected.keypoints, camera.width,
                         camera.height, datasetJson::object());
  unsigned int fID = 0;
  for (auto _ : state)
    cocoDatasetWriterAppend(writer, projected.frame, "example_000000", "example.bvh", fID++);
  cocoDatasetWriterFinish(writer);
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(BM_COCOWriterFrame);

// One frame into the NumPy writer (a row of every per-frame array); items
// are frames.
void BM_NPZWriterFrame(benchmark::State& state) {
  projectedFrame projected;
  const fs::path dir = scratchFolder("ossiform-npz-bench-");
  npzDatasetWriter writer;
  npzDatasetWriterStart(writer, dir.string(), "b", projected.keypoints,
                        datasetCameraOfRenderer(&projected.renderer), "example.bvh", 0.04f);
  unsigned int fID = 0;
  for (auto _ : state) npzDatasetWriterAppend(writer, projected.frame, fID++);
  npzDatasetWriterFinish(writer);
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(BM_NPZWriterFrame);

}  // namespace
