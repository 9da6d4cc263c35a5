// Quaternions: layouts, conversions to and from Euler angles and matrices,
// products, distances, interpolation and the random helpers.
#include "matrix/quaternions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

#include "matrix/matrix4x4Tools.h"

namespace {

// Checks the quaternion helpers against answers reached another way: hand-worked numbers,
// rotations built in long double, and the 4x4 matrix code. Most tests hold a rotation as [X, Y, Z,
// W] and pass it through the pack helper, or reorder it by hand, where the W-first layout is also
// under test. The tests share only constants and one builder of axis rotations, so they can run in
// any order. Two facts shape many expectations: q and -q are the same rotation, and reading a
// matrix back into a quaternion yields the inverse rotation.
const float kRootHalf = std::sqrt(0.5f);
// Four times 2^-23, the spacing of floats just above 1, so about 4.8e-7: an absolute tolerance
// that suits results of magnitude near 1 and is too strict for angles in degrees.
constexpr float kFewUlp = 4.0f * 1.1920929e-7f;

// Unit quaternion [X, Y, Z, W] of `degrees` about a unit axis, in long double.
std::array<float, 4> axisQuaternion(long double ax, long double ay, long double az,
                                    long double degrees) {
  // A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives pi/4, whose sine
  // and cosine are both 0.7071.
  const long double h = degrees * std::numbers::pi_v<long double> / 360.0L;
  const long double s = std::sin(h);
  // Rounding to float happens once, here, so the expected values carry no accumulated error. The
  // axis is not normalised, so a caller must pass one of length 1.
  return {static_cast<float>(ax * s), static_cast<float>(ay * s), static_cast<float>(az * s),
          static_cast<float>(std::cos(h))};
}

TEST(QuaternionLayout, PackAndUnpackBothConventionsAndRejectOthers) {
  float packed[4];
  // The arguments stay in x, y, z, w order whatever the convention; only the slots change, so the
  // 4 lands in slot 0 here and in slot 3 below.
  handleQuaternionPackConvention(1, 2, 3, 4, packed, qWqXqYqZ);
  EXPECT_EQ(packed[0], 4.0f);
  EXPECT_EQ(packed[1], 1.0f);
  handleQuaternionPackConvention(1, 2, 3, 4, packed, qXqYqZqW);
  EXPECT_EQ(packed[0], 1.0f);
  EXPECT_EQ(packed[pQW], 4.0f);
  float x = 0, y = 0, z = 0, w = 0;
  handleQuaternionUnpackConvention(packed, &x, &y, &z, &w, qXqYqZqW);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(w, 4.0f);

  float untouched[4] = {9, 9, 9, 9};
  // One capture spans both calls, so the comparison fixes the order of the two messages as well as
  // their text.
  testing::internal::CaptureStderr();
  handleQuaternionPackConvention(1, 2, 3, 4, untouched, 2);
  handleQuaternionUnpackConvention(packed, &x, &y, &z, &w, -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unhandled quaternion order given (2) \nUnhandled quaternion order given (-1) \n");
  EXPECT_EQ(untouched[0], 9.0f);
  // Still the value from the successful unpack above, which shows that the refused unpack wrote
  // nothing.
  EXPECT_EQ(x, 1.0f);
}

TEST(QuaternionNormalisation, UnitLengthAndZeroLengthLeftAlone) {
  float x = 1, y = 2, z = 3, w = 4;
  EXPECT_EQ(normalizeQuaternions(&x, &y, &z, &w), 1);
  EXPECT_NEAR(x * x + y * y + z * z + w * w, 1.0f, kFewUlp);
  // The squares add up to 1 + 4 + 9 + 16 = 30, so w becomes 4 / sqrt(30), about 0.7303.
  EXPECT_NEAR(w, 4.0 / std::sqrt(30.0), 1e-7);
  float zx = 0, zy = 0, zz = 0, zw = 0;
  // Dividing by a zero length would give NaN, so the helper has to return 0 and leave the
  // components as they were.
  EXPECT_EQ(normalizeQuaternions(&zx, &zy, &zz, &zw), 0);
  EXPECT_EQ(zx, 0.0f);
  EXPECT_EQ(zw, 0.0f);
  EXPECT_FALSE(std::isnan(zw));
}

TEST(EulerToQuaternion, ZeroAnglesInBothLayouts) {
  const float euler[3] = {0, 0, 0};
  float q[4];
  euler2Quaternions(q, euler, qWqXqYqZ);
  // Exact comparison is sound here because the sine of 0 is 0 and the cosine is 1, with no
  // rounding.
  EXPECT_EQ(q[0], 1.0f);
  EXPECT_EQ(q[1], 0.0f);
  EXPECT_EQ(q[2], 0.0f);
  EXPECT_EQ(q[3], 0.0f);
  euler2Quaternions(q, euler, qXqYqZqW);
  EXPECT_EQ(q[0], 0.0f);
  EXPECT_EQ(q[3], 1.0f);
}

TEST(EulerToQuaternion, RoundTripsAndMatchesTheZYXJointRotation) {
  const std::array<float, 3> cases[] = {
      {10, 20, 30}, {-45, 10, 170}, {89, -60, -120}, {0.5f, 0.25f, -0.125f}};
  // The middle angle stays inside +-90 degrees, without which the same rotation could come back as
  // a different triple. The third case passes close to the refused configuration: 1 - 2(X^2 + Y^2)
  // = cos 89 * cos 60, about 0.0087.
  for (const auto& e : cases) {
    for (int convention : {qWqXqYqZ, qXqYqZqW}) {
      float q[4];
      euler2Quaternions(q, e.data(), convention);
      float back[3] = {0, 0, 0};
      quaternions2Euler(back, q, convention);
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], e[i], 2e-6f * std::max(1.0f, std::fabs(e[i])))
            << e[0] << "," << e[1] << "," << e[2] << " axis " << i;

      // Forward kinematics builds a ZYX joint from the negated channel values.
      float fromQuaternion[16];
      // The round trip alone would also pass if both conversions shared a wrong axis or sign;
      // comparing with the joint matrix pins the actual rotation.
      quaternion2Matrix4x4(fromQuaternion, q, convention);
      Matrix4x4OfFloats joint;
      create4x4FMatrixFromEulerAnglesWithRotationOrder(&joint, -e[0], -e[1], -e[2],
                                                       ROTATION_ORDER_ZYX);
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(fromQuaternion[i], joint.m[i], 2 * kFewUlp) << i;
    }
  }
}

