// Matrix and vector math: builders, products, transforms, inverse and their
// numeric rules, checked against hand values and a long-double reference.
#include "matrix/matrix4x4Tools.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "matrix/matrixMultiplicationOptimization.h"

namespace {

using LongMatrix = std::array<long double, 16>;

// Pi in long double keeps the rounding of the reference angles far below the single-precision
// tolerances they are compared with.
constexpr long double kPiL = std::numbers::pi_v<long double>;
// A few units in the last place of numbers of magnitude one.
constexpr float kFewUlp = 4.0f * 1.1920929e-7f;

// Matrices are row-major, element (i, j) at 4 * i + j, so the diagonal sits at 0, 5, 10 and 15.
// The empty braces zero the rest.
LongMatrix longIdentity() {
  LongMatrix m{};
  m[0] = m[5] = m[10] = m[15] = 1.0L;
  return m;
}

// Computes a * b in row-major order. The sums are accumulated with +=, so the result has to start
// zeroed. It is built in a local and returned by value, which lets a caller assign it back to one
// of the operands.
LongMatrix longProduct(const LongMatrix& a, const LongMatrix& b) {
  LongMatrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
  return r;
}

LongMatrix longTranspose(const LongMatrix& a) {
  LongMatrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[4 * j + i] = a[4 * i + j];
  return r;
}

// Textbook right-handed rotation by `degrees` about axis 0 (X), 1 (Y) or 2 (Z).
LongMatrix textbookRotation(int axis, long double degrees) {
  // The reference converts degrees with its own long double factor instead of degrees_to_radF, so
  // an error in that function cannot cancel out of a comparison.
  const long double r = degrees * kPiL / 180.0L;
  const long double c = std::cos(r), s = std::sin(r);
  LongMatrix m = longIdentity();
  // The two other axes in cyclic order give the sign pattern for each axis without a case per
  // axis. For axis 1 (Y), a = 2 and b = 0, so -s lands at m[8] and +s at m[2], as in the usual Y
  // rotation matrix.
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  m[4 * a + a] = c;
  m[4 * a + b] = -s;
  m[4 * b + a] = s;
  m[4 * b + b] = c;
  return m;
}

// The tolerance is absolute, not relative. kFewUlp therefore suits elements of about magnitude
// one, and products with larger elements need a wider value.
void expectNearLong(const float* actual, const LongMatrix& expected, float tolerance,
                    const std::string& what) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(actual[i], static_cast<double>(expected[i]), tolerance) << what << " element " << i;
}

// Compares by value with ==: 0 and -0 count as equal, and a NaN fails even against another NaN.
// Tests in which either matters use expectSameBits.
void expectBitEqual(const float* actual, const float* expected, const std::string& what) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(actual[i], expected[i]) << what << " element " << i;
}

// Bit for bit: the sign of a zero and the bits of a NaN count.
void expectSameBits(const float* actual, const float* expected, const std::string& what) {
  for (int i = 0; i < 16; ++i) {
    std::uint32_t a = 0;
    std::uint32_t e = 0;
    // memcpy reads the bits of the float without breaking the aliasing rules. Comparing the
    // integers separates -0 from 0 and lets two NaNs with the same bits match.
    std::memcpy(&a, &actual[i], sizeof a);
    std::memcpy(&e, &expected[i], sizeof e);
    EXPECT_EQ(a, e) << what << " element " << i << ": " << actual[i] << " for " << expected[i];
  }
}

// Takes the sixteen values in row-major order. Called with empty braces it gives an all-zero
// matrix, which tests use as a starting value so that an element the tested function fails to
// write shows up against the identity.
Matrix4x4OfFloats fromArray(const std::array<float, 16>& values) {
  Matrix4x4OfFloats m;
  for (int i = 0; i < 16; ++i) m.m[i] = values[i];
  return m;
}

Matrix4x4OfFloats identity() {
  Matrix4x4OfFloats m;
  create4x4FIdentityMatrix(&m);
  return m;
}

TEST(DegreesToRadians, UsesSinglePrecisionPiOver180InDouble) {
  // The factor is single-precision pi over 180: 3.1415927410 / 180 = 0.0174532930, slightly above
  // the 0.0174532925 that pi in double gives. The product is rounded to float before the exact
  // comparison.
  EXPECT_EQ(degrees_to_radF(180.0f), std::numbers::pi_v<float>);
  EXPECT_EQ(degrees_to_radF(90.0f), static_cast<float>(90.0 * 0.017453293005625408));
  EXPECT_EQ(degrees_to_radF(0.0f), 0.0f);
}

struct ElementaryCase {
  const char* name;
  void (*builder)(Matrix4x4OfFloats*, float);
  std::array<float, 9> at90;  // upper 3x3 block, row-major
};

