/*
 * Converts rotations between quaternions, Euler angles, axis-angle pairs and matrices, and
 * multiplies, compares, interpolates and randomly draws quaternions. Functions with a layout
 * argument go through one pair of pack and unpack handlers, so their arithmetic sees named parts
 * whatever the storage order. quaternionSlerp works on array positions instead, while
 * quaternionFromTwoVectors and generateRandomQuaternion write W last. Apart from the sequence
 * behind std::rand, no state is carried from one call to the next.
 */
#include "matrix/quaternions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "matrix/matrix4x4Tools.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 6.283185307179586;
// Draws of the bounded search for a random quaternion near another; enough
// for distances down to a few degrees, after which the search gives up.
constexpr unsigned int kMaximumRandomQuaternionDraws = 1000000;

struct Parts {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// The parts start at 0, so an unknown layout, which the handler reports and skips, yields an
// all-zero quaternion instead of unset values.
Parts unpack(const float* packed, int quaternionConvention) {
  Parts q;
  handleQuaternionUnpackConvention(packed, &q.x, &q.y, &q.z, &q.w, quaternionConvention);
  return q;
}

float roundedCos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }
float roundedSin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }

// Radians (single precision) to degrees: (angle * 180) / pi.
float radiansToDegrees(float radians) {
  return static_cast<float>(static_cast<double>(radians * 180.0f) / kPi);
}

// Arc functions are only defined on [-1, 1]; rounding can push a cosine or
// sine computed from unit quaternions just outside it.
double clampToUnit(double v) { return v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v); }

}  // namespace

// The parts arrive by value, so the output may be the array they were unpacked from.
void handleQuaternionPackConvention(float qX, float qY, float qZ, float qW,
                                    float* packedQuaternionOutput, int quaternionConvention) {
  if (packedQuaternionOutput == nullptr) return;
  switch (quaternionConvention) {
    case qWqXqYqZ:
      packedQuaternionOutput[0] = qW;
      packedQuaternionOutput[1] = qX;
      packedQuaternionOutput[2] = qY;
      packedQuaternionOutput[3] = qZ;
      break;
    case qXqYqZqW:
      packedQuaternionOutput[0] = qX;
      packedQuaternionOutput[1] = qY;
      packedQuaternionOutput[2] = qZ;
      packedQuaternionOutput[3] = qW;
      break;
    default:
      std::fprintf(stderr, "Unhandled quaternion order given (%d) \n", quaternionConvention);
      break;
  }
}

void handleQuaternionUnpackConvention(const float* packedQuaternionInput, float* qXOut,
                                      float* qYOut, float* qZOut, float* qWOut,
                                      int quaternionConvention) {
  if (packedQuaternionInput == nullptr || qXOut == nullptr || qYOut == nullptr ||
      qZOut == nullptr || qWOut == nullptr)
    return;
  switch (quaternionConvention) {
    case qWqXqYqZ:
      *qWOut = packedQuaternionInput[0];
      *qXOut = packedQuaternionInput[1];
      *qYOut = packedQuaternionInput[2];
      *qZOut = packedQuaternionInput[3];
      break;
    case qXqYqZqW:
      *qXOut = packedQuaternionInput[0];
      *qYOut = packedQuaternionInput[1];
      *qZOut = packedQuaternionInput[2];
      *qWOut = packedQuaternionInput[3];
      break;
    default:
      std::fprintf(stderr, "Unhandled quaternion order given (%d) \n", quaternionConvention);
      break;
  }
}

int normalizeQuaternions(float* qX, float* qY, float* qZ, float* qW) {
  if (qX == nullptr || qY == nullptr || qZ == nullptr || qW == nullptr) return 0;
  // Parts (0, 0, 3, 4) give 25, length 5 and factor 0.2, hence (0, 0, 0.6, 0.8). Parts so small
  // that their squares underflow to 0, such as 1e-30, count as zero length too.
  const float squaredLength = ((*qX * *qX + *qY * *qY) + *qZ * *qZ) + *qW * *qW;
  const float length = static_cast<float>(std::sqrt(static_cast<double>(squaredLength)));
  if (length == 0.0f) return 0;  // no direction to keep; dividing would give NaNs
  const float factor = 1.0f / length;
  *qX = *qX * factor;
  *qY = *qY * factor;
  *qZ = *qZ * factor;
  *qW = *qW * factor;
  return 1;
}

