// The pinhole renderer: its default set-up and where it puts points in front
// of, on and behind the camera.
#include "matrix/simpleRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "matrix/matrixOpenGL.h"

namespace {

// Checks a pinhole renderer that turns 3D points into pixel positions plus a depth value. The
// tests set the defaults, let the initialisation build the matrices from them, then render points
// and compare with the pinhole formula worked out in double. The view scales by 0.01 and looks
// along -Z, so a point at z = -130 has depth 1.3. A second group renders whole arrays through a
// prepared pose and holds them to the bits of the one-point render, which serves as their
// reference.
constexpr float kFx = 582.18396f;
constexpr float kFy = 582.5292f;

// Returns a renderer ready for use. Value initialisation matters, because fields such as the
// camera offsets start at zero that way, and the defaults must be set before the initialisation
// that derives the matrices from them.
simpleRenderer defaultRenderer() {
  simpleRenderer sr{};
  testing::internal::CaptureStderr();  // the projection builder reports the intrinsics
  simpleRendererDefaults(&sr, 1920, 1080, kFx, kFy);
  simpleRendererInitialize(&sr);
  testing::internal::GetCapturedStderr();
  return sr;
}

TEST(RendererSetUp, DefaultsAndProjectionMatrixOfTheDefaultCamera) {
  simpleRenderer sr{};
  ASSERT_EQ(simpleRendererDefaults(&sr, 1920, 1080, kFx, kFy), 1);
  EXPECT_EQ(sr.cx, 960.0f);
  EXPECT_EQ(sr.cy, 540.0f);
  EXPECT_EQ(sr.near, 1.0f);
  EXPECT_EQ(sr.far, 10000.0f);
  EXPECT_EQ(sr.skew, 0.0f);
  testing::internal::CaptureStderr();
  ASSERT_EQ(simpleRendererInitialize(&sr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "buildOpenGLProjectionForIntrinsics: img(1920x1080) fx 582.18, fy 582.53, cx 960.00, "
            "cy 540.00\n");
  const float* p = sr.projectionMatrix.m;
  // About -0.606: twice the focal length over the image width, with the horizontal axis mirrored.
  // The vertical entry below is about 1.079.
  EXPECT_FLOAT_EQ(p[0], -2.0f * kFx / 1920.0f);
  EXPECT_FLOAT_EQ(p[5], 2.0f * kFy / 1080.0f);
  EXPECT_EQ(p[8], 0.0f);
  EXPECT_EQ(p[9], 0.0f);
  EXPECT_FLOAT_EQ(p[10], 10001.0f / 9999.0f);
  // In OpenGL's column-major order this entry copies the eye depth into the homogeneous w, so the
  // later division is by depth.
  EXPECT_EQ(p[11], 1.0f);
  // With near 1 and far 10000, this is -2 * far * near / (far - near), about -2.0002.
  EXPECT_FLOAT_EQ(p[14], -20000.0f / 9999.0f);
  for (int i : {1, 2, 3, 4, 6, 7, 12, 13, 15}) EXPECT_EQ(p[i], 0.0f) << i;
  const int viewport[4] = {0, 0, 1920, 1080};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sr.viewport[i], viewport[i]);
  EXPECT_EQ(sr.viewMatrix.m[0], 0.01f);
  EXPECT_EQ(sr.viewMatrix.m[10], -0.01f);
  EXPECT_EQ(is4x4FIdentityMatrixS(&sr.modelMatrix), 1);
  EXPECT_EQ(is4x4FIdentityMatrixS(&sr.modelViewMatrix), 1);
  EXPECT_EQ(simpleRendererInitializeFromExplicitConfiguration(&sr), 1);
}

TEST(RendererSetUp, OddImageSizeKeepsTheHalfPixelCentre) {
  simpleRenderer sr{};
  simpleRendererDefaults(&sr, 641, 479, 500.0f, 500.0f);
  // Half of 641 is kept as 320.5; an integer division would lose the half pixel.
  EXPECT_EQ(sr.cx, 320.5f);
  EXPECT_EQ(sr.cy, 239.5f);
}

TEST(Rendering, PointsInFrontOfTheCamera) {
  const simpleRenderer sr = defaultRenderer();
  const float centre[3] = {0, 0, 0};
  struct Case {
    float x, y, z;
  };
  const Case cases[] = {{10, 20, -130}, {-50, 35, -400}, {0, -90, -1000}, {300, 0, -250}};
  for (const auto& c : cases) {
    const float point[3] = {c.x, c.y, c.z};
    float x = 0, y = 0, w = 0;
    ASSERT_EQ(simpleRendererRender(&sr, point, centre, nullptr, ROTATION_ORDER_NONE, &x, &y, &w), 1);
    // Depth in eye units after the 0.01 scale. The near plane at depth 1 therefore lies at z =
    // -100, and the far plane at z = -1000000.
    const double depth = -0.01 * c.z;
    // The scale cancels in the division. For the first case, x = 960 + 582.18 * 10 / 130 = 1004.78
    // and y = 540 - 582.53 * 20 / 130 = 450.38.
    EXPECT_NEAR(x, 960.0 + kFx * c.x / -c.z, 1e-3) << c.x << "," << c.y << "," << c.z;
    EXPECT_NEAR(y, 540.0 - kFy * c.y / -c.z, 1e-3);
    // w is 1 minus the usual window depth: 1 on the near plane, falling to 0 on the far plane. At
    // depth 1.3 it is about 0.7692.
    EXPECT_NEAR(w, 1.0 * (10000.0 - depth) / (depth * 9999.0), 1e-6);
  }
  const float onAxis[3] = {0, 0, -130};
  float x = 0, y = 0, w = 0;
  ASSERT_EQ(simpleRendererRender(&sr, onAxis, centre, nullptr, 0, &x, &y, &w), 1);
  EXPECT_EQ(x, 960.0f);
  EXPECT_EQ(y, 540.0f);
  EXPECT_NEAR(w, (10000.0 - 1.3) / (1.3 * 9999.0), 1e-6);
}

TEST(Rendering, BehindOnAndInsideTheNearPlane) {
  const simpleRenderer sr = defaultRenderer();
  const float centre[3] = {0, 0, 0};
  float x = 0, y = 0, w = 0;
  const float behind[3] = {10, 20, 130};
  ASSERT_EQ(simpleRendererRender(&sr, behind, centre, nullptr, 0, &x, &y, &w), 1);
  // The depth is -1.3 here, so w comes to about -0.769, while the call still returns 1: a caller
  // has to look at w to notice the point is behind.
  EXPECT_LT(w, 0.0f);

  const float onPlane[3] = {10, 20, 0};
  // Markers, to show that a point at depth 0, where the perspective division is impossible, leaves
  // the three outputs untouched.
  x = 7, y = 8, w = 9;
  EXPECT_EQ(simpleRendererRender(&sr, onPlane, centre, nullptr, 0, &x, &y, &w), 0);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(y, 8.0f);
  EXPECT_EQ(w, 9.0f);

  const float insideNear[3] = {0.1f, 0.1f, -0.5f};
  ASSERT_EQ(simpleRendererRender(&sr, insideNear, centre, nullptr, 0, &x, &y, &w), 1);
  // Nothing is clipped: depth 0.005 gives w of about 200.
  EXPECT_GT(w, 1.0f);

  const float beyondFar[3] = {0, 0, -2000000};
  ASSERT_EQ(simpleRendererRender(&sr, beyondFar, centre, nullptr, 0, &x, &y, &w), 1);
  // A negative w does not always mean behind the camera. At depth 20000, twice the far distance,
  // it is about -0.00005.
  EXPECT_LT(w, 0.0f);
}

TEST(Rendering, ObjectRotationTurnsAboutTheCentre) {
  simpleRenderer sr = defaultRenderer();
  const float centre[3] = {0, 0, -200};
  const float point[3] = {10, 0, -200};
  const float rotation[3] = {0, 0, 90};  // RZ(90) turns X onto -Y
  const float turned[3] = {0, -10, -200};
  float x, y, w, ex, ey, ew;
  // The offset from the centre, (10, 0, 0), turns into (0, -10, 0) and the centre is added back,
  // so the point must land where the unrotated point (0, -10, -200) does.
  ASSERT_EQ(simpleRendererRender(&sr, point, centre, rotation, ROTATION_ORDER_ZYX, &x, &y, &w), 1);
  ASSERT_EQ(simpleRendererRender(&sr, turned, centre, nullptr, 0, &ex, &ey, &ew), 1);
  EXPECT_NEAR(x, ex, 1e-3);
  EXPECT_NEAR(y, ey, 1e-3);
  EXPECT_NEAR(w, ew, 1e-6);

  // Without adding the centre back the rotated offset from the centre is rendered.
  sr.removeObjectPosition = 1;
  const float farCentre[3] = {0, 0, 100};
  const float farPoint[3] = {10, 0, -100};  // 200 in front of that centre
  const float offsetTurned[3] = {0, -10, -200};
  const float origin[3] = {0, 0, 0};
  // The offset is (10, 0, -200) and turns into (0, -10, -200). Had the centre been added back, z
  // would be -100 and the point would appear twice as far from the image centre.
  ASSERT_EQ(simpleRendererRender(&sr, farPoint, farCentre, rotation, ROTATION_ORDER_ZYX, &x, &y, &w),
            1);
  // The flag is still set, but with a centre of zero it makes no difference, so this remains a
  // valid reference.
  ASSERT_EQ(simpleRendererRender(&sr, offsetTurned, origin, nullptr, 0, &ex, &ey, &ew), 1);
  EXPECT_NEAR(x, ex, 1e-3);
  EXPECT_NEAR(y, ey, 1e-3);
  EXPECT_NEAR(w, ew, 1e-6);
}

TEST(Rendering, RenderCallsDoNotWriteTheRenderer) {
  const simpleRenderer sr = defaultRenderer();
  simpleRenderer before = sr;
  const float point[3] = {10, 20, -130}, centre[3] = {0, 0, 0};
  float x, y, w;
  simpleRendererRender(&sr, point, centre, nullptr, 0, &x, &y, &w);
  simpleRendererRenderUsingPrecalculatedMatrices(&sr, point, &x, &y, &w);
  // A render needs its own model-view for the given pose; this shows it is not stored in the
  // shared renderer, whose matrix the precalculated variant reads.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(sr.modelViewMatrix.m[i], before.modelViewMatrix.m[i]);
}

TEST(Rendering, PrecalculatedMatricesUseAnIdentityModelView) {
  const simpleRenderer sr = defaultRenderer();
  // With an identity model-view the point is already in eye units.
  const float point[3] = {0.1f, 0.2f, -1.3f};
  float x = 1, y = 1, w = 1;
  ASSERT_EQ(simpleRendererRenderUsingPrecalculatedMatrices(&sr, point, &x, &y, &w), 1);
  float expected[3];
  float identity[16];
  create4x4FIdentityMatrixDirect(identity);
  // The reference uses the same projection and viewport with an explicit identity, so the outputs
  // must match exactly and not just closely.
  ASSERT_EQ(_glhProjectf(point, identity, sr.projectionMatrix.m, sr.viewport, expected), 1);
  EXPECT_EQ(x, expected[0]);
  EXPECT_EQ(y, expected[1]);
  EXPECT_EQ(w, expected[2]);

  const float onPlane[3] = {1, 1, 0};
  // Unlike simpleRendererRender, this variant returns 1 for a point in the camera plane and sets
  // the outputs to 0, so the return value does not single out such points.
  ASSERT_EQ(simpleRendererRenderUsingPrecalculatedMatrices(&sr, onPlane, &x, &y, &w), 1);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(w, 0.0f);
}

TEST(Rendering, MultiRenderIsNotSupported) {
  const simpleRenderer sr = defaultRenderer();
  const float points[6] = {0, 0, -100, 1, 1, -100};
  float x[2] = {5, 5}, y[2] = {5, 5}, w[2] = {5, 5};
  // The 0 reports that nothing was rendered, and the markers show that the output arrays were not
  // written.
  EXPECT_EQ(simpleRendererMultiRenderUsingPrecalculatedMatrices(&sr, points, 2, x, y, w), 0);
  EXPECT_EQ(x[0], 5.0f);
  EXPECT_EQ(w[1], 5.0f);
}

}  // namespace