// The elementary builders give the transpose of the right-handed rotation: RX at 90 degrees has +1
// at row 1, column 2 and -1 at row 2, column 1, where the textbook matrix has the opposite signs.
// The expected values of the Euler tests build on this.
TEST(ElementaryRotations, ZeroIsExactIdentityAndNinetyIsTheTransposedRotation) {
  const ElementaryCase cases[] = {
      {"RX", create4x4FRotationX, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
      {"RY", create4x4FRotationY, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
      {"RZ", create4x4FRotationZ, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
  };
  const Matrix4x4OfFloats id = identity();
  for (const auto& c : cases) {
    Matrix4x4OfFloats m;
    c.builder(&m, 0.0f);
    // Zero degrees must give exactly 1 and 0, since sin(0) and cos(0) are exact. A negated sine
    // would be -0, which this comparison accepts as 0.
    expectBitEqual(m.m, id.m, std::string(c.name) + "(0)");
    c.builder(&m, 90.0f);
    for (int r = 0; r < 3; ++r) {
      // The tolerance has to admit the cosine of the rounded angle, which is about -4.4e-8 rather
      // than 0.
      for (int col = 0; col < 3; ++col)
        EXPECT_NEAR(m.m[4 * r + col], c.at90[3 * r + col], 1e-7) << c.name << " " << r << col;
      // The fourth column and the fourth row are checked exactly, because a rotation has no
      // business there: r = 0, 1, 2 covers elements 3, 7, 11 and 12, 13, 14.
      EXPECT_EQ(m.m[4 * r + 3], 0.0f);
      EXPECT_EQ(m.m[12 + r], 0.0f);
    }
    EXPECT_EQ(m.m[15], 1.0f);
  }
  // cos 90 degrees is not exactly zero in single precision.
  Matrix4x4OfFloats rx;
  create4x4FRotationX(&rx, 90.0f);
  EXPECT_EQ(rx.m[5], std::cos(degrees_to_radF(90.0f)));
  EXPECT_NE(rx.m[5], 0.0f);
}

struct OrderCase {
  unsigned int order;
  int first, second, third;  // 0 = X, 1 = Y, 2 = Z, product left to right
};

// The indices pick from arrays that stay in X, Y, Z order. {ROTATION_ORDER_YZX, 1, 2, 0} thus
// stands for the product RY * RZ * RX, whatever numeric value the constant has.
constexpr OrderCase kOrders[] = {
    {ROTATION_ORDER_XYZ, 0, 1, 2}, {ROTATION_ORDER_XZY, 0, 2, 1}, {ROTATION_ORDER_YXZ, 1, 0, 2},
    {ROTATION_ORDER_YZX, 1, 2, 0}, {ROTATION_ORDER_ZXY, 2, 0, 1}, {ROTATION_ORDER_ZYX, 2, 1, 0},
};

TEST(EulerBuilder, EveryOrderIsTheProductOfElementaryRotationsInItsOrder) {
  // Three different angles, none of them zero, make the six orders give different matrices, so a
  // mixed-up order cannot pass unnoticed.
  const float angles[3] = {12.5f, -47.0f, 133.0f};
  Matrix4x4OfFloats elementary[3];
  create4x4FRotationX(&elementary[0], angles[0]);
  create4x4FRotationY(&elementary[1], angles[1]);
  create4x4FRotationZ(&elementary[2], angles[2]);
  for (const auto& c : kOrders) {
    Matrix4x4OfFloats expected;
    multiplyThree4x4FMatrices(&expected, &elementary[c.first], &elementary[c.second],
                              &elementary[c.third]);
    Matrix4x4OfFloats m;
    // The angles go in as X, Y, Z for each order; the order changes the sequence of the factors,
    // not the meaning of the arguments. Exact equality also fixes the grouping first * (second *
    // third), since float products are not associative.
    create4x4FMatrixFromEulerAnglesWithRotationOrder(&m, angles[0], angles[1], angles[2], c.order);
    expectBitEqual(m.m, expected.m, ROTATION_ORDER_NAMESA[c.order]);
  }
}

// The builder works on the rows of the rotation blocks, leaving out the
// products of the elementary rotations' zeros; its matrices are the full
// products' (the elementary matrices multiplied as the identity hints say)
// bit for bit: for angles whose products are zeros of either sign (tiny and
// subnormal angles of both signs, -0), that are exactly 0 (factors left out),
// far beyond a turn, and not finite (the full product's NaNs).
TEST(EulerBuilder, EveryOrderIsTheFullProductBitForBitForZerosAndNonFiniteAngles) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The tiny values make products underflow. 1e-20 degrees has a sine near 1.7e-22 and -3e-23
  // degrees one near -5.2e-25; their product, about -9e-47, lies below half the smallest subnormal
  // float (1.4e-45) and rounds to -0.
  const float values[] = {0.0f,    -0.0f,   1e-40f, -1e-40f, 1e-45f, -1e-45f, 1e-20f,
                          -3e-23f, 90.0f,   -90.0f, 180.0f,  -180.0f, 270.0f, 360.0f,
                          45.0f,   -0.001f, 1e30f,  -1e30f,  inf,     -inf,   nan};
  // The fixed seed repeats the same triples from run to run, so a failing combination can be
  // reproduced.
  std::mt19937 generator(11);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
  std::uniform_real_distribution<float> angle(-720.0f, 720.0f);
  for (int trial = 0; trial < 4000; ++trial) {
    float a[3];
    // Three trials in four draw each angle from the special values, and the fourth draws ordinary
    // angles up to two turns either way: 3000 and 1000 of the 4000 trials.
    for (float& v : a) v = trial % 4 == 3 ? angle(generator) : values[pick(generator)];
    Matrix4x4OfFloats elementary[3];
    create4x4FRotationX(&elementary[0], a[0]);
    create4x4FRotationY(&elementary[1], a[1]);
    create4x4FRotationZ(&elementary[2], a[2]);
    for (const auto& c : kOrders) {
      Matrix4x4OfFloats expected;
      // -0 compares equal to 0, so a triple such as (-0, 0, -0) also takes this branch. The
      // builder must then return the bits of the plain identity, without a negative zero from a
      // negated sine.
      if (a[0] == 0.0f && a[1] == 0.0f && a[2] == 0.0f) {
        create4x4FIdentityMatrix(&expected);
      } else {
        // The hint of a factor is taken from the angle of its own axis, hence a[axes[k]] and not
        // a[k]. Leaving a factor out is not the same as multiplying by an identity: the additions
        // of +0 can turn a -0 into +0, and 0 times infinity spreads NaNs.
        const int axes[3] = {c.first, c.second, c.third};
        multiplyThree4x4FMatricesWithIdentityHints(
            &expected, &elementary[axes[0]], a[axes[0]] == 0.0f, &elementary[axes[1]],
            a[axes[1]] == 0.0f, &elementary[axes[2]], a[axes[2]] == 0.0f);
      }
      Matrix4x4OfFloats m;
      create4x4FMatrixFromEulerAnglesWithRotationOrder(&m, a[0], a[1], a[2], c.order);
      expectSameBits(m.m, expected.m,
                     std::string(ROTATION_ORDER_NAMESA[c.order]) + " of " + std::to_string(a[0]) +
                         ", " + std::to_string(a[1]) + ", " + std::to_string(a[2]));
    }
  }
}

TEST(EulerBuilder, EveryOrderAgreesWithLongDoubleTextbookRotations) {
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
  for (int trial = 0; trial < 50; ++trial) {
    const float a[3] = {angle(generator), angle(generator), angle(generator)};
    for (const auto& c : kOrders) {
      // The builders' elementary rotations are the textbook ones transposed.
      const int axes[3] = {c.first, c.second, c.third};
      LongMatrix expected = longIdentity();
      // Multiplying on the right in each step gives first * second * third, the same left-to-right
      // reading as kOrders. The grouping differs from the builder's, but in long double that is
      // far below the tolerance.
      for (int axis : axes)
        expected = longProduct(expected, longTranspose(textbookRotation(axis, a[axis])));
      Matrix4x4OfFloats m;
      create4x4FMatrixFromEulerAnglesWithRotationOrder(&m, a[0], a[1], a[2], c.order);
      expectNearLong(m.m, expected, kFewUlp, ROTATION_ORDER_NAMESA[c.order]);
    }
  }
}

TEST(EulerBuilder, ZYXOf10_20_30MatchesHandValues) {
  Matrix4x4OfFloats rx, ry, rz, expected, m;
  create4x4FRotationX(&rx, 10.0f);
  create4x4FRotationY(&ry, 20.0f);
  create4x4FRotationZ(&rz, 30.0f);
  multiplyThree4x4FMatrices(&expected, &rz, &ry, &rx);
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&m, 10.0f, 20.0f, 30.0f, ROTATION_ORDER_ZYX);
  expectBitEqual(m.m, expected.m, "ZYX(10,20,30)");
  // An independent value for one element: the first row of RZ is (cos 30, sin 30, 0) and the first
  // column of RY * RX is (cos 20, 0, sin 20), so element 0 is cos 20 * cos 30 = 0.8138.
  EXPECT_NEAR(m.m[0], std::cos(20.0 * std::numbers::pi / 180) * std::cos(30.0 * std::numbers::pi / 180),
              1e-6);
}

// Zero angles win over the order: even an order without a meaning, such as 1000, gives the
// identity with nothing printed. The order matters once an angle is nonzero.
TEST(EulerBuilder, ZeroAnglesOrInvalidOrders) {
  const Matrix4x4OfFloats id = identity();
  for (unsigned int order : {0u, 1u, 6u, 7u, 8u, 9u, 1000u}) {
    testing::internal::CaptureStderr();
    Matrix4x4OfFloats m = fromArray({});
    create4x4FMatrixFromEulerAnglesWithRotationOrder(&m, 0.0f, 0.0f, 0.0f, order);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << order;
    expectBitEqual(m.m, id.m, "zero angles");
  }
  testing::internal::CaptureStderr();
  Matrix4x4OfFloats m;
  // With a nonzero angle the unknown order is reported, and the output is still written, as the
  // identity. The function name inside the message differs from the one called; the test compares
  // the text literally, so changing it breaks this check.
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&m, 5.0f, 0.0f, 0.0f, 9u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "create4x4MatrixFromEulerAnglesWithRotationOrderF: Error, Incorrect rotation type 9, "
            "returning Identity\n");
  expectBitEqual(m.m, id.m, "order 9");
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&m, 5.0f, 6.0f, 7.0f, ROTATION_ORDER_NONE);
  expectBitEqual(m.m, id.m, "order NONE");
}