float innerProductQuaternions(float qAX, float qAY, float qAZ, float qAW, float qBX, float qBY,
                              float qBZ, float qBW) {
  float sum = qAX * qBX + qAY * qBY;
  sum = sum + qAZ * qBZ;
  return sum + qAW * qBW;
}

// Both inputs must have unit length for the inner product to be the cosine of half the angle.
// Identity against a 90 degree turn gives 0.7071, whose arc cosine is 45 degrees, doubled to 90.
float anglesBetweenQuaternions(float qAX, float qAY, float qAZ, float qAW, float qBX, float qBY,
                               float qBZ, float qBW) {
  const float d = innerProductQuaternions(qAX, qAY, qAZ, qAW, qBX, qBY, qBZ, qBW);
  const float r = static_cast<float>(std::acos(clampToUnit(static_cast<double>(d))));
  const float twiceDegreesTimesPi = (r * 180.0f) * 2.0f;
  return static_cast<float>(static_cast<double>(twiceDegreesTimesPi) / kPi);
}

// The factors are copies, so the outputs may be the variables they were read from. The order
// matters: A = X and B = Y give Z = 1, while swapping them gives Z = -1.
void multiplyQuaternions(float* qXOut, float* qYOut, float* qZOut, float* qWOut, float qAX,
                         float qAY, float qAZ, float qAW, float qBX, float qBY, float qBZ,
                         float qBW) {
  if (qXOut == nullptr || qYOut == nullptr || qZOut == nullptr || qWOut == nullptr) return;
  const float x = ((qBX * qAW + qBW * qAX) + qBZ * qAY) - qBY * qAZ;
  const float y = ((qBY * qAW - qBZ * qAX) + qBW * qAY) + qBX * qAZ;
  const float z = ((qBZ * qAW + qBY * qAX) - qBX * qAY) + qBW * qAZ;
  const float w = ((qBW * qAW - qBX * qAX) - qBY * qAY) - qBZ * qAZ;
  *qXOut = x;
  *qYOut = y;
  *qZOut = z;
  *qWOut = w;
}

void euler2Quaternions(float* quaternions, const float* euler, int quaternionConvention) {
  if (quaternions == nullptr || euler == nullptr) return;
  float c[3];
  float s[3];
  // Each angle is converted to radians and halved, because a quaternion carries the cosine and
  // sine of half the turn. For 90 degrees both are 0.7071, so euler (90, 0, 0) ends as X = W =
  // 0.7071 and Y = Z = 0.
  for (int i = 0; i < 3; ++i) {
    const float timesPi = static_cast<float>(static_cast<double>(euler[i]) * kPi);
    const float r = timesPi / 180.0f;
    const float h = r / 2.0f;
    c[i] = roundedCos(h);
    s[i] = roundedSin(h);
  }
  const float cX = c[0], sX = s[0], cY = c[1], sY = s[1], cZ = c[2], sZ = s[2];
  // The expanded product of the three single-axis quaternions, Z * Y * X. Each has unit length, so
  // no normalising follows.
  const float qX = (sX * cY) * cZ - (cX * sY) * sZ;
  const float qY = (cX * sY) * cZ + (sX * cY) * sZ;
  const float qZ = (cX * cY) * sZ - (sX * sY) * cZ;
  const float qW = (cX * cY) * cZ + (sX * sY) * sZ;
  handleQuaternionPackConvention(qX, qY, qZ, qW, quaternions, quaternionConvention);
}