TEST(QuaternionToEuler, GimbalLockLeavesTheOutputAlone) {
  // Squares of 0.5 are exact in float, so 1 - 2(X^2 + Y^2) comes to exactly 0 and the check cannot
  // be missed through rounding.
  const float q[4] = {0.5f, 0.5f, 0.5f, 0.5f};  // X^2 + Y^2 = 1/2
  float euler[3] = {7, 8, 9};
  testing::internal::CaptureStderr();
  quaternions2Euler(euler, q, qXqYqZqW);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Gimbal lock detected , cannot convert to euler coordinates\n");
  EXPECT_EQ(euler[0], 7.0f);
  EXPECT_EQ(euler[2], 9.0f);
}

TEST(QuaternionAngles, IdentityToNinetyAndQToMinusQ) {
  const auto z90 = axisQuaternion(0, 0, 1, 90);
  // The inner product with the identity is just w = cos 45, and twice its arc cosine is 90.
  EXPECT_NEAR(anglesBetweenQuaternions(0, 0, 0, 1, z90[0], z90[1], z90[2], z90[3]), 90.0f, 1e-4);
  float q[4] = {1, 2, 3, 4};
  normalizeQuaternions(&q[0], &q[1], &q[2], &q[3]);
  // The sign is not folded away: the inner product is -1, its arc cosine 180 degrees, and doubling
  // gives 360, although both quaternions describe one rotation.
  EXPECT_NEAR(anglesBetweenQuaternions(q[0], q[1], q[2], q[3], -q[0], -q[1], -q[2], -q[3]),
              360.0f, 1e-3);
  EXPECT_EQ(innerProductQuaternions(1, 2, 3, 4, 5, 6, 7, 8), 70.0f);
}

TEST(QuaternionAngles, RoundingAboveOneIsNotANumber) {
  // A normalised quaternion whose inner product with itself rounds to 1 + 2^-23.
  const float q[4] = {0x1.f7385p-2f, 0x1.5a50d8p-5f, 0x1.1a3132p-1f, 0x1.58948ap-1f};
  // Guards the premise: if the product did not exceed 1 on some platform, the next check would
  // pass without testing the edge.
  ASSERT_GT(innerProductQuaternions(q[0], q[1], q[2], q[3], q[0], q[1], q[2], q[3]), 1.0f);
  // The arc cosine has no value above 1, so the function must bring the product back into range;
  // the expected angle is exactly 0, not a NaN.
  EXPECT_EQ(anglesBetweenQuaternions(q[0], q[1], q[2], q[3], q[0], q[1], q[2], q[3]), 0.0f);
}