TEST(EulerBuilder, RollPitchYawAndRodriguesOrdersDelegate) {
  Matrix4x4OfFloats viaOrder, direct;
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&viaOrder, 10.0f, 20.0f, 30.0f,
                                                   ROTATION_ORDER_RPY);
  // The order builder passes its X, Y, Z angles reversed: (10, 20, 30) becomes
  // doRPYTransformationF(30, 20, 10). The Rodrigues order below hands them on unchanged.
  doRPYTransformationF(&direct, 30.0f, 20.0f, 10.0f);
  expectBitEqual(viaOrder.m, direct.m, "RPY");
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&viaOrder, 10.0f, 20.0f, 30.0f,
                                                   ROTATION_ORDER_RODRIGUES);
  create4x4FMatrixFromRodriguez(&direct, 10.0f, 20.0f, 30.0f);
  expectBitEqual(viaOrder.m, direct.m, "Rodrigues");
}

TEST(AxisAngle, IsTheRightHandedRotationAndRollPitchYawComposesThem) {
  Matrix4x4OfFloats m;
  // Points are column vectors, so the image of X is the first column, elements 0, 4 and 8. This
  // builder turns the right-handed way, opposite to create4x4FRotationZ, which has -1 at element 4
  // for the same angle.
  create4x4FRotationMatrix(&m, 90.0f, 0.0f, 0.0f, 1.0f);
  // +90 about Z takes X to Y.
  EXPECT_NEAR(m.m[4], 1.0f, 1e-7);
  EXPECT_NEAR(m.m[1], -1.0f, 1e-7);
  Matrix4x4OfFloats rpy;
  doRPYTransformationF(&rpy, 30.0f, 20.0f, 10.0f);
  // This pins down which argument turns about which axis: the first (30) about Z, the second (20)
  // about X and the third (10) about Y, composed as RZ * (RY * RX).
  const LongMatrix expected = longProduct(
      textbookRotation(2, 30.0L), longProduct(textbookRotation(1, 10.0L), textbookRotation(0, 20.0L)));
  expectNearLong(rpy.m, expected, kFewUlp, "RPY");
}

TEST(Rodrigues, SmallVectorIsIdentityAndNinetyAboutZ) {
  const Matrix4x4OfFloats id = identity();
  Matrix4x4OfFloats m = fromArray({});
  // The vector's length is the angle in degrees and its direction the axis. Near zero length the
  // axis is ill-defined and would need a division by almost nothing, so the builder answers with
  // the exact identity and still reports success.
  EXPECT_EQ(create4x4FMatrixFromRodriguez(&m, 0.0005f, 0.0f, 0.0f), 1);  // 8.7e-6 rad
  expectBitEqual(m.m, id.m, "small");
  EXPECT_EQ(create4x4FMatrixFromRodriguez(&m, 0.0f, 0.0f, 0.0f), 1);
  expectBitEqual(m.m, id.m, "zero");
  EXPECT_EQ(create4x4FMatrixFromRodriguez(nullptr, 1.0f, 2.0f, 3.0f), 0);

  ASSERT_EQ(create4x4FMatrixFromRodriguez(&m, 0.0f, 0.0f, 90.0f), 1);
  // A quarter turn about Z has -1 at element 1 and +1 at element 4: the right-handed form, like
  // create4x4FRotationMatrix and unlike the elementary builders.
  EXPECT_NEAR(m.m[1], -1.0f, 1e-7);
  EXPECT_NEAR(m.m[4], 1.0f, 1e-7);
  EXPECT_NEAR(m.m[0], 0.0f, 1e-7);
  EXPECT_NEAR(m.m[10], 1.0f, 1e-7);
}

