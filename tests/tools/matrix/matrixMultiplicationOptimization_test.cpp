// Exact bit patterns of products, transforms and projections. Both compilers
// must produce these: the summation orders are fixed and nothing is fused or
// reassociated. The inputs are exact, so only IEEE arithmetic is involved,
// except for the Euler matrix, which also depends on the maths library.
#include "matrix/matrixMultiplicationOptimization.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "matrix/matrix4x4Tools.h"
#include "matrix/simpleRenderer.h"

namespace {

void expectBits(const float* actual, const float* expected, const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(actual[i], expected[i]) << what << " element " << i;
}

// Operands with inexact elements, so the summation order shows in the results.
void operands(Matrix4x4OfFloats* a, Matrix4x4OfFloats* b) {
  for (int i = 0; i < 16; ++i) {
    a->m[i] = static_cast<float>(i + 1) / 7.0f;
    b->m[i] = static_cast<float>(17 - i) / 3.0f - 2.0f;
  }
}

TEST(BitPatterns, VectorAndPlainProducts) {
  Matrix4x4OfFloats a, b, r;
  operands(&a, &b);
  multiplyTwo4x4FMatricesS(&r, &a, &b);
  const float vectorProduct[16] = {
      0x1.6db6dcp+0f, 0x1.e79e7cp-1f, 0x1.e79e7ap-2f, 0x0p+0f,
      0x1.4f3cf6p+2f, 0x1p+2f,        0x1.618618p+1f, 0x1.86185ep+0f,
      0x1.218618p+3f, 0x1.c30c34p+2f, 0x1.430c3p+2f,  0x1.86186p+1f,
      0x1.9b6db6p+3f, 0x1.430c32p+3f, 0x1.d55556p+2f, 0x1.249248p+2f};
  expectBits(r.m, vectorProduct, "vector product");

  multiplyTwo4x4FMatrices_Naive(r.m, a.m, b.m);
  const float plainProduct[16] = {
      0x1.6db6dep+0f, 0x1.e79e8p-1f,  0x1.e79e7cp-2f, 0x0p+0f,
      0x1.4f3cf6p+2f, 0x1p+2f,        0x1.618618p+1f, 0x1.86185ep+0f,
      0x1.218618p+3f, 0x1.c30c32p+2f, 0x1.430c3p+2f,  0x1.86186p+1f,
      0x1.9b6db6p+3f, 0x1.430c32p+3f, 0x1.d55558p+2f, 0x1.249248p+2f};
  expectBits(r.m, plainProduct, "plain product");

  // The pinned values are those of the stated orders, written out in scalar code.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const float* x = a.m + 4 * i;
      const float pairwise = (x[0] * b.m[j] + x[1] * b.m[4 + j]) +
                             (x[2] * b.m[8 + j] + x[3] * b.m[12 + j]);
      const float leftToRight =
          ((x[0] * b.m[j] + x[1] * b.m[4 + j]) + x[2] * b.m[8 + j]) + x[3] * b.m[12 + j];
      EXPECT_EQ(vectorProduct[4 * i + j], pairwise) << i << j;
      EXPECT_EQ(plainProduct[4 * i + j], leftToRight) << i << j;
    }
}

TEST(BitPatterns, PointTransformsAndInverse) {
  Matrix4x4OfFloats a, b;
  operands(&a, &b);
  const Vector4x1OfFloats p = {{0.1f, -0.7f, 1.3f, 1.0f}};
  Vector4x1OfFloats r;
  transform3DPointFVectorUsing4x4FMatrix(&r, &a, &p);
  float plain[4];
  transform3DPointFVectorUsing4x4FMatrix_Naive(plain, b.m, p.m);
  Matrix4x4OfFloats inverse;
  // A stronger diagonal makes the operand well conditioned.
  a.m[0] = 3.0f;
  a.m[5] = 4.0f;
  a.m[10] = 5.0f;
  a.m[15] = 6.0f;
  ASSERT_EQ(invert4x4FMatrix(&inverse, &a), 1);
  const float expectedVector[4] = {0x1.e2be2ep-1f, 0x1.ea0ea4p+0f, 0x1.715f14p+1f, 0x1.edb6d8p+1f};
  const float expectedPlain[4] = {-0x1.0ba2e8p+1f, -0x1.0f83e4p+0f, -0x1.f07bc8p-6f, 0x1p+0f};
  const float expectedInverse[16] = {
      0x1.70409cp-2f,  -0x1.59ab96p-8f, -0x1.21cbf8p-6f, -0x1.cde30ep-6f,
      -0x1.b31162p-6f, 0x1.24aefep-2f,  -0x1.30b244p-5f, -0x1.52387p-5f,
      -0x1.d07e8ap-5f, -0x1.c1f798p-5f, 0x1.e7de3ap-3f,  -0x1.ab9e28p-5f,
      -0x1.50bbp-4f,   -0x1.2f34d8p-4f, -0x1.13450cp-4f, 0x1.a991b6p-3f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.m[i], expectedVector[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(plain[i], expectedPlain[i]) << i;
  expectBits(inverse.m, expectedInverse, "inverse");
}

TEST(BitPatterns, ProjectionOfTheDefaultCamera) {
  simpleRenderer sr{};
  testing::internal::CaptureStderr();
  simpleRendererDefaults(&sr, 1920, 1080, 582.18396f, 582.5292f);
  simpleRendererInitialize(&sr);
  testing::internal::GetCapturedStderr();
  const float projection[16] = {-0x1.367f84p-1f, 0x0p+0f, 0x0p+0f,        0x0p+0f,
                                0x0p+0f,         0x1.142978p+0f, 0x0p+0f, 0x0p+0f,
                                0x0p+0f,         0x0p+0f, 0x1.000d1cp+0f, 0x1p+0f,
                                0x0p+0f,         0x0p+0f, -0x1.00068ep+1f, 0x0p+0f};
  expectBits(sr.projectionMatrix.m, projection, "projection");
  const float point[3] = {10, 20, -130}, centre[3] = {0, 0, 0};
  float x, y, w;
  ASSERT_EQ(simpleRendererRender(&sr, point, centre, nullptr, 0, &x, &y, &w), 1);
  EXPECT_EQ(x, 0x1.f66446p+9f);
  EXPECT_EQ(y, 0x1.c2615p+8f);
  EXPECT_EQ(w, 0x1.89d598p-1f);
}

TEST(BitPatterns, EulerMatrixWithTheGnuMathsLibrary) {
#if defined(__GLIBC__)
  Matrix4x4OfFloats m;
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&m, 10, 20, 30, ROTATION_ORDER_ZYX);
  const float expected[16] = {0x1.a0aa16p-1f,  0x1.1671f4p-1f,  -0x1.a3950cp-3f, 0x0p+0f,
                              -0x1.e11f64p-2f, 0x1.a576ecp-1f,  0x1.467268p-2f,  0x0p+0f,
                              0x1.5e3a88p-2f,  -0x1.4e2f2ep-3f, 0x1.d9d032p-1f,  0x0p+0f,
                              0x0p+0f,         0x0p+0f,         0x0p+0f,         0x1p+0f};
  expectBits(m.m, expected, "ZYX(10, 20, 30)");
#else
  GTEST_SKIP() << "sine and cosine of another maths library may differ in the last bit";
#endif
}

}  // namespace