namespace {

// The same bits, or both not a number: the sign and payload of a NaN depend on
// which operand of an instruction the compiler puts first, which IEEE 754
// leaves open and no compiler keeps.
bool sameBits(float a, float b) {
  // Comparing bytes tells 0.0 from -0.0, which == treats as equal, while NaN needs its own test
  // because it never equals itself.
  return std::memcmp(&a, &b, sizeof(float)) == 0 || (std::isnan(a) && std::isnan(b));
}

// Points of every kind: in front of, behind and in the plane of the camera,
// huge, tiny, signed zeros and values that are not numbers.
std::vector<std::array<float, 3>> pointsOfEveryKind() {
  std::vector<std::array<float, 3>> points;
  std::mt19937 generator(2024);
  std::uniform_real_distribution<float> spread(-400.0f, 400.0f);
  // The range reaches 50, so a small share of the random points lies behind the camera.
  std::uniform_real_distribution<float> depth(-900.0f, 50.0f);
  for (int k = 0; k < 997; ++k) points.push_back({spread(generator), spread(generator), depth(generator)});
  const float specials[] = {0.0f, -0.0f, 1e-45f, -1e-30f, 3e38f, -3e38f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), 130.0f, -130.0f};
  // Each pair adds two points, which puts every special value in x, in y and in z. Eleven values
  // give 121 pairs and 242 points, 1239 with the random ones.
  for (float a : specials)
    for (float b : specials) points.push_back({a, b, -130.0f}), points.push_back({10.0f, a, b});
  return points;
}