TEST(Rodrigues, AgreesWithLongDoubleAxisAngle) {
  std::mt19937 generator(11);
  std::uniform_real_distribution<float> component(-120.0f, 120.0f);
  for (int trial = 0; trial < 50; ++trial) {
    const float v[3] = {component(generator), component(generator), component(generator)};
    const long double x = v[0], y = v[1], z = v[2];
    // The length of the vector gives the angle, and dividing by it gives the unit axis. Components
    // up to 120 allow lengths up to about 208 degrees, so turns beyond 180 are possible too.
    const long double degrees = std::sqrt(x * x + y * y + z * z);
    const long double theta = degrees * kPiL / 180.0L;
    const long double ax = x / degrees, ay = y / degrees, az = z / degrees;
    const long double c = std::cos(theta), s = std::sin(theta), t = 1.0L - c;
    LongMatrix expected = longIdentity();
    // The axis-angle formula written out with t = 1 - cos. For axis (0, 0, 1) and 90 degrees, c =
    // 0, s = 1 and t = 1, which gives -1 at element 1, +1 at element 4 and 1 at element 10.
    expected[0] = ax * ax * t + c;
    expected[1] = ax * ay * t - az * s;
    expected[2] = ax * az * t + ay * s;
    expected[4] = ax * ay * t + az * s;
    expected[5] = ay * ay * t + c;
    expected[6] = ay * az * t - ax * s;
    expected[8] = ax * az * t - ay * s;
    expected[9] = ay * az * t + ax * s;
    expected[10] = az * az * t + c;
    Matrix4x4OfFloats m;
    create4x4FMatrixFromRodriguez(&m, v[0], v[1], v[2]);
    expectNearLong(m.m, expected, kFewUlp, "Rodrigues");
  }
}

TEST(QuaternionMatrix, IsTheTransposeOfTheTextbookRotation) {
  std::mt19937 generator(3);
  std::uniform_real_distribution<float> part(-1.0f, 1.0f);
  for (int trial = 0; trial < 50; ++trial) {
    float q[4] = {part(generator), part(generator), part(generator), part(generator)};
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // The matrix formula holds for unit quaternions, so the random parts are normalised first. The
    // reference then reads the same rounded floats as the builder, so the rounding of this step
    // does not count as a difference.
    for (float& v : q) v /= n;
    const long double X = q[0], Y = q[1], Z = q[2], W = q[3];
    LongMatrix textbook = longIdentity();
    // The parts are ordered x, y, z, w. For a quarter turn about Z, Z = W = 0.7071, so element 1
    // is -1 and element 4 is +1; the builder's transposed matrix has them swapped, matching
    // create4x4FRotationZ.
    textbook[0] = 1 - 2 * Y * Y - 2 * Z * Z;
    textbook[1] = 2 * X * Y - 2 * W * Z;
    textbook[2] = 2 * X * Z + 2 * W * Y;
    textbook[4] = 2 * X * Y + 2 * W * Z;
    textbook[5] = 1 - 2 * X * X - 2 * Z * Z;
    textbook[6] = 2 * Y * Z - 2 * W * X;
    textbook[8] = 2 * X * Z - 2 * W * Y;
    textbook[9] = 2 * Y * Z + 2 * W * X;
    textbook[10] = 1 - 2 * X * X - 2 * Y * Y;
    Matrix4x4OfFloats m;
    create4x4FQuaternionMatrix(&m, q[0], q[1], q[2], q[3]);
    expectNearLong(m.m, longTranspose(textbook), kFewUlp, "quaternion matrix");
  }
}

TEST(ClosedForms, MatchTheEulerBuilder) {
  const float x = 17.0f, y = -33.0f, z = 71.0f;
  Matrix4x4OfFloats closed, built, zyx;
  create4x4FMatrixFromEulerAnglesXYZAllInOne(&closed, x, y, z);
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&built, x, y, z, ROTATION_ORDER_XYZ);
  // Near instead of equal: the closed form multiplies sines and cosines directly, so it rounds
  // differently from the product of three matrices.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(closed.m[i], built.m[i], kFewUlp) << i;
  create4x4FMatrixFromEulerAnglesZXY(&closed, x, y, z);
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&built, x, y, z, ROTATION_ORDER_ZXY);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(closed.m[i], built.m[i], kFewUlp) << i;
  // The ZYX closed form is the exact transpose of the XYZ closed form for the same angles. That
  // makes it the right-handed RZ * RY * RX, which is not what ROTATION_ORDER_ZYX gives, as that
  // multiplies the transposed elementary matrices.
  create4x4FMatrixFromEulerAnglesXYZAllInOne(&closed, x, y, z);
  create4x4FMatrixFromEulerAnglesZYX(&zyx, x, y, z);
  transpose4x4FMatrix(closed.m);
  expectBitEqual(zyx.m, closed.m, "ZYX closed form");
}

