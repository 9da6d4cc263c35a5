// OpenGL-style matrices: the projection of intrinsics, the column-major point
// projection and its inverse.
#include "matrix/matrixOpenGL.h"

#include <gtest/gtest.h>

#include <cmath>

#include "matrix/matrix4x4Tools.h"

namespace {

TEST(ProjectionFromIntrinsics, DegenerateImageIsReportedAndStillBuilt) {
  float frustum[16];
  // The nines show that the call really writes the viewport: 0 at index 0 and the 1x480 image size
  // at indices 2 and 3.
  int viewport[4] = {9, 9, 9, 9};
  testing::internal::CaptureStderr();
  buildOpenGLProjectionForIntrinsics(frustum, viewport, 500, 500, 0, 0.5f, 240, 1, 480, 1, 100);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "buildOpenGLProjectionForIntrinsics: img(1x480) fx 500.00, fy 500.00, cx 0.50, cy "
            "240.00\nProblem with image limits R-L=1.000000 , T-B=480.000000 , F-N=99.000000\n");
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[2], 1);
  EXPECT_EQ(viewport[3], 480);
  // The horizontal scale is -2 * fx / width = -2 * 500 / 1. Element 8 is 0 because cx = 0.5 is
  // exactly half the width of 1.
  EXPECT_EQ(frustum[0], -1000.0f);
  EXPECT_EQ(frustum[8], 0.0f);
  EXPECT_EQ(frustum[11], 1.0f);
}

// EXPECT_EXIT runs the call in a child process, so the exit with status 1 doesn't end the test
// program. The text is matched against the child's stderr.
TEST(ProjectionFromIntrinsicsDeathTest, ZeroFarPlaneEndsTheProcess) {
  float frustum[16];
  int viewport[4];
  EXPECT_EXIT(buildOpenGLProjectionForIntrinsics(frustum, viewport, 500, 500, 0, 320, 240, 640,
                                                 480, 1, 0),
              testing::ExitedWithCode(1), "Far plane is zero, argument bug");
}