TEST(QuaternionProduct, NinetyAboutZTimesNinetyAboutX) {
  const auto a = axisQuaternion(0, 0, 1, 90);
  const auto b = axisQuaternion(1, 0, 0, 90);
  float x, y, z, w;
  // With s = 0.7071, a is (0, 0, s, s) and b is (s, 0, 0, s), so each component is s * s = 0.5.
  // Swapping the factors would turn y into -0.5, which is how the test sees the order.
  multiplyQuaternions(&x, &y, &z, &w, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
  EXPECT_NEAR(x, 0.5f, kFewUlp);
  EXPECT_NEAR(y, 0.5f, kFewUlp);
  EXPECT_NEAR(z, 0.5f, kFewUlp);
  EXPECT_NEAR(w, 0.5f, kFewUlp);
  // The product's matrix is the matrix product: A applied after B.
  float ma[16], mb[16], mab[16], product[16];
  const float qa[4] = {a[0], a[1], a[2], a[3]}, qb[4] = {b[0], b[1], b[2], b[3]};
  const float qab[4] = {x, y, z, w};
  quaternion2Matrix4x4(ma, qa, qXqYqZqW);
  quaternion2Matrix4x4(mb, qb, qXqYqZqW);
  quaternion2Matrix4x4(mab, qab, qXqYqZqW);
  multiplyTwo4x4FMatrices_Naive(product, ma, mb);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(mab[i], product[i], 2 * kFewUlp) << i;
}

TEST(QuaternionSlerp, HalfWayToNinetyAboutZ) {
  const float q0[4] = {0, 0, 0, 1};
  const auto z90 = axisQuaternion(0, 0, 1, 90);
  const float q1[4] = {z90[0], z90[1], z90[2], z90[3]};
  float out[4];
  // Half of 90 degrees is a 45 degree turn, whose half angle is pi/8: z = 0.3827 and w = 0.9239.
  quaternionSlerp(out, q0, q1, 0.5f);
  EXPECT_NEAR(out[0], 0.0f, 1e-7);
  EXPECT_NEAR(out[2], std::sin(std::numbers::pi / 8), 1e-7);
  EXPECT_NEAR(out[3], std::cos(std::numbers::pi / 8), 1e-7);
  // With equal ends the sine of the angle between them is 0, and the usual slerp weights would
  // divide by it.
  quaternionSlerp(out, q0, q0, 0.25f);  // no angle between them: stays put
  EXPECT_NEAR(out[3], 1.0f, 1e-7);
  EXPECT_FALSE(std::isnan(out[0]));
}

TEST(QuaternionMatrices, AgreeWithLongDoubleTextbookAndEachOther) {
  // The seed fixes the engine's sequence, but the standard leaves the normal distribution's
  // algorithm open, so another library may draw other quaternions; no check may rely on particular
  // draws.
  std::mt19937 generator(2);
  std::normal_distribution<float> part;
  for (int trial = 0; trial < 50; ++trial) {
    float q[4] = {part(generator), part(generator), part(generator), part(generator)};
    normalizeQuaternions(&q[0], &q[1], &q[2], &q[3]);
    // Taken from the already rounded floats, so the reference describes exactly the input the
    // functions get and any difference is their own rounding.
    const long double X = q[0], Y = q[1], Z = q[2], W = q[3];
    const long double expected[9] = {1 - 2 * Y * Y - 2 * Z * Z, 2 * X * Y - 2 * W * Z,
                                     2 * X * Z + 2 * W * Y,     2 * X * Y + 2 * W * Z,
                                     1 - 2 * X * X - 2 * Z * Z, 2 * Y * Z - 2 * X * W,
                                     2 * X * Z - 2 * W * Y,     2 * Y * Z + 2 * W * X,
                                     1 - 2 * X * X - 2 * Y * Y};
    // The same rotation goes in W-first for the 4x4 matrix and W-last for the 3x3 one, so both
    // layouts meet the same reference.
    const float wFirst[4] = {q[3], q[0], q[1], q[2]};
    float m4[16], m3[9];
    quaternion2Matrix4x4(m4, wFirst, qWqXqYqZ);
    quaternion2Matrix3x3(m3, q, qXqYqZqW);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(m4[4 * r + c], static_cast<double>(expected[3 * r + c]), kFewUlp);
        EXPECT_NEAR(m3[3 * r + c], static_cast<double>(expected[3 * r + c]), kFewUlp);
      }
    for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(m4[i], 0.0f);
    EXPECT_EQ(m4[15], 1.0f);
  }
}