TEST(ModelTransformation, IdentityTranslationAndFullComposition) {
  const Matrix4x4OfFloats id = identity();
  Matrix4x4OfFloats m = fromArray({});
  create4x4FModelTransformation(&m, 0, 0, 0, ROTATION_ORDER_XYZ, 0, 0, 0, 1, 1, 1);
  expectBitEqual(m.m, id.m, "nothing");

  Matrix4x4OfFloats translation;
  create4x4FTranslationMatrix(&translation, 1.5f, -2.0f, 30.0f);
  create4x4FModelTransformation(&m, 0, 0, 0, ROTATION_ORDER_ZYX, 1.5f, -2.0f, 30.0f, 1, 1, 1);
  expectBitEqual(m.m, translation.m, "translation only");

  Matrix4x4OfFloats rotation, scaling, expected;
  create4x4FMatrixFromEulerAnglesWithRotationOrder(&rotation, 10, 20, 30, ROTATION_ORDER_YZX);
  create4x4FScalingMatrix(&scaling, 2.0f, 3.0f, 4.0f);
  // The factors apply to a point from the right: scale first, then rotate, then translate. Other
  // sequences would scale the offset or rotate it.
  multiplyThree4x4FMatrices(&expected, &translation, &rotation, &scaling);
  create4x4FModelTransformation(&m, 10, 20, 30, ROTATION_ORDER_YZX, 1.5f, -2.0f, 30.0f, 2, 3, 4);
  expectBitEqual(m.m, expected.m, "T*(R*S)");

  // As in the Euler builder, the roll-pitch-yaw order receives the X, Y, Z angles reversed, so
  // (10, 20, 30) must match a direct call with (30, 20, 10).
  doRPYTransformationF(&rotation, 30, 20, 10);
  create4x4FModelTransformation(&m, 10, 20, 30, ROTATION_ORDER_RPY, 0, 0, 0, 1, 1, 1);
  expectBitEqual(m.m, rotation.m, "roll-pitch-yaw");

  testing::internal::CaptureStderr();
  // An unknown order costs the rotation alone: the message is printed, and the translation is
  // still applied, so the caller gets a usable matrix and not the identity.
  create4x4FModelTransformation(&m, 10, 20, 30, 9u, 1.5f, -2.0f, 30.0f, 1, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "create4x4FModelTransformation: wrong rotationOrder(9)\n");
  expectBitEqual(m.m, translation.m, "wrong order leaves the rotation out");
  create4x4FModelTransformation(nullptr, 1, 2, 3, 1, 1, 2, 3, 1, 1, 1);  // no crash
}

TEST(CameraModelView, IsRotationTimesNegatedTranslation) {
  Matrix4x4OfFloats m;
  create4x4FCameraModelViewMatrixForRendering(&m, 0, 0, 0, 1.0f, 2.0f, 3.0f);
  Matrix4x4OfFloats translation;
  create4x4FTranslationMatrix(&translation, -1.0f, -2.0f, -3.0f);
  expectBitEqual(m.m, translation.m, "no rotation");
  create4x4FCameraModelViewMatrixForRendering(&m, 30.0f, 40.0f, 50.0f, 1.0f, 2.0f, 3.0f);
  // The reference uses negated angles because a right-handed rotation by -30 is the transpose of
  // the one by 30, which is the form of the elementary builders. The translation is the rightmost
  // factor, so a point is moved by minus the camera position before it is rotated.
  LongMatrix t = longIdentity();
  t[3] = -1.0L;
  t[7] = -2.0L;
  t[11] = -3.0L;
  const LongMatrix expected = longProduct(
      longProduct(textbookRotation(0, -30.0L),
                  longProduct(textbookRotation(1, -40.0L), textbookRotation(2, -50.0L))),
      t);
  expectNearLong(m.m, expected, kFewUlp, "camera");
}