// Reads the angles off the rotation matrix that the quaternion implies: for unit input dX is
// cos(x) * cos(y) and dY is cos(y) * cos(z). Both are tested before anything is written, which is
// why a refusal leaves euler whole. Values close to 0 still convert.
void quaternions2Euler(float* euler, const float* quaternions, int quaternionConvention) {
  if (euler == nullptr || quaternions == nullptr) return;
  const Parts q = unpack(quaternions, quaternionConvention);
  const float sumXY = q.x * q.x + q.y * q.y;
  const float dX = static_cast<float>(1.0 - 2.0 * static_cast<double>(sumXY));
  if (dX == 0.0f) {
    std::fprintf(stderr, "Gimbal lock detected , cannot convert to euler coordinates\n");
    return;
  }
  const float sumYZ = q.y * q.y + q.z * q.z;
  const float dY = static_cast<float>(1.0 - 2.0 * static_cast<double>(sumYZ));
  if (dY == 0.0f) {
    std::fprintf(stderr, "Gimbal lock detected , cannot convert to euler coordinates\n");
    return;
  }
  const float aroundX = q.w * q.x + q.y * q.z;
  const float aroundY = q.w * q.y - q.z * q.x;
  const float aroundZ = q.w * q.z + q.x * q.y;
  const float rX = static_cast<float>(
      std::atan2(2.0 * static_cast<double>(aroundX), static_cast<double>(dX)));
  // The arc sine limits y to -90..90 degrees, so a triple with y outside that range comes back as
  // a different triple for the same rotation.
  const float rY =
      static_cast<float>(std::asin(clampToUnit(2.0 * static_cast<double>(aroundY))));
  const float rZ = static_cast<float>(
      std::atan2(2.0 * static_cast<double>(aroundZ), static_cast<double>(dY)));
  euler[0] = radiansToDegrees(rX);
  euler[1] = radiansToDegrees(rY);
  euler[2] = radiansToDegrees(rZ);
}

// Both arrays must use the same layout, since only positions are matched. Perpendicular inputs
// with t = 0.5 give p = 0, an omega of 90 degrees and two weights of sin(45) / sin(90) = 0.7071.
void quaternionSlerp(float* qOut, const float* q0, const float* q1, float t) {
  if (qOut == nullptr || q0 == nullptr || q1 == nullptr) return;
  float p = q0[0] * q1[0] + q0[1] * q1[1];
  p = p + q0[2] * q1[2];
  p = p + q0[3] * q1[3];
  // Rounding can carry p just past 1, where acos gives NaN.
  if (p > 1.0f) p = 1.0f;
  if (p < -1.0f) p = -1.0f;
  float omega = static_cast<float>(std::acos(static_cast<double>(p)));
  // Equal inputs give omega 0, which would make both weights 0 / 0. At this tiny angle a sine is
  // proportional to its argument, so the weights become 1 - t and t.
  if (std::fabs(static_cast<double>(omega)) < 1e-10) omega = omega < 0.0f ? -1e-10f : 1e-10f;
  const double s = static_cast<double>(roundedSin(omega));
  const float a = static_cast<float>(std::sin(static_cast<double>((1.0f - t) * omega)) / s);
  const float b = static_cast<float>(std::sin(static_cast<double>(t * omega)) / s);
  float out[4];
  for (int i = 0; i < 4; ++i) out[i] = q0[i] * a + q1[i] * b;
  for (int i = 0; i < 4; ++i) qOut[i] = out[i];
}

// The input needs unit length for the result to be a pure rotation. For 90 degrees about Z, Z = W
// = 0.7071 gives m0 = 0, m1 = -1 and m3 = 1, so the X axis turns onto Y.
void quaternion2Matrix3x3(float* matrix3x3, const float* quaternions, int quaternionConvention) {
  if (matrix3x3 == nullptr || quaternions == nullptr) return;
  const Parts q = unpack(quaternions, quaternionConvention);
  const float X = q.x, Y = q.y, Z = q.z, W = q.w;
  float* m = matrix3x3;
  m[m0] = (1.0f - (Y * 2.0f) * Y) - (Z * 2.0f) * Z;
  m[m1] = (X * 2.0f) * Y - (Z * 2.0f) * W;
  m[m2] = (X * 2.0f) * Z + (Y * 2.0f) * W;
  m[m3] = (X * 2.0f) * Y + (Z * 2.0f) * W;
  m[m4] = (1.0f - (X * 2.0f) * X) - (Z * 2.0f) * Z;
  m[m5] = (Y * 2.0f) * Z - (X * 2.0f) * W;
  m[m6] = (X * 2.0f) * Z - (Y * 2.0f) * W;
  m[m7] = (Y * 2.0f) * Z + (X * 2.0f) * W;
  m[m8] = (1.0f - (X * 2.0f) * X) - (Y * 2.0f) * Y;
}