TEST(RendererManyPoints, EveryPointGetsExactlyWhatTheOnePointRenderGives) {
  simpleRenderer plain = defaultRenderer();
  simpleRenderer moved = defaultRenderer();
  moved.cameraOffsetPosition[0] = 12.5f;
  moved.cameraOffsetPosition[2] = -40.0f;
  moved.cameraOffsetRotation[1] = 17.0f;
  moved.removeObjectPosition = 1;
  const float rotation[3] = {10.0f, -35.0f, 80.0f};
  const float centre[3] = {3.0f, -7.5f, -260.0f};
  const auto points = pointsOfEveryKind();
  // Counts that leave every remainder of a block of four.
  for (const simpleRenderer* sr : {&plain, &moved}) {
    // The cast gives nullptr the same type as the other element, which the braced list needs to
    // deduce one.
    for (const float* objectRotation : {static_cast<const float*>(nullptr), rotation}) {
      for (unsigned int count : {0u, 1u, 3u, 4u, 5u, static_cast<unsigned int>(points.size())}) {
        // For a count of 0 these vectors are empty and data() may be null, yet the call below must
        // still return 1.
        std::vector<float> x(count), y(count), z(count);
        for (unsigned int i = 0; i < count; ++i) {
          x[i] = points[i][0];
          y[i] = points[i][1];
          z[i] = points[i][2];
        }
        simpleRendererPoseMatrices pose;
        // The pose depends on the renderer and the rotation but not on the centre, which is handed
        // over with the points.
        ASSERT_EQ(simpleRendererPreparePoseMatrices(sr, objectRotation, ROTATION_ORDER_ZXY, &pose), 1);
        // Outputs start at a marker so that untouched ones show.
        std::vector<float> outX(count, 77.0f), outY(count, 77.0f), outW(count, 77.0f);
        // 9 is neither of the two results, so a flag that was never written cannot pass for one.
        std::vector<unsigned char> rendered(count, 9);
        ASSERT_EQ(simpleRendererRenderPointsWithPoseMatrices(sr, &pose, centre, count, x.data(),
                                                             y.data(), z.data(), outX.data(),
                                                             outY.data(), outW.data(),
                                                             rendered.data()),
                  1);
        for (unsigned int i = 0; i < count; ++i) {
          const float position[3] = {x[i], y[i], z[i]};
          // Starts from the same marker as the arrays, so a point that both ways leave unwritten
          // compares equal.
          float ex = 77.0f, ey = 77.0f, ew = 77.0f;
          const int one = simpleRendererRender(sr, position, centre, objectRotation,
                                               ROTATION_ORDER_ZXY, &ex, &ey, &ew);
          ASSERT_EQ(rendered[i], one) << "point " << i;
          ASSERT_TRUE(sameBits(outX[i], ex) && sameBits(outY[i], ey) && sameBits(outW[i], ew))
              << "point " << i << " (" << x[i] << ", " << y[i] << ", " << z[i] << ") gave "
              << outX[i] << ", " << outY[i] << ", " << outW[i] << " instead of " << ex << ", "
              << ey << ", " << ew;
        }
      }
    }
  }
}

