// Throughput of the geometry kernels that forward kinematics and projection
// run for every joint of every pose.
#include <benchmark/benchmark.h>

#include "matrix/matrix4x4Tools.h"
#include "matrix/simpleRenderer.h"

namespace {

// Times one product of two rotation matrices built from different angles and orders. The inputs
// are prepared outside the loop, so only the multiplication is measured.
void BM_Multiply4x4Vector(benchmark::State& state) {
  Matrix4x4OfFloats a;
  Matrix4x4OfFloats b;
  Matrix4x4OfFloats r;
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&a, 10.0f, 20.0f, 30.0f, ROTATION_ORDER_ZYX);
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&b, -5.0f, 40.0f, 12.0f, ROTATION_ORDER_XYZ);
  for (auto _ : state) {
    // Exposing the addresses, together with ClobberMemory at the end of the pass, makes the
    // compiler assume that the matrices may have changed. Without this it could compute the
    // constant product once and move it out of the loop.
    benchmark::DoNotOptimize(&a);
    benchmark::DoNotOptimize(&b);
    multiplyTwo4x4FMatricesS(&r, &a, &b);
    benchmark::DoNotOptimize(&r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Multiply4x4Vector);

// The baseline for BM_Multiply4x4Vector. The matrices and barriers are the same, so only the
// kernel differs; change the inputs in both or the comparison is lost.
void BM_Multiply4x4Naive(benchmark::State& state) {
  Matrix4x4OfFloats a;
  Matrix4x4OfFloats b;
  Matrix4x4OfFloats r;
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&a, 10.0f, 20.0f, 30.0f, ROTATION_ORDER_ZYX);
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&b, -5.0f, 40.0f, 12.0f, ROTATION_ORDER_XYZ);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&a);
    benchmark::DoNotOptimize(&b);
    multiplyTwo4x4FMatrices_Naive(r.m, a.m, b.m);
    benchmark::DoNotOptimize(&r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Multiply4x4Naive);

void BM_EulerBuilder(benchmark::State& state) {
  // Comes from the Arg values below, so each rotation order is timed as a run of its own.
  const unsigned int order = static_cast<unsigned int>(state.range(0));
  float x = 10.0f, y = 20.0f, z = 30.0f;
  Matrix4x4OfFloats m;
  for (auto _ : state) {
    // Hides the constant angles from the optimizer, which could otherwise work out the sines and
    // cosines while compiling.
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    benchmark::DoNotOptimize(z);
    create4x4FMatrixFromEulerAnglesWithRotationOrder(&m, x, y, z, order);
    benchmark::DoNotOptimize(&m);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EulerBuilder)
    ->Arg(ROTATION_ORDER_ZYX)
    ->Arg(ROTATION_ORDER_XYZ)
    ->Arg(ROTATION_ORDER_RODRIGUES);

void BM_ProjectPoint(benchmark::State& state) {
  simpleRenderer renderer{};
  simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
  simpleRendererInitialize(&renderer);
  float position[3] = {10.0f, 20.0f, -130.0f};
  // The point is projected relative to the origin, with a null pointer and ROTATION_ORDER_NONE in
  // the rotation arguments, so no rotation of the point's own is part of this figure.
  const float center[3] = {0.0f, 0.0f, 0.0f};
  float x = 0.0f, y = 0.0f, w = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(position);
    simpleRendererRender(&renderer, position, center, nullptr, ROTATION_ORDER_NONE, &x, &y, &w);
    // Each output is kept alive separately; one left out could let the compiler drop the work
    // behind it if the call is inlined.
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_ProjectPoint);

}  // namespace