void quaternion2Matrix4x4(float* matrix4x4, const float* quaternions, int quaternionConvention) {
  if (matrix4x4 == nullptr || quaternions == nullptr) return;
  const Parts q = unpack(quaternions, quaternionConvention);
  const double X = q.x, Y = q.y, Z = q.z, W = q.w;
  // The squares are rounded to float before they enter the double arithmetic, unlike the cross
  // terms, so the last digits can differ from those of quaternion2Matrix3x3.
  const double xx = static_cast<double>(q.x * q.x);
  const double yy = static_cast<double>(q.y * q.y);
  const double zz = static_cast<double>(q.z * q.z);
  const double oneMinusTwoXX = 1.0 - 2.0 * xx;
  float* m = matrix4x4;
  m[m0_0] = static_cast<float>((1.0 - 2.0 * yy) - 2.0 * zz);
  m[m0_1] = static_cast<float>((X * 2.0) * Y - (W * 2.0) * Z);
  m[m0_2] = static_cast<float>((X * 2.0) * Z + (W * 2.0) * Y);
  m[m0_3] = 0.0f;
  m[m1_0] = static_cast<float>((X * 2.0) * Y + (W * 2.0) * Z);
  m[m1_1] = static_cast<float>(oneMinusTwoXX - 2.0 * zz);
  m[m1_2] = static_cast<float>((Y * 2.0) * Z - (X * 2.0) * W);
  m[m1_3] = 0.0f;
  m[m2_0] = static_cast<float>((X * 2.0) * Z - (W * 2.0) * Y);
  m[m2_1] = static_cast<float>((Y * 2.0) * Z + (W * 2.0) * X);
  m[m2_2] = static_cast<float>(oneMinusTwoXX - 2.0 * yy);
  m[m2_3] = 0.0f;
  m[m3_0] = 0.0f;
  m[m3_1] = 0.0f;
  m[m3_2] = 0.0f;
  m[m3_3] = 1.0f;
}

// For a rotation the trace is 4 * W * W - 1, so W follows from the diagonal and the other parts
// from differences of mirrored entries. The order of those differences, m(1, 2) - m(2, 1) and so
// on, produces the transposed reading, and both branches must keep it.
void matrix4x42Quaternion(float* quaternions, int quaternionConvention, const float* matrix4x4) {
  if (quaternions == nullptr || matrix4x4 == nullptr) return;
  auto m = [matrix4x4](int r, int c) { return matrix4x4[4 * r + c]; };
  float q[3];
  float w;
  const float tr = (m(0, 0) + m(1, 1)) + m(2, 2);
  if (tr > 0.0f) {
    // s is first 2W, then becomes 1 / (4W) to scale the differences. Identity has trace 3, so s =
    // 2 and W = 1, then s = 0.25 and X = Y = Z = 0.
    float s = static_cast<float>(std::sqrt(static_cast<double>(tr + 1.0f)));
    w = s / 2.0f;
    s = 0.5f / s;
    q[0] = s * (m(1, 2) - m(2, 1));
    q[1] = s * (m(2, 0) - m(0, 2));
    q[2] = s * (m(0, 1) - m(1, 0));
  } else {
    // W can be 0 here, so the largest of X, Y and Z, found from the diagonal, supplies the divisor
    // instead. A half turn about Z has diagonal (-1, -1, 1): i = 2, s = sqrt(1 + 2 + 1) = 2, Z = 1
    // and the other parts are 0.
    static constexpr int kNext[3] = {1, 2, 0};
    int i = 0;
    if (m(1, 1) > m(0, 0)) i = 1;
    if (m(2, 2) > m(i, i)) i = 2;
    const int j = kNext[i];
    const int k = kNext[j];
    float s = static_cast<float>(
        std::sqrt(static_cast<double>((m(i, i) - (m(j, j) + m(k, k))) + 1.0f)));
    // Read while s is still twice this part; the next line turns s into the factor for the others,
    // unless it is 0 and cannot be inverted.
    q[i] = s * 0.5f;
    if (s != 0.0f) s = 0.5f / s;
    w = (m(j, k) - m(k, j)) * s;
    q[j] = (m(i, j) + m(j, i)) * s;
    q[k] = (m(i, k) + m(k, i)) * s;
  }
  handleQuaternionPackConvention(q[0], q[1], q[2], w, quaternions, quaternionConvention);
}

