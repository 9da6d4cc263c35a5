// Cost of one pose of the shipped example motion through forward kinematics
// and through the camera, the work the dataset dump repeats for every frame
// and the solver for every step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "matrix/simpleRenderer.h"

namespace {

struct ExampleScene {
  ExampleScene() {
    const char* path = OSSIFORM_SOURCE_DIR "/Motions/example.bvh";
    loaded = bvh_loadBVH(path, &mc, 1.0f) == 1 && mc.numberOfFrames > 0;
    simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
    simpleRendererInitialize(&renderer);
    // Place the body in front of the camera, as the dump's randomisation does.
    if (loaded) {
      for (unsigned int f = 0; f < mc.numberOfFrames; ++f) {
        float* frame =
            mc.motionValues.data() + static_cast<std::size_t>(f) * mc.numberOfValuesPerFrame;
        frame[0] = 0.0f;
        frame[1] = 0.0f;
        frame[2] = -300.0f;
      }
    }
  }
  BVH_MotionCapture mc;
  simpleRenderer renderer{};
  std::unique_ptr<BVH_Transform> transform = std::make_unique<BVH_Transform>();
  bool loaded = false;
};

ExampleScene& scene() {
  static ExampleScene instance;
  return instance;
}

void BM_LoadTransformForFrame(benchmark::State& state) {
  ExampleScene& s = scene();
  if (!s.loaded) {
    state.SkipWithError("Motions/example.bvh could not be loaded");
    return;
  }
  BVHFrameID frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bvh_loadTransformForFrame(&s.mc, frame, s.transform.get(), 1));
    benchmark::ClobberMemory();
    frame = (frame + 1) % s.mc.numberOfFrames;
  }
  state.counters["joints"] = s.mc.jointHierarchySize;
}
BENCHMARK(BM_LoadTransformForFrame);

void BM_ProjectPose(benchmark::State& state) {
  ExampleScene& s = scene();
  if (!s.loaded || !bvh_loadTransformForFrame(&s.mc, 0, s.transform.get(), 1)) {
    state.SkipWithError("Motions/example.bvh could not be loaded");
    return;
  }
  const unsigned int occlusions = static_cast<unsigned int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(bvh_projectTo2D(&s.mc, s.transform.get(), &s.renderer, occlusions, 0));
    benchmark::ClobberMemory();
  }
  state.counters["joints"] = s.mc.jointHierarchySize;
}
BENCHMARK(BM_ProjectPose)->Arg(0)->Arg(1);

}  // namespace