TEST(PointProjection, ReadsMatricesColumnMajor) {
  float frustum[16];
  int viewport[4];
  testing::internal::CaptureStderr();
  buildOpenGLProjectionForIntrinsics(frustum, viewport, 500, 500, 0, 320, 240, 640, 480, 1, 1000);
  testing::internal::GetCapturedStderr();
  // A column-major translation by (1, 2, 0) in elements 12, 13 and 14.
  float modelview[16];
  create4x4FIdentityMatrixDirect(modelview);
  // Read as row-major, these two elements would fall in the bottom row and change w instead of
  // moving the point.
  modelview[12] = 1.0f;
  modelview[13] = 2.0f;
  const float point[3] = {1, 2, -10};
  const float moved[3] = {2, 4, -10};
  float identity[16];
  create4x4FIdentityMatrixDirect(identity);
  float viaModelView[3], direct[3];
  // The translation takes (1, 2, -10) to (2, 4, -10) without rounding, so both routes must agree
  // exactly, not just closely.
  ASSERT_EQ(_glhProjectf(point, modelview, frustum, viewport, viaModelView), 1);
  ASSERT_EQ(_glhProjectf(moved, identity, frustum, viewport, direct), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(viaModelView[i], direct[i]) << i;
  // Without the renderer's view matrix, which turns Z around, the image is
  // mirrored: x = cx - fx*X/(-Z), y = cy + fy*Y/(-Z).
  EXPECT_FLOAT_EQ(direct[0], 320.0f - 500.0f * 2.0f / 10.0f);
  // With the numbers put in, x = 320 - 100 = 220 and y = 240 + 200 = 440.
  EXPECT_FLOAT_EQ(direct[1], 240.0f + 500.0f * 4.0f / 10.0f);

  // Z = 0 would make the divisor -Z zero. The projection must return 0 and leave the caller's
  // output as it was, which the sevens reveal.
  const float onPlane[3] = {1, 1, 0};
  float untouched[3] = {7, 7, 7};
  EXPECT_EQ(_glhProjectf(onPlane, identity, frustum, viewport, untouched), 0);
  EXPECT_EQ(untouched[0], 7.0f);
  EXPECT_EQ(untouched[2], 7.0f);
}

TEST(PointProjection, UnprojectInvertsProjectWithAStandardPerspective) {
  float projection[16];
  glhPerspectivef2(projection, 60.0f, 4.0f / 3.0f, 0.5f, 500.0f);
  float modelview[16];
  create4x4FIdentityMatrixDirect(modelview);
  modelview[12] = 3.0f;  // translate by (3, -1, -2), column-major
  modelview[13] = -1.0f;
  modelview[14] = -2.0f;
  // A viewport origin other than (0, 0) makes the round trip cover the window offset too.
  const int viewport[4] = {10, 20, 800, 600};
  const float points[][3] = {{0, 0, -5}, {1.5f, -2, -20}, {-4, 3, -100}};
  for (const auto& p : points) {
    float window[3];
    ASSERT_EQ(_glhProjectf(p, modelview, projection, viewport, window), 1);
    float back[3];
    ASSERT_EQ(_glhUnProjectf(window[0], window[1], window[2], modelview, projection, viewport, back),
              1);
    // The tolerance grows with distance, since window depth resolves far points more coarsely:
    // 0.001 at z = -5, but 0.02 at z = -100.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 2e-4f * std::fabs(p[2])) << i;
  }
}

TEST(ColumnMajorHelpers, ProductsAndGaussJordanInverse) {
  float a[16], b[16];
  // The elements are small multiples of 0.5 and 0.25, so products and sums are exact and the
  // comparison below doesn't depend on summation order.
  for (int i = 0; i < 16; ++i) {
    a[i] = static_cast<float>((i * 7) % 5) - 1.5f;
    b[i] = static_cast<float>((i * 3) % 7) * 0.25f;
  }
  // Column-major a*b is row-major b*a on the same arrays.
  float columnMajor[16], rowMajor[16];
  MultiplyMatrices4by4OpenGL_FLOAT(columnMajor, a, b);
  multiplyTwo4x4FMatrices_Naive(rowMajor, b, a);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(columnMajor[i], rowMajor[i]) << i;

  const float v[4] = {1, -2, 3, 1};
  float av[4];
  MultiplyMatrixByVector4by4OpenGL_FLOAT(av, a, v);
  for (int r = 0; r < 4; ++r)
    EXPECT_FLOAT_EQ(av[r], a[r] * v[0] + a[4 + r] * v[1] + a[8 + r] * v[2] + a[12 + r] * v[3]);

  // Element 0 is zero, so elimination can't start without exchanging rows.
  const float m[16] = {0, 2, 1, 0, 1, 0, 0, 3, 4, 1, 2, 0, 0, 0, 1, 1};  // needs pivoting
  float inverse[16], product[16];
  ASSERT_EQ(glhInvertMatrixf2(m, inverse), 1);
  multiplyTwo4x4FMatrices_Naive(product, m, inverse);
  EXPECT_EQ(is4x4FIdentityMatrix(product), 1);
  // The second group of four is twice the first, so no inverse exists.
  const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(glhInvertMatrixf2(singular, inverse), 0);
  float window[3] = {5, 5, 5};
  const int viewport[4] = {0, 0, 10, 10};
  // A singular modelview makes its product with the projection singular too, so unprojecting must
  // return 0.
  EXPECT_EQ(_glhUnProjectf(1, 1, 0.5f, singular, m, viewport, window), 0);
}

TEST(ColumnMajorHelpers, FrustumElements) {
  float f[16];
  glhFrustumf2(f, -1, 3, -2, 2, 1, 11);
  // With l=-1, r=3, b=-2, t=2, n=1, f=11: element 0 is 2n/(r-l) = 2/4, element 8 is (r+l)/(r-l) =
  // 2/4, element 10 is -(f+n)/(f-n) = -12/10 and element 14 is -2fn/(f-n) = -22/10. Element 9 is 0
  // because b and t are symmetric.
  const float expected[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, -1.2f, -1, 0, 0, -2.2f, 0};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(f[i], expected[i]) << i;
}

}  // namespace