void matrix3x32Quaternion(float* quaternions, int quaternionConvention, const float* m3) {
  if (quaternions == nullptr || m3 == nullptr) return;
  float m4[16];
  // matrix4x42Quaternion reads only the upper left 3x3 entries, so the rest of m4 has no effect on
  // the result.
  copy3x3FMatrixTo4x4F(m4, m3);
  matrix4x42Quaternion(quaternions, quaternionConvention, m4);
}

// Normalising the four parts gives unit length, but not the requested angle unless the axis is a
// unit vector: (0, 0, 2) with 90 degrees gives Z 0.894 and W 0.447, a turn of about 127 degrees. A
// zero axis leaves only W, which means no turn.
void axisAngle2Quaternion(float* quaternionOutput, float xx, float yy, float zz, float a,
                          int quaternionConvention) {
  if (quaternionOutput == nullptr) return;
  const float r = static_cast<float>(static_cast<double>(a) * 0.01745329251);
  const float halfAngle = r / 2.0f;
  const float s = roundedSin(halfAngle);
  float qW = roundedCos(halfAngle);
  float qX = xx * s;
  float qY = yy * s;
  float qZ = zz * s;
  normalizeQuaternions(&qX, &qY, &qZ, &qW);
  handleQuaternionPackConvention(qX, qY, qZ, qW, quaternionOutput, quaternionConvention);
}

void quaternionRotate(float* quaternion, float rotX, float rotY, float rotZ, float angleDegrees,
                      int quaternionConvention) {
  if (quaternion == nullptr) return;
  // Checked up front so that one message is printed instead of one from each pack and unpack
  // below.
  if (quaternionConvention != qWqXqYqZ && quaternionConvention != qXqYqZqW) {
    std::fprintf(stderr, "Unhandled quaternion order given (%d) \n", quaternionConvention);
    return;
  }
  float rotation[4];
  axisAngle2Quaternion(rotation, rotX, rotY, rotZ, angleDegrees, quaternionConvention);
  const Parts r = unpack(rotation, quaternionConvention);
  Parts q = unpack(quaternion, quaternionConvention);
  // Normalising on each call keeps rounding errors from building up over repeated rotations. A
  // zero quaternion cannot be normalised and stays zero through the product.
  normalizeQuaternions(&q.x, &q.y, &q.z, &q.w);
  Parts out;
  // r stands on the left, so the new turn is applied after the stored one.
  multiplyQuaternions(&out.x, &out.y, &out.z, &out.w, r.x, r.y, r.z, r.w, q.x, q.y, q.z, q.w);
  handleQuaternionPackConvention(out.x, out.y, out.z, out.w, quaternion, quaternionConvention);
}

// For unit vectors at angle a, d is cos(a) and m is 2 cos(a / 2). The cross product has length
// sin(a), so dividing by m leaves sin(a / 2) along the axis, and half of m is W. X onto Y gives d
// = 0, m = 1.4142 and Z = W = 0.7071.
void quaternionFromTwoVectors(float* quaternionOutput, const float* vA, const float* vB) {
  if (quaternionOutput == nullptr || vA == nullptr || vB == nullptr) return;
  const float d = (vA[0] * vB[0] + vA[1] * vB[1]) + vA[2] * vB[2];
  const float squared = (d + d) + 2.0f;
  const float m = squared > 0.0f ? static_cast<float>(std::sqrt(static_cast<double>(squared)))
                                 : 0.0f;
  if (m == 0.0f) {
    // Opposite vectors: any axis perpendicular to vA gives the half turn. Take
    // vA x (1, 0, 0), or vA x (0, 1, 0) when vA lies along X.
    float axis[3] = {0.0f, vA[2], -vA[1]};
    // With vA = (1, 0, 0) the first axis is zero, so the second is taken and gives (0, 0, 1), a
    // half turn about Z.
    if ((axis[1] * axis[1] + axis[2] * axis[2]) < 1e-12f) {
      axis[0] = -vA[2];
      axis[1] = 0.0f;
      axis[2] = vA[0];
    }
    // A zero fourth part lets normalizeQuaternions scale a plain 3D vector.
    float w = 0.0f;
    if (normalizeQuaternions(&axis[0], &axis[1], &axis[2], &w) == 0) {
      axis[0] = 1.0f;  // a zero vA leaves no direction; fall back to X
    }
    quaternionOutput[0] = axis[0];
    quaternionOutput[1] = axis[1];
    quaternionOutput[2] = axis[2];
    quaternionOutput[3] = 0.0f;
    return;
  }
  const float f = 1.0f / m;
  quaternionOutput[0] = (vA[1] * vB[2] - vA[2] * vB[1]) * f;
  quaternionOutput[1] = (vA[2] * vB[0] - vA[0] * vB[2]) * f;
  quaternionOutput[2] = (vA[0] * vB[1] - vA[1] * vB[0]) * f;
  quaternionOutput[3] = m * 0.5f;
}

