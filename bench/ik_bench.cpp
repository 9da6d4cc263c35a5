// Cost of the inverse-kinematics solver on the shipped example: one chain loss
// (whole transform and economic), one solve of the body problem (learning rate
// 0.01, 5 iterations, 30 epochs) on the calling thread and with the worker
// pool, and the whole frame solve with its measurements, both ways. The
// worker pool's figures are wall-clock times (its threads work while the
// calling thread waits); run it pinned to the processors it is meant for,
// e.g. taskset -c 0-3.
//
// The body solves also report the allocations made during the timed solves,
// per solve ("allocations"): every operator new of the program, on any thread,
// is counted. A solve of a problem that was solved before allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"
#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"
#include "MotionCaptureLoader/ik/ikFrameSolve.h"
#include "MotionCaptureLoader/ik/ikSolver.h"
#include "MotionCaptureLoader/ik/ikTestHarness.h"
#include "MotionCaptureLoader/import/bvh_load.h"

// The sanitizers bring their own operator new; under them nothing is counted
// and the counter is not reported.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define OSSIFORM_BENCH_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSSIFORM_BENCH_UNDER_SANITIZER 1
#endif

namespace {

std::atomic<unsigned long long> allocationsMade{0};

}  // namespace

#if !defined(OSSIFORM_BENCH_UNDER_SANITIZER)
namespace {

void* countedAllocation(std::size_t size) {
  allocationsMade.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

// Out of line, so that the compiler does not pair a release it inlined with
// the operator new it sees at the call site.
[[gnu::noinline]] void countedRelease(void* memory) { std::free(memory); }

}  // namespace

void* operator new(std::size_t size) {
  void* memory = countedAllocation(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
void* operator new[](std::size_t size) {
  void* memory = countedAllocation(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocation(size);
}
void operator delete(void* memory) noexcept { countedRelease(memory); }
void operator delete[](void* memory) noexcept { countedRelease(memory); }
void operator delete(void* memory, std::size_t) noexcept { countedRelease(memory); }
void operator delete[](void* memory, std::size_t) noexcept { countedRelease(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { countedRelease(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { countedRelease(memory); }
#endif

namespace {

constexpr unsigned int kSourceFrame = 12;
constexpr unsigned int kTargetFrame = 16;

// The --testIK set-up: the example, the test camera, frame 12 as the start and
// the previous solution, the projection of frame 16 as the target.
struct BodyScene {
  BodyScene() {
    const char* path = OSSIFORM_SOURCE_DIR "/Motions/example.bvh";
    std::fflush(stderr);
    if (bvh_loadBVH(path, &mc, 1.0f) != 1) return;
    bvh_renameJointsForCompatibility(&mc);
    ikTestCamera(&renderer);
    source = mallocNewMotionBuffer(&mc);
    truth = mallocNewMotionBuffer(&mc);
    solution = mallocNewMotionBuffer(&mc);
    if (source == nullptr || truth == nullptr || solution == nullptr) return;
    bvh_copyMotionFrameToMotionBuffer(&mc, source.get(), kSourceFrame);
    bvh_copyMotionFrameToMotionBuffer(&mc, truth.get(), kTargetFrame);
    for (MotionBuffer* pose : {source.get(), truth.get()}) {
      pose->motion[0] = 0.0f;
      pose->motion[1] = 0.0f;
      pose->motion[2] = -150.0f;
    }
    if (!bvh_loadTransformForMotionBuffer(&mc, truth->motion.data(), target.get(), 1) ||
        !bvh_projectTo2D(&mc, target.get(), &renderer, 0, 0))
      return;
    for (auto* problem : {&single, &pooled}) {
      *problem = allocateEmptyIKProblem();
      if (*problem == nullptr ||
          !prepareDefaultBodyProblem(problem->get(), &mc, &renderer, source.get(), source.get(),
                                     target.get()))
        return;
    }
    config = ikTestConfiguration(0.01f, 0.0f, 5, 30);
    config.verbose = 0;
    config.dumpScreenshots = 0;
    ready = true;
  }
  ~BodyScene() {
    for (auto* problem : {&single, &pooled})
      if (*problem != nullptr) cleanProblem(problem->get());
  }
  BVH_MotionCapture mc;
  simpleRenderer renderer{};
  std::unique_ptr<BVH_Transform> target = std::make_unique<BVH_Transform>();
  std::unique_ptr<MotionBuffer> source, truth, solution;
  std::unique_ptr<ikProblem> single, pooled;
  ikConfiguration config;
  bool ready = false;
};

BodyScene& scene() {
  static BodyScene instance;
  return instance;
}

bool skipWithoutScene(benchmark::State& state) {
  if (scene().ready) return false;
  state.SkipWithError("the body problem could not be built on Motions/example.bvh");
  return true;
}

// A chain loss of the right leg's chain from the knee on.
void chainLoss(benchmark::State& state, unsigned int economic) {
  if (skipWithoutScene(state)) return;
  ikProblem* problem = scene().single.get();
  updateProblemSolutionToAllChains(problem, scene().source.get());
  ikChain& chain = problem->chain[5];
  bvh_markAllJointsAsUselessInTransform(problem->mc, chain.current2DProjectionTransform.get());
  for (unsigned int p = 0; p < chain.numberOfParts; ++p)
    bvh_markJointAndParentsAsUsefulInTransform(problem->mc, chain.current2DProjectionTransform.get(),
                                               chain.part[p].jID);
  calculateChainLoss(problem, 5, 1, 0);
  bvh_markJointAsUsefulAndParentsAsUselessInTransform(problem->mc, chain.current2DProjectionTransform.get(),
                                                      chain.part[1].jID);
  for (auto _ : state) benchmark::DoNotOptimize(calculateChainLoss(problem, 5, 1, economic));
  state.SetItemsProcessed(state.iterations());
}

void BM_ChainLossWholeTransform(benchmark::State& state) { chainLoss(state, 0); }
BENCHMARK(BM_ChainLossWholeTransform);

void BM_ChainLossEconomic(benchmark::State& state) { chainLoss(state, 1); }
BENCHMARK(BM_ChainLossEconomic);

bool solveBody(ikProblem* problem, bool pool) {
  updateProblemSolutionToAllChains(problem, scene().source.get());
  return pool ? multiThreadedSolver(problem, &scene().config) != 0
              : singleThreadedSolver(problem, &scene().config) != 0;
}

void bodySolve(benchmark::State& state, bool pool) {
  if (skipWithoutScene(state)) return;
  ikProblem* problem = pool ? scene().pooled.get() : scene().single.get();
  // The first solve of a problem sizes its records and creates its pool.
  if (!solveBody(problem, pool)) {
    state.SkipWithError("the body problem could not be solved");
    return;
  }
  unsigned long long allocations = 0;
  for (auto _ : state) {
    const unsigned long long before = allocationsMade.load(std::memory_order_relaxed);
    solveBody(problem, pool);
    allocations += allocationsMade.load(std::memory_order_relaxed) - before;
  }
#if !defined(OSSIFORM_BENCH_UNDER_SANITIZER)
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations),
                                                     benchmark::Counter::kAvgIterations);
#else
  (void)allocations;
#endif
  state.SetItemsProcessed(state.iterations());
}

void BM_BodySolveSingleThreaded(benchmark::State& state) { bodySolve(state, false); }
BENCHMARK(BM_BodySolveSingleThreaded)->Unit(benchmark::kMicrosecond);

void BM_BodySolveWorkerPool(benchmark::State& state) { bodySolve(state, true); }
BENCHMARK(BM_BodySolveWorkerPool)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The frame solve around the solver: the frustum check, the broadcast, the
// pixel errors before and after and the chain-by-chain fall-back.
void frameSolve(benchmark::State& state, bool pool) {
  if (skipWithoutScene(state)) return;
  BodyScene& s = scene();
  ikProblem* problem = pool ? s.pooled.get() : s.single.get();
  float initialPixels = 0, finalPixels = 0;
  for (auto _ : state) {
    copyMotionBuffer(s.solution.get(), s.source.get());
    approximateBodyFromMotionBufferUsingInverseKinematics(
        &s.mc, &s.renderer, problem, &s.config, nullptr, s.source.get(), s.solution.get(),
        nullptr, s.target.get(), pool ? 1 : 0, &initialPixels, &finalPixels, nullptr, nullptr);
  }
  state.counters["pixels_before"] = initialPixels;
  state.counters["pixels_after"] = finalPixels;
  state.SetItemsProcessed(state.iterations());
}

void BM_FrameSolveSingleThreaded(benchmark::State& state) { frameSolve(state, false); }
BENCHMARK(BM_FrameSolveSingleThreaded)->Unit(benchmark::kMicrosecond);

void BM_FrameSolveWorkerPool(benchmark::State& state) { frameSolve(state, true); }
BENCHMARK(BM_FrameSolveWorkerPool)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