TEST(MatrixToQuaternion, GivesTheInverseRotationInEveryBranch) {
  // Small angles take the positive-trace branch; half turns about each axis
  // take the branches led by X, Y and Z.
  const std::array<float, 4> cases[] = {
      axisQuaternion(0, 0.6L, 0.8L, 40), axisQuaternion(1, 0, 0, 170),
      axisQuaternion(0, 1, 0, 170),      axisQuaternion(0, 0, 1, 170),
      axisQuaternion(0.48L, 0.6L, 0.64L, 179)};
  // The trace is 1 + 2 cos(angle): about 2.53 at 40 degrees, but -0.97 at 170 and nearly -1 at
  // 179. The last axis has no zero component, so its off-diagonal terms all matter, with Z
  // leading.
  for (const auto& q : cases) {
    for (int convention : {qWqXqYqZ, qXqYqZqW}) {
      float packed[4];
      handleQuaternionPackConvention(q[0], q[1], q[2], q[3], packed, convention);
      float m[16];
      quaternion2Matrix4x4(m, packed, convention);
      float back[4];
      matrix4x42Quaternion(back, convention, m);
      float x, y, z, w;
      handleQuaternionUnpackConvention(back, &x, &y, &z, &w, convention);
      // The product is never near a sign change: even at 179 degrees w is cos 89.5, about 0.0087,
      // far above the tolerance.
      const float sign = (w * q[3] < 0.0f) ? -1.0f : 1.0f;  // q and -q are the same rotation
      // Negating the vector part while keeping w gives the conjugate, which for a unit quaternion
      // is the inverse rotation.
      EXPECT_NEAR(sign * x, -q[0], 1e-6) << q[0] << " " << q[1] << " " << q[2] << " " << q[3];
      EXPECT_NEAR(sign * y, -q[1], 1e-6);
      EXPECT_NEAR(sign * z, -q[2], 1e-6);
      EXPECT_NEAR(sign * w, q[3], 1e-6);

      float block[9];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) block[3 * r + c] = m[4 * r + c];
      float fromBlock[4];
      matrix3x32Quaternion(fromBlock, convention, block);
      // Exact equality demands that the 3x3 and 4x4 versions do the same arithmetic on the same
      // nine entries; reordering the sums in one of them may break it.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(fromBlock[i], back[i]);
    }
  }
}

TEST(MatrixToQuaternion, MatrixQuaternionMatrixOnRandomRotations) {
  // Sets the state of rand(), which the whole process shares, so draws made through it repeat on
  // the same C library.
  std::srand(12345);
  for (int trial = 0; trial < 200; ++trial) {
    float q[4];
    generateRandomQuaternion(q);
    float m[16];
    quaternion2Matrix4x4(m, q, qXqYqZqW);
    float back[4];
    matrix4x42Quaternion(back, qXqYqZqW, m);
    // The quaternion read back is the inverse rotation: its matrix is the transpose.
    float again[16];
    quaternion2Matrix4x4(again, back, qXqYqZqW);
    // No sign handling is needed here: matrix entries are products of two components, so q and -q
    // give the same matrix.
    transpose4x4FMatrix(again);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(again[i], m[i], 2e-6) << "trial " << trial;
  }
}

TEST(AxisAngle, NonUnitAxisChangesTheAngleAfterNormalisation) {
  float q[4];
  axisAngle2Quaternion(q, 0, 0, 2, 90, qXqYqZqW);
  // The half angle's sine and cosine are equal, so the raw quaternion is proportional to (0, 0, 2,
  // 1) with length sqrt(5). The result turns by about 126.9 degrees instead of 90.
  EXPECT_NEAR(q[3], 1.0 / std::sqrt(5.0), 1e-7);
  EXPECT_NEAR(q[2], 2.0 / std::sqrt(5.0), 1e-7);
  EXPECT_EQ(q[0], 0.0f);
  axisAngle2Quaternion(q, 0, 0, 1, 90, qWqXqYqZ);
  EXPECT_NEAR(q[0], kRootHalf, 1e-7);
  EXPECT_NEAR(q[3], kRootHalf, 1e-7);
}