// Where the summation order shows: 1 + 1e8 is 1e8 in single precision.
TEST(Products, PairwiseAndLeftToRightSumsDifferWhereRoundingShows) {
  // Row 0 of a is all ones and column 0 of b is 1, 1e8, -1e8, 1, so element 0 of the product adds
  // exactly these four numbers. Floats near 1e8 are 8 apart, so adding 1 there is lost.
  const Matrix4x4OfFloats a = fromArray({1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  const Matrix4x4OfFloats b = fromArray({1, 0, 0, 0, 1e8f, 1, 0, 0, -1e8f, 0, 1, 0, 1, 0, 0, 1});
  Matrix4x4OfFloats vectorResult, naiveResult;
  ASSERT_EQ(multiplyTwo4x4FMatricesS(&vectorResult, &a, &b), 1);
  ASSERT_EQ(multiplyTwo4x4FMatrices_Naive(naiveResult.m, a.m, b.m), 1);
  EXPECT_EQ(vectorResult.m[0], 0.0f);  // (1 + 1e8) + (-1e8 + 1)
  EXPECT_EQ(naiveResult.m[0], 1.0f);   // ((1 + 1e8) - 1e8) + 1
  // The remaining elements have no such mix of large and small terms, so both summation orders
  // must agree on them exactly.
  for (int i = 1; i < 16; ++i) EXPECT_EQ(vectorResult.m[i], naiveResult.m[i]) << i;

  // The buffered product is the vector product, also on unaligned aliasing operands.
  alignas(16) float storage[1 + 16 + 16];
  // Starting one float into a 16-byte aligned array puts both operands 4 bytes off alignment,
  // where aligned SSE loads would fault.
  float* ua = storage + 1;
  for (int i = 0; i < 16; ++i) ua[i] = a.m[i];
  float* ub = ua + 16;
  for (int i = 0; i < 16; ++i) ub[i] = b.m[i];
  // The destination is also the first operand, so the result may not be stored before the operands
  // it still needs have been read.
  ASSERT_EQ(multiplyTwo4x4FMatricesBuffered(ua, ua, ub), 1);
  expectBitEqual(ua, vectorResult.m, "buffered, aliasing");
  EXPECT_EQ(multiplyTwo4x4FMatricesBuffered(nullptr, a.m, b.m), 0);
  EXPECT_EQ(multiplyTwo4x4FMatrices_Naive(naiveResult.m, nullptr, b.m), 0);

  // mmul_sse is b*a summed from the left.
  Matrix4x4OfFloats reversed;
  mmul_sse(b.m, a.m, reversed.m);
  expectBitEqual(reversed.m, naiveResult.m, "mmul_sse");
  EXPECT_EQ(codeHasSSE(), 2);
}

TEST(Products, AgreeWithLongDoubleAndChainRightToLeft) {
  std::mt19937 generator(5);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  Matrix4x4OfFloats f[4];
  LongMatrix l[4];
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 16; ++i) l[k][i] = f[k].m[i] = value(generator);
  Matrix4x4OfFloats ab, abc, abcd, bc, cd, bcd, expected;
  multiplyTwo4x4FMatricesS(&ab, &f[0], &f[1]);
  // The tolerance is wider than kFewUlp because elements reach 4 * 3 * 3 = 36, where neighbouring
  // floats are about 4e-6 apart.
  expectNearLong(ab.m, longProduct(l[0], l[1]), 1e-5f, "A*B");
  ASSERT_EQ(multiplyThree4x4FMatrices(&abc, &f[0], &f[1], &f[2]), 1);
  // The expected product is built in explicit steps from the right. Exact equality ties the chain
  // functions to this grouping; (A * B) * C could differ in the last bits.
  multiplyTwo4x4FMatricesS(&bc, &f[1], &f[2]);
  multiplyTwo4x4FMatricesS(&expected, &f[0], &bc);
  expectBitEqual(abc.m, expected.m, "A*(B*C)");
  ASSERT_EQ(multiplyFour4x4FMatrices(&abcd, &f[0], &f[1], &f[2], &f[3]), 1);
  multiplyTwo4x4FMatricesS(&cd, &f[2], &f[3]);
  multiplyTwo4x4FMatricesS(&bcd, &f[1], &cd);
  multiplyTwo4x4FMatricesS(&expected, &f[0], &bcd);
  expectBitEqual(abcd.m, expected.m, "A*(B*(C*D))");
  EXPECT_EQ(multiplyThree4x4FMatrices(&abc, &f[0], nullptr, &f[2]), 0);
  EXPECT_EQ(multiplyFour4x4FMatrices(&abc, &f[0], &f[1], &f[2], nullptr), 0);

  double da[16], db[16], dc[16], dr[16];
  // Widening float to double is exact, so the double product starts from the same numbers as the
  // long double reference and can be held to 1e-12.
  copy4x4FMatrixTo4x4D(da, f[0].m);
  copy4x4FMatrixTo4x4D(db, f[1].m);
  copy4x4FMatrixTo4x4D(dc, f[2].m);
  ASSERT_EQ(multiplyThree4x4DMatrices(dr, da, db, dc), 1);
  const LongMatrix lr = longProduct(l[0], longProduct(l[1], l[2]));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(dr[i], static_cast<double>(lr[i]), 1e-12) << i;
}

TEST(Products, IdentityHintsLeaveOutMarkedFactors) {
  const Matrix4x4OfFloats a = fromArray({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  const Matrix4x4OfFloats b = fromArray({1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  const Matrix4x4OfFloats c = fromArray({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
  const Matrix4x4OfFloats id = identity();
  struct Case {
    int aId, bId, cId;
    const Matrix4x4OfFloats *x, *y, *z;  // the product x*(y*z) it must equal
  };
  const Case cases[] = {
      {0, 0, 0, &a, &b, &c},   {1, 0, 0, &id, &b, &c}, {0, 1, 0, &a, &id, &c},
      {0, 0, 1, &a, &b, &id},  {1, 1, 0, &id, &id, &c}, {1, 0, 1, &id, &b, &id},
      {0, 1, 1, &a, &id, &id}, {1, 1, 1, &id, &id, &id},
  };
  for (const auto& k : cases) {
    Matrix4x4OfFloats expected, result;
    multiplyThree4x4FMatrices(&expected, k.x, k.y, k.z);
    // The call gets the real a, b and c in each case, none of which is an identity. A set hint is
    // thus taken at its word and the factor ignored; the eight rows cover each combination of the
    // three flags.
    ASSERT_EQ(multiplyThree4x4FMatricesWithIdentityHints(&result, &a, k.aId, &b, k.bId, &c, k.cId),
              1);
    expectBitEqual(result.m, expected.m,
                   "hints " + std::to_string(k.aId) + std::to_string(k.bId) + std::to_string(k.cId));
  }
  Matrix4x4OfFloats result;
  // A null factor is refused even when its hint says it would be left out.
  EXPECT_EQ(multiplyThree4x4FMatricesWithIdentityHints(&result, nullptr, 1, &b, 0, &c, 0), 0);
}

TEST(PointTransforms, VectorAndPlainOrdersAndTheWDivision) {
  const Matrix4x4OfFloats m =
      fromArray({1e8f, -1e8f, 1, 1, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1});
  const Vector4x1OfFloats p = {{1, 1, 1, 1}};
  Vector4x1OfFloats vectorResult;
  // The 0 returned here comes with a filled result, in contrast to the plain version below, which
  // returns 1 on success.
  EXPECT_EQ(transform3DPointFVectorUsing4x4FMatrix(&vectorResult, &m, &p), 0);
  EXPECT_EQ(vectorResult.m[0], 2.0f);  // (1e8 - 1e8) + (1 + 1)
  EXPECT_EQ(vectorResult.m[1], 2.0f);
  EXPECT_EQ(vectorResult.m[2], 3.0f);
  EXPECT_EQ(vectorResult.m[3], 1.0f);
  float plain[4];
  ASSERT_EQ(transform3DPointFVectorUsing4x4FMatrix_Naive(plain, m.m, p.m), 1);
  // The plain sum brings in a small term before the large ones cancel, and loses it. Adding in
  // column order would give ((1e8 - 1e8) + 1) + 1 = 2, so this value fixes the order of the
  // additions.
  EXPECT_EQ(plain[0], 1.0f);  // ((1 + 1e8) - 1e8) + 1

  const Matrix4x4OfFloats halve = fromArray({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
  const float q[4] = {2, 4, 6, 1};
  // The product is (2, 4, 6, 2); dividing by its W of 2 gives (1, 2, 3, 1).
  ASSERT_EQ(transform3DPointFVectorUsing4x4FMatrix_Naive(plain, halve.m, q), 1);
  EXPECT_EQ(plain[0], 1.0f);
  EXPECT_EQ(plain[1], 2.0f);
  EXPECT_EQ(plain[2], 3.0f);
  EXPECT_EQ(plain[3], 1.0f);

  const float direction[4] = {1, 2, 3, 0};
  testing::internal::CaptureStderr();
  // A direction keeps W = 0, so there is nothing to divide by and the call fails. The message
  // shows the undivided product: X is 1e8 - 2e8 + 3, where the 3 is lost to rounding, Y is 2 * 2
  // and Z is 3 * 3.
  EXPECT_EQ(transform3DPointFVectorUsing4x4FMatrix_Naive(plain, m.m, direction), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error with W coordinate after multiplication of 3D Point with 4x4 Matrix\n"
            "Input Point was 1.00 2.00 3.00 0.00 \n"
            "Output Point was -100000000.00 4.00 9.00 0.00 \n");
}

TEST(PointTransforms, NormalVectorUsesTheRotationBlockOnly) {
  Matrix4x4OfFloats m;
  create4x4FTranslationMatrix(&m, 10, 20, 30);
  m.m[10] = 2.0f;
  const float n[4] = {2, 4, 1, 0};
  float out[4];
  // The offsets 10, 20, 30 must not show in the result. The 3x3 block gives (2, 4, 2), which is
  // then divided by its Z, not by its length, so the output is (1, 2, 1) and need not be a unit
  // vector.
  ASSERT_EQ(transform3DNormalVectorUsing3x3FPartOf4x4FMatrix(out, m.m, n), 1);
  EXPECT_EQ(out[0], 1.0f);  // divided by Z = 2
  EXPECT_EQ(out[1], 2.0f);
  EXPECT_EQ(out[2], 1.0f);
  EXPECT_EQ(out[3], 0.0f);
  const float point[4] = {2, 4, 1, 1};
  testing::internal::CaptureStderr();
  EXPECT_EQ(transform3DNormalVectorUsing3x3FPartOf4x4FMatrix(out, m.m, point), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error with W coordinate transform3DNormalVectorUsing3x3FPartOf4x4FMatrix , should be "
            "zero  \n");
}

TEST(Normalisation, WOfOneIsUntouchedWOfZeroFails) {
  float unit[4] = {0.1f, -3.3f, 1e-30f, 1.0f};
  const float before[4] = {unit[0], unit[1], unit[2], unit[3]};
  EXPECT_EQ(normalize3DPointFVector(unit), 1);
  // Exact comparison, with values that are not round in binary and one very small: a W of 1 must
  // leave the bits of the other elements alone.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(unit[i], before[i]);

  float direction[4] = {1.0f, 2.0f, 3.0f, 0.0f};
  testing::internal::CaptureStderr();
  EXPECT_EQ(normalize3DPointFVector(direction), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "normalize3DPointFVector cannot be normalized since element 3 is zero\n");
  // On failure the vector keeps its contents, so a caller who ignores the return value still holds
  // the undivided direction.
  EXPECT_EQ(direction[0], 1.0f);
  EXPECT_EQ(direction[3], 0.0f);

  float scaled[4] = {2.0f, 4.0f, 6.0f, 2.0f};
  EXPECT_EQ(normalize3DPointFVector(scaled), 1);
  EXPECT_EQ(scaled[0], 1.0f);
  EXPECT_EQ(scaled[2], 3.0f);
  EXPECT_EQ(scaled[3], 1.0f);

  double d[4] = {2.0, 4.0, 6.0, 0.0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(normalize3DPointDVector(d), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "normalize3DPointDVector cannot be normalized since element 3 is zero\n");
  d[3] = 4.0;
  EXPECT_EQ(normalize3DPointDVector(d), 1);
  // 2 / 4 = 0.5 also shows that the failed call above left d[0] as it was.
  EXPECT_EQ(d[0], 0.5);
  EXPECT_EQ(d[3], 1.0);
}

TEST(Inverse, DeterminantAndInverseAgainstLongDouble) {
  const Matrix4x4OfFloats m =
      fromArray({2, -1, 0, 3, 1, 4, -2, 0, 0, 5, 1, -1, 3, 0, 2, 1});
  // Reference determinant by cofactor expansion in long double.
  LongMatrix l{};
  for (int i = 0; i < 16; ++i) l[i] = m.m[i];
  // The determinant of the 3x3 minor made of the given rows and columns, expanded along its first
  // row.
  auto det3 = [&](int r0, int r1, int r2, int c0, int c1, int c2) {
    return l[4 * r0 + c0] * (l[4 * r1 + c1] * l[4 * r2 + c2] - l[4 * r1 + c2] * l[4 * r2 + c1]) -
           l[4 * r0 + c1] * (l[4 * r1 + c0] * l[4 * r2 + c2] - l[4 * r1 + c2] * l[4 * r2 + c0]) +
           l[4 * r0 + c2] * (l[4 * r1 + c0] * l[4 * r2 + c1] - l[4 * r1 + c1] * l[4 * r2 + c0]);
  };
  // Expansion along row 0 with alternating signs: 2 * 22 - (-1) * 9 + 0 - 3 * 52 = -103.
  const long double det = l[0] * det3(1, 2, 3, 1, 2, 3) - l[1] * det3(1, 2, 3, 0, 2, 3) +
                          l[2] * det3(1, 2, 3, 0, 1, 3) - l[3] * det3(1, 2, 3, 0, 1, 2);
  EXPECT_EQ(det4x4FMatrix(m.m), static_cast<float>(det));  // small integers: exact

  Matrix4x4OfFloats inverse, product;
  ASSERT_EQ(invert4x4FMatrix(&inverse, &m), 1);
  multiplyTwo4x4FMatricesS(&product, &m, &inverse);
  expectNearLong(product.m, longIdentity(), 1e-6f, "M*inverse");
  EXPECT_EQ(is4x4FIdentityMatrixS(&product), 1);
}

TEST(Inverse, SingularMatrixIsCopiedAndReported) {
  const Matrix4x4OfFloats singular =
      fromArray({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3});
  // The output starts as the identity, so the check below proves that it is overwritten. The zero
  // row in the input makes the determinant exactly 0, and callers must go by the return value, as
  // the output then holds the input and not an inverse.
  Matrix4x4OfFloats result = identity();
  testing::internal::CaptureStderr();
  EXPECT_EQ(invert4x4FMatrix(&result, &singular), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Matrix 4x4 cannot be inverted (det = 0)\n");
  expectBitEqual(result.m, singular.m, "copy of the singular input");
  EXPECT_EQ(invert4x4FMatrix(nullptr, &singular), 0);
}

TEST(Comparisons, FloatPEqToleranceAndIdentityTests) {
  struct Case {
    float element, value;
    int expected;
  };
  // The cases place the absolute tolerance between 0.00009 and 0.0002. Infinity must equal itself,
  // although infinity minus infinity is NaN and a bare test of the difference against the
  // tolerance would fail.
  const Case cases[] = {{1.0f, 1.0f, 1},        {1.00009f, 1.0f, 1}, {0.99991f, 1.0f, 1},
                        {1.0002f, 1.0f, 0},     {-1e-5f, 0.0f, 1},   {0.0002f, 0.0f, 0},
                        {HUGE_VALF, HUGE_VALF, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(floatPEq(&c.element, c.value), c.expected) << c.element << " vs " << c.value;

  Matrix4x4OfFloats m = identity();
  EXPECT_EQ(is4x4FIdentityMatrix(m.m), 1);
  EXPECT_EQ(is4x4FIdentityMatrixPercisionCompensating(&m), 1);
  m.m[7] = 0.001f;
  EXPECT_EQ(is4x4FIdentityMatrixS(&m), 0);
  const Matrix4x4OfFloats zero = fromArray({});
  EXPECT_EQ(is4x4FZeroMatrix(zero.m), 1);
  EXPECT_EQ(is4x4FZeroMatrix(m.m), 0);
}

TEST(Copies, ConversionsTransposesAndThe3x3Block) {
  const float block[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  float m[16];
  // The nine values are spread over the rows of the 4x4 matrix, so block[3] = 4 goes to m[4] and
  // not m[3]. The fourth row and column are filled from the identity.
  copy3x3FMatrixTo4x4F(m, block);
  const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
  expectBitEqual(m, expected, "3x3 block");
  ASSERT_EQ(transpose4x4FMatrix(m), 1);
  EXPECT_EQ(m[1], 4.0f);
  EXPECT_EQ(m[4], 2.0f);
  EXPECT_EQ(transpose4x4FMatrix(nullptr), 0);
  double d[16], dt[16];
  copy4x4FMatrixTo4x4D(d, m);
  copy4x4DMatrix(dt, d);
  // A second transpose undoes the one made in float, so after the way through double and back the
  // matrix must equal the expected one again.
  ASSERT_EQ(transpose4x4DMatrix(dt), 1);
  float back[16];
  copy4x4DMatrixTo4x4F(back, dt);
  expectBitEqual(back, expected, "round trip");
  // 1e300 is beyond the largest float, about 3.4e38. The conversion is expected to give an
  // infinity with the sign kept, not a value clamped to the float range.
  d[0] = 1e300;
  d[1] = -1e300;
  copy4x4DMatrixTo4x4F(back, d);
  EXPECT_EQ(back[0], HUGE_VALF);
  EXPECT_EQ(back[1], -HUGE_VALF);
}

TEST(RollPitchYaw, DecomposesByTheStatedFormulas) {
  Matrix4x4OfFloats m = identity();
  // The starting 9s show that the three outputs are really written when the answer is 0.
  float roll = 9, pitch = 9, yaw = 9;
  convert4x4FMatrixToRPY(&m, &roll, &pitch, &yaw);
  EXPECT_EQ(roll, 0.0f);
  EXPECT_EQ(pitch, 0.0f);
  EXPECT_EQ(yaw, 0.0f);
  // Changing element 0 from 1 to -1 moves yaw from 0 to pi, which also shows that the angles come
  // back in radians.
  m.m[0] = -1.0f;
  convert4x4FMatrixToRPY(&m, &roll, &pitch, &yaw);
  EXPECT_FLOAT_EQ(yaw, std::numbers::pi_v<float>);
  create4x4FRotationZ(&m, 30.0f);  // rows (c, s), (-s, c)
  convert4x4FMatrixToRPY(&m, &roll, &pitch, &yaw);
  // By these formulas a turn about Z is reported as pitch, with the sign reversed: 30 degrees
  // gives about -0.5236, while yaw and roll stay 0.
  EXPECT_NEAR(pitch, -30.0 * std::numbers::pi / 180.0, 1e-6);
  EXPECT_NEAR(yaw, 0.0, 1e-7);
  EXPECT_NEAR(roll, 0.0, 1e-7);
}

TEST(Printing, FormatsAndForcePrint) {
  const Matrix4x4OfFloats m = identity();
  testing::internal::CaptureStderr();
  // The last argument forces the output. The expected text holds one copy of the matrix for two
  // calls, so the call with 0 must have printed nothing.
  print4x4FMatrix("I", m.m, 0);
  print4x4FMatrix("I", m.m, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " 4x4 float I \n--------------------------------------\n"
            "1.0000,0.0000,0.0000,0.0000,\n0.0000,1.0000,0.0000,0.0000,\n"
            "0.0000,0.0000,1.0000,0.0000,\n0.0000,0.0000,0.0000,1.0000\n"
            "--------------------------------------\n");
  double d[16];
  copy4x4FMatrixTo4x4D(d, m.m);
  testing::internal::CaptureStderr();
  print4x4DMatrix("D", d, 1);
  const std::string doubleOut = testing::internal::GetCapturedStderr();
  // rfind with position 0 tests whether the text starts with the heading; the numbers that follow
  // are left unchecked.
  EXPECT_EQ(doubleOut.rfind(" 4x4 double D \n", 0), 0u) << doubleOut;
  testing::internal::CaptureStderr();
  print4x4FMathematicaMatrix("M", m.m, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "M = { { 1.000000 , 0.000000 , 0.000000 ,0.000000 } , { 0.000000 , 1.000000 , "
            "0.000000 , 0.000000 } , { 0.000000 , 0.000000 , 1.000000 , 0.000000 } , { 0.000000 "
            ", 0.000000 , 0.000000 , 1.000000 } }\n");
  // The name table has one more entry after the valid names, so the count itself can be used as an
  // index and yields the name for an invalid order.
  EXPECT_STREQ(ROTATION_ORDER_NAMESA[ROTATION_ORDER_NUMBER_OF_NAMES], "INVALID_ROTATION_ORDER");
  EXPECT_STREQ(ROTATION_ORDER_NAMESA[ROTATION_ORDER_RODRIGUES], "ROTATION_ORDER_RODRIGUES");
}

}  // namespace