TEST(RendererManyPoints, APointInTheCameraPlaneKeepsItsOutputs) {
  const simpleRenderer sr = defaultRenderer();
  simpleRendererPoseMatrices pose;
  simpleRendererPreparePoseMatrices(&sr, nullptr, ROTATION_ORDER_NONE, &pose);
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  // The points at index 1 and 4 have z = 0: one falls within the first four, the other after them,
  // so both places must skip the writes.
  const float x[5] = {0, 10, 0, 0, 0}, y[5] = {0, 0, 0, 0, 0}, z[5] = {-130, 0, -130, -130, 0};
  float outX[5] = {5, 5, 5, 5, 5}, outY[5] = {5, 5, 5, 5, 5}, outW[5] = {5, 5, 5, 5, 5};
  unsigned char rendered[5];
  simpleRendererRenderPointsWithPoseMatrices(&sr, &pose, centre, 5, x, y, z, outX, outY, outW,
                                             rendered);
  EXPECT_EQ(rendered[0], 1);
  // Points on the axis project to the exact image centre, showing that the neighbour in the camera
  // plane did not disturb them.
  EXPECT_EQ(outX[0], 960.0f);
  EXPECT_EQ(outY[0], 540.0f);
  for (int i : {1, 4}) {
    EXPECT_EQ(rendered[i], 0);
    EXPECT_EQ(outX[i], 5.0f);
    EXPECT_EQ(outY[i], 5.0f);
    EXPECT_EQ(outW[i], 5.0f);
  }
}

}  // namespace