TEST(QuaternionRotate, AppliesTheRotationInEitherLayout) {
  // Rotating the identity by 90 degrees about Z gives that rotation.
  float wLast[4] = {0, 0, 0, 2};  // normalised on the way
  quaternionRotate(wLast, 0, 0, 1, 90, qXqYqZqW);
  EXPECT_NEAR(wLast[2], kRootHalf, 1e-7);
  EXPECT_NEAR(wLast[3], kRootHalf, 1e-7);
  float wFirst[4] = {2, 0, 0, 0};
  quaternionRotate(wFirst, 0, 0, 1, 90, qWqXqYqZ);
  EXPECT_NEAR(wFirst[0], kRootHalf, 1e-7);
  EXPECT_NEAR(wFirst[3], kRootHalf, 1e-7);
  EXPECT_NEAR(wFirst[1], 0.0f, 1e-7);
  // Then 90 about X on top: the product of Z90 by X90's predecessor order.
  quaternionRotate(wLast, 1, 0, 0, 90, qXqYqZqW);
  const auto x90 = axisQuaternion(1, 0, 0, 90), z90 = axisQuaternion(0, 0, 1, 90);
  float x, y, z, w;
  // The newer rotation is the left factor, so it acts after the one already held: the result is
  // (0.5, -0.5, 0.5, 0.5), and the other order would flip the sign of y.
  multiplyQuaternions(&x, &y, &z, &w, x90[0], x90[1], x90[2], x90[3], z90[0], z90[1], z90[2],
                      z90[3]);
  EXPECT_NEAR(wLast[0], x, 1e-6);
  EXPECT_NEAR(wLast[1], y, 1e-6);
  EXPECT_NEAR(wLast[2], z, 1e-6);
  EXPECT_NEAR(wLast[3], w, 1e-6);
}

TEST(TwoVectors, QuarterTurnAndOppositeVectors) {
  const float ax[3] = {1, 0, 0}, ay[3] = {0, 1, 0};
  float q[4];
  quaternionFromTwoVectors(q, ax, ay);
  EXPECT_EQ(q[0], 0.0f);
  EXPECT_EQ(q[1], 0.0f);
  EXPECT_NEAR(q[2], kRootHalf, 1e-7);
  EXPECT_NEAR(q[3], kRootHalf, 1e-7);

  // Opposite vectors: a half turn about an axis perpendicular to both.
  const float cases[][3] = {{1, 0, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}};
  // For opposite vectors the cross product vanishes, so the axis must come from somewhere else.
  // Vectors along X, along Z and off the axes keep any single fixed helper direction from passing
  // by luck.
  for (const auto& v : cases) {
    const float opposite[3] = {-v[0], -v[1], -v[2]};
    quaternionFromTwoVectors(q, v, opposite);
    for (float part : q) EXPECT_FALSE(std::isnan(part));
    EXPECT_EQ(q[3], 0.0f);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2], 1.0f, kFewUlp);
    EXPECT_NEAR(q[0] * v[0] + q[1] * v[1] + q[2] * v[2], 0.0f, 1e-7);
    float m[16];
    quaternion2Matrix4x4(m, q, qXqYqZqW);
    // Multiplies the upper 3x3 rows by v as a column, confirming that the half turn really carries
    // v onto its opposite.
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2], opposite[r], 1e-6);
  }
}

TEST(RandomQuaternions, UnitLengthAndBoundedSearch) {
  std::srand(99);
  float q[4];
  for (int i = 0; i < 100; ++i) {
    generateRandomQuaternion(q);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, kFewUlp);
  }
  // Only checks that a null output is tolerated.
  generateRandomQuaternion(nullptr);

  const float input[4] = {0, 0, 0, 1};
  float near[4];
  // Under 120 degrees means an inner product above cos 60 = 0.5, which about one in five uniformly
  // drawn unit quaternions meets.
  ASSERT_EQ(stochasticRandomQuaternionWithLessThanAngleDistance(near, input, qXqYqZqW, 120.0f), 1);
  EXPECT_LE(anglesBetweenQuaternions(near[0], near[1], near[2], near[3], 0, 0, 0, 1), 120.0f);

  // A distance no draw can meet: the search gives up and keeps the input.
  EXPECT_EQ(stochasticRandomQuaternionWithLessThanAngleDistance(near, input, qXqYqZqW, 1e-6f), 0);
  // near still held the quaternion accepted above, so equality shows that the failed search wrote
  // the input over it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(near[i], input[i]);

  float copy[4] = {9, 9, 9, 9};
  testing::internal::CaptureStderr();
  // A limit of 0 is reported and refused, yet the output still receives the input in place of the
  // 9s.
  EXPECT_EQ(stochasticRandomQuaternionWithLessThanAngleDistance(copy, input, qXqYqZqW, 0.0f), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "stochasticRandomQuaternionWithLessThanAngleDistance is not possible with angle "
            "0.00\n");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(copy[i], input[i]);
}

}  // namespace