// u shares the squared length between two pairs: X and Y get 1 - u, Z and W get u, so the sum is
// 1, and v and w set the angle within each pair. With u = 0.25 the pair lengths are 0.866 and 0.5.
// Each call takes three values from std::rand, so the seed decides the result.
void generateRandomQuaternion(float* quaternionOutput) {
  if (quaternionOutput == nullptr) return;
  const float u = static_cast<float>(std::rand()) / 2147483648.0f;
  const float v = static_cast<float>(std::rand()) / 2147483648.0f;
  const float w = static_cast<float>(std::rand()) / 2147483648.0f;
  const double rootOneMinusU = std::sqrt(static_cast<double>(1.0f - u));
  const double rootU = std::sqrt(static_cast<double>(u));
  float qX = static_cast<float>(rootOneMinusU * std::sin(kTwoPi * static_cast<double>(v)));
  float qY = static_cast<float>(rootOneMinusU * std::cos(kTwoPi * static_cast<double>(v)));
  float qZ = static_cast<float>(rootU * std::sin(kTwoPi * static_cast<double>(w)));
  float qW = static_cast<float>(rootU * std::cos(kTwoPi * static_cast<double>(w)));
  normalizeQuaternions(&qX, &qY, &qZ, &qW);
  quaternionOutput[pQX] = qX;
  quaternionOutput[pQY] = qY;
  quaternionOutput[pQZ] = qZ;
  quaternionOutput[pQW] = qW;
}

// Draws fresh quaternions into the output until one is close enough, so smaller distances take
// more draws. Input and output should be separate arrays, because the copy made on giving up reads
// the input after the draws have overwritten the output.
int stochasticRandomQuaternionWithLessThanAngleDistance(float* quaternionOutput,
                                                        const float* quaternionInput,
                                                        int quaternionConvention,
                                                        float angleDistance) {
  if (quaternionOutput == nullptr || quaternionInput == nullptr) return 0;
  // Written as a negation so that a NaN distance is refused as well.
  if (!(angleDistance > 0.0f)) {
    std::fprintf(stderr,
                 "stochasticRandomQuaternionWithLessThanAngleDistance is not possible with angle "
                 "%0.2f\n",
                 static_cast<double>(angleDistance));
    for (int i = 0; i < 4; ++i) quaternionOutput[i] = quaternionInput[i];
    return 0;
  }
  const Parts input = unpack(quaternionInput, quaternionConvention);
  for (unsigned int draw = 0; draw < kMaximumRandomQuaternionDraws; ++draw) {
    generateRandomQuaternion(quaternionOutput);
    // The draw is read back in the caller's layout, so the distance is measured on the quaternion
    // the caller will see.
    const Parts candidate = unpack(quaternionOutput, quaternionConvention);
    const float angle = anglesBetweenQuaternions(input.x, input.y, input.z, input.w, candidate.x,
                                                 candidate.y, candidate.z, candidate.w);
    if (angle <= angleDistance) return 1;
  }
  for (int i = 0; i < 4; ++i) quaternionOutput[i] = quaternionInput[i];
  return 0;
}
