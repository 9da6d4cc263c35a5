// The camera option fills the driver's camera record from its 17 words.
#include "Ossiform/option_renderingConfiguration.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "matrix/matrixOpenGL.h"
#include "support/test_support.h"

namespace {

using LongMatrix = std::array<long double, 16>;

// Multiplies row-major matrices: r[4 * i + j] is row i of a times column j of b. The result must
// start zeroed because the innermost loop only adds to it.
LongMatrix product(const LongMatrix& a, const LongMatrix& b) {
  LongMatrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
  return r;
}

// Right-handed rotation by r radians about axis 0 (X), 1 (Y) or 2 (Z).
LongMatrix rotation(int axis, long double r) {
  LongMatrix m{};
  m[0] = m[5] = m[10] = m[15] = 1.0L;
  // The cyclic order of the two other axes gives the right sign for each axis. For Y, a is 2 and b
  // is 0, so -sin lands in m[8] and +sin in m[2], the reverse of a naive lower-index-first layout.
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  m[4 * a + a] = std::cos(r);
  m[4 * a + b] = -std::sin(r);
  m[4 * b + a] = std::sin(r);
  m[4 * b + b] = std::cos(r);
  return m;
}

TEST(CameraRotation, IsTheProductOfTheRightHandedRotationsXYZ) {
  Matrix4x4OfFloats m;
  // Zero angles are checked first, since they must give an identity whatever order the three
  // rotations are multiplied in.
  prepare4x4Human36MRotationMatrix(&m, 0, 0, 0);
  EXPECT_EQ(is4x4FIdentityMatrixS(&m), 1);
  const float rX = 0.3f, rY = -1.2f, rZ = 2.5f;
  prepare4x4Human36MRotationMatrix(&m, rX, rY, rZ);
  // With column vectors this product applies Z first and X last. Three non-zero, unequal angles
  // make a swapped order or a flipped sign show up. The reference is computed in long double, so
  // the tolerance only has to absorb float rounding.
  const LongMatrix expected = product(rotation(0, rX), product(rotation(1, rY), rotation(2, rZ)));
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(m.m[i], static_cast<double>(expected[i]), 5e-7) << i;
}

TEST(RenderingConfigurationOption, FillsEveryFieldOfTheRecord) {
  BVH_RendererConfiguration rc;
  // The call logs to standard error, so the capture has to start before it and be collected before
  // the text is compared.
  testing::internal::CaptureStderr();
  ASSERT_EQ(setRenderingConfigurationFromCommandLine(&rc, 0.1f, -0.2f, 0.3f, -12.5f, 3.0f, 400.0f,
                                                     1145.5f, 1144.0f, 512.5f, 515.0f, 0.01f,
                                                     0.02f, 0.03f, 0.04f, 0.05f, 1000, 1002),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "buildOpenGLProjectionForIntrinsics: img(1000x1002) fx 1145.50, fy 1144.00, cx "
            "512.50, cy 515.00\n");
  EXPECT_EQ(rc.isDefined, 1);
  EXPECT_EQ(rc.width, 1000u);
  EXPECT_EQ(rc.height, 1002u);
  EXPECT_EQ(rc.fX, 1145.5f);
  EXPECT_EQ(rc.fY, 1144.0f);
  EXPECT_EQ(rc.cX, 512.5f);
  EXPECT_EQ(rc.cY, 515.0f);
  EXPECT_EQ(rc.k1, 0.01f);
  EXPECT_EQ(rc.k2, 0.02f);
  EXPECT_EQ(rc.k3, 0.03f);
  EXPECT_EQ(rc.p1, 0.04f);
  EXPECT_EQ(rc.p2, 0.05f);
  EXPECT_EQ(rc.T[0], -12.5f);
  EXPECT_EQ(rc.T[1], 3.0f);
  EXPECT_EQ(rc.T[2], 400.0f);
  EXPECT_EQ(rc.T[3], 0.0f);
  const int viewport[4] = {0, 0, 1000, 1002};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rc.viewport[i], viewport[i]) << i;

  // The expected view matrix is the rotation with T written into elements 3, 7 and 11, the last
  // column in row-major order. Exact equality is reasonable because the same function gets the
  // same angles.
  Matrix4x4OfFloats rotationMatrix;
  prepare4x4Human36MRotationMatrix(&rotationMatrix, 0.1f, -0.2f, 0.3f);
  rotationMatrix.m[3] = -12.5f;
  rotationMatrix.m[7] = 3.0f;
  rotationMatrix.m[11] = 400.0f;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rc.viewMatrix.m[i], rotationMatrix.m[i]) << i;

  float projection[16];
  int projectionViewport[4];
  testing::internal::CaptureStderr();
  // The 1.0f after the focal lengths and the closing 1.0f and 10000.0f are not words of the
  // option, so comparing the results also pins the constants the option uses.
  buildOpenGLProjectionForIntrinsics(projection, projectionViewport, 1145.5f, 1144.0f, 1.0f,
                                     512.5f, 515.0f, 1000, 1002, 1.0f, 10000.0f);
  testing::internal::GetCapturedStderr();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rc.projection.m[i], projection[i]) << i;
  // These two values are worked out without the builder, so an error shared by both calls would
  // still be noticed: about -0.025 for 512.5 of 1000 and -0.0279 for 515 of 1002.
  EXPECT_FLOAT_EQ(rc.projection.m[8], 1.0f - 2.0f * 512.5f / 1000.0f);
  EXPECT_FLOAT_EQ(rc.projection.m[9], 1.0f - 2.0f * 515.0f / 1002.0f);
}

TEST(RenderingConfigurationOption, NullRecordAndZeroDefaults) {
  EXPECT_EQ(setRenderingConfigurationFromCommandLine(nullptr, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0,
                                                     0, 0, 10, 10),
            0);
  // A const object without an initializer compiles only if the type supplies its own defaults, and
  // these checks expect zeros.
  const BVH_RendererConfiguration rc;
  EXPECT_EQ(rc.isDefined, 0);
  EXPECT_EQ(rc.width, 0u);
  EXPECT_EQ(rc.fX, 0.0f);
  EXPECT_EQ(rc.projection.m[15], 0.0f);
  EXPECT_EQ(rc.viewport[3], 0);
}

TEST(RenderingConfigurationOption, EndsTheRunAndNeedsSeventeenWords) {
  std::vector<std::string> words = {"--renderingConfiguration"};
  // Fifteen values plus the width make 16 words, one short of the 17 needed; the option word
  // itself is not counted.
  for (int i = 0; i < 15; ++i) words.push_back("0.5");
  words.push_back("640");
  const auto tooShort = ossiform_test::runOssiform(words);
  EXPECT_EQ(tooShort.status, 1);
  EXPECT_EQ(tooShort.err,
            ossiform_test::incorrectArgumentsMessage(
                "--renderingConfiguration needs 17 words (rX rY rZ T0 T1 T2 fX fY cX cY k1 k2 k3 p1 "
                "p2 WIDTH HEIGHT), got 16"));

  words.push_back("480");
  words.push_back("--print");  // never reached: the option ends the run
  const auto run = ossiform_test::runOssiform(words);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "buildOpenGLProjectionForIntrinsics: img(640x480) fx 0.50, fy 0.50, cx 0.50, cy "
            "0.50\n");
}

}  // namespace
