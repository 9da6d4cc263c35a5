// Exact bit patterns of products, transforms and projections. Both compilers
// must produce these: the summation orders are fixed and nothing is fused or
// reassociated. The inputs are exact, so only IEEE arithmetic is involved,
// except for the Euler matrix, which also depends on the maths library.
#include "matrix/matrixMultiplicationOptimization.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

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

namespace {

// The affine product leaves out the last row when it knows it; everything
// else must be the full product, bit for bit, whatever the operands hold.
bool sameBits(const float* a, const float* b) { return std::memcmp(a, b, 16 * sizeof(float)) == 0; }

float specialValue(std::mt19937& generator) {
  const float specials[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            1e-30f,
                            3e30f};
  return specials[generator() % std::size(specials)];
}

// An operand: mostly an affine matrix of ordinary values (the last row
// exactly 0, 0, 0, 1), with now and then special values anywhere, a last row
// that is almost but not quite (0, 0, 0, 1), or a matrix of arbitrary bits.
void randomOperand(std::mt19937& generator, float* m) {
  std::uniform_real_distribution<float> ordinary(-400.0f, 400.0f);
  const unsigned int kind = static_cast<unsigned int>(generator() % 8);
  for (int i = 0; i < 16; ++i) m[i] = ordinary(generator);
  m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
  if (kind == 0) {
    for (int i = 0; i < 16; ++i) {
      const std::uint32_t bits = static_cast<std::uint32_t>(generator());
      std::memcpy(&m[i], &bits, sizeof(float));
    }
  } else if (kind <= 3) {
    const unsigned int count = 1 + static_cast<unsigned int>(generator() % 3);
    for (unsigned int k = 0; k < count; ++k) m[generator() % 12] = specialValue(generator);
  } else if (kind == 4) {
    const float nearlyUnit[] = {-0.0f, 1e-45f, std::nextafter(1.0f, 2.0f), 0.0f,
                                std::numeric_limits<float>::quiet_NaN()};
    m[12 + generator() % 4] = nearlyUnit[generator() % std::size(nearlyUnit)];
  }
}

TEST(AffineProduct, EqualsTheFullProductOnRandomAndSpecialOperands) {
  std::mt19937 generator(2026);
  alignas(16) float a[16], b[16], full[16], affine[16];
  unsigned int mismatches = 0, shortcuts = 0;
  for (int n = 0; n < 200000; ++n) {
    randomOperand(generator, a);
    randomOperand(generator, b);
    multiply4x4FPairwise(full, a, b);
    multiply4x4FPairwiseAffine(affine, a, b);
    if (!sameBits(full, affine) && mismatches++ < 5) ADD_FAILURE() << "operands " << n;
    // (+0, +0, +0, 1) in the last row is where the shortcut may come from.
    if (full[12] == 0.0f && !std::signbit(full[12]) && full[15] == 1.0f) shortcuts++;
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(shortcuts, 100000u);  // most operands were affine and finite
}

TEST(AffineProduct, NonFiniteValuesKeepTheirNaNsInTheLastRow) {
  // With an infinity or a NaN in b the last row is 0 * that, which is NaN:
  // the shortcut must not write 0 there.
  alignas(16) float a[16], b[16], r[16];
  for (const float bad : {std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()}) {
    for (int position = 0; position < 12; ++position) {
      create4x4FIdentityMatrixDirect(a);
      create4x4FIdentityMatrixDirect(b);
      a[3] = 5.0f;
      b[position] = bad;
      multiply4x4FPairwiseAffine(r, a, b);
      const int column = position % 4;
      EXPECT_TRUE(std::isnan(r[12 + column])) << "bad value at " << position;
      for (int j = 0; j < 4; ++j) {
        if (j != column) {
          EXPECT_EQ(r[12 + j], j == 3 ? 1.0f : 0.0f) << position << " " << j;
        }
      }
    }
  }
}

TEST(AffineProduct, ASignedZeroInTheLastRowTakesTheFullProduct) {
  // a's last row (-0, 0, 0, 1) and b's last row (0, 0, 0, -0) are not the
  // unit row bit for bit: the full rule applies, and the last row must equal
  // the pairwise sums written out (its element 3 is -0 * ... + 1 * -0 = -0 or
  // +0 by the signs involved, not the 1 of an affine product).
  alignas(16) float a[16], b[16], r[16];
  create4x4FIdentityMatrixDirect(a);
  create4x4FIdentityMatrixDirect(b);
  a[12] = -0.0f;
  b[0] = -2.0f;
  b[15] = -0.0f;
  multiply4x4FPairwiseAffine(r, a, b);
  for (int j = 0; j < 4; ++j) {
    const float expected = (a[12] * b[j] + a[13] * b[4 + j]) + (a[14] * b[8 + j] + a[15] * b[12 + j]);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r[12 + j]), std::bit_cast<std::uint32_t>(expected)) << j;
  }
}

}  // namespace
