#include "matrix/matrix4x4Tools.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "matrix/matrixMultiplicationOptimization.h"

const char* const ROTATION_ORDER_NAMESA[ROTATION_ORDER_NUMBER_OF_NAMES + 1] = {
    "ROTATION_ORDER_NONE", "ROTATION_ORDER_XYZ", "ROTATION_ORDER_XZY",
    "ROTATION_ORDER_YXZ",  "ROTATION_ORDER_YZX", "ROTATION_ORDER_ZXY",
    "ROTATION_ORDER_ZYX",  "ROTATION_ORDER_RPY", "ROTATION_ORDER_RODRIGUES",
    "INVALID_ROTATION_ORDER"};

namespace {

// Single-precision pi divided by 180 in double precision.
constexpr double kDegreesToRadiansOfFloatPi = 0.017453293005625408;
// The single-precision factor of the axis-angle builder (0.01745329238474369).
constexpr float kDegreesToRadiansFloat = 0.017453292f;

float roundedCos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }
float roundedSin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }

void setIdentity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = 1.0f;
  m[5] = 1.0f;
  m[10] = 1.0f;
  m[15] = 1.0f;
}

// The usual rotation by theta about the unit axis (x, y, z), c = cos theta and
// s = sin theta already rounded: diagonal terms in single precision, the
// off-diagonal axis * s terms in double precision.
void writeRodriguesBlock(float* out, int stride, float x, float y, float z, float c, float s) {
  const float t = 1.0f - c;
  const double ds = static_cast<double>(s);
  auto mixed = [](float pairTerm, double axisTerm, bool add) {
    const double p = static_cast<double>(pairTerm);
    return static_cast<float>(add ? p + axisTerm : p - axisTerm);
  };
  const double xs = ds * static_cast<double>(x);
  const double ys = ds * static_cast<double>(y);
  const double zs = ds * static_cast<double>(z);
  out[0 * stride + 0] = (x * x) * t + c;
  out[0 * stride + 1] = mixed((x * y) * t, zs, false);
  out[0 * stride + 2] = mixed((x * z) * t, ys, true);
  out[1 * stride + 0] = mixed((x * y) * t, zs, true);
  out[1 * stride + 1] = (y * y) * t + c;
  out[1 * stride + 2] = mixed((y * z) * t, xs, false);
  out[2 * stride + 0] = mixed((x * z) * t, ys, false);
  out[2 * stride + 1] = mixed((y * z) * t, xs, true);
  out[2 * stride + 2] = (z * z) * t + c;
}

}  // namespace

float degrees_to_radF(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * kDegreesToRadiansOfFloatPi);
}

// ------------------------------------------------ construction, copying ---


void create4x4FIdentityMatrixDirect(float* m) {
  if (m == nullptr) return;
  setIdentity(m);
}


void create4x4FScalingMatrix(Matrix4x4OfFloats* m, float scaleX, float scaleY, float scaleZ) {
  if (m == nullptr) return;
  setIdentity(m->m);
  m->m[0] = scaleX;
  m->m[5] = scaleY;
  m->m[10] = scaleZ;
}

namespace {

// The cosine and sine of an elementary rotation by `degrees`, as every
// builder of one computes them.
void elementaryCosineAndSine(float degrees, float* c, float* s) {
  const float r = degrees_to_radF(degrees);
  *c = std::cos(r);
  *s = std::sin(r);
}

#if defined(__SSE2__)
// Rows 0-2 of a rotation matrix (row 3 and column 3 are the identity's).
struct rotationRows {
  __m128 row[3];
};

// The elementary rotation about `axis` (0 X, 1 Y, 2 Z) as
// create4x4FRotationX, Y and Z lay it out.
rotationRows elementaryRows(int axis, float c, float s) {
  rotationRows e;
  if (axis == 0) {
    e.row[0] = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f);
    e.row[1] = _mm_setr_ps(0.0f, c, s, 0.0f);
    e.row[2] = _mm_setr_ps(0.0f, -s, c, 0.0f);
  } else if (axis == 1) {
    e.row[0] = _mm_setr_ps(c, 0.0f, -s, 0.0f);
    e.row[1] = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
    e.row[2] = _mm_setr_ps(s, 0.0f, c, 0.0f);
  } else {
    e.row[0] = _mm_setr_ps(c, s, 0.0f, 0.0f);
    e.row[1] = _mm_setr_ps(-s, c, 0.0f, 0.0f);
    e.row[2] = _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f);
  }
  return e;
}

// E*M for E the elementary rotation about `axis` and M a rotation matrix,
// both finite, with the products of E's zeros left out: each row of E has one
// element 1 (its row of M is taken as it is) or two others, c and +-s (their
// two rows of M scaled and added). multiply4x4FPairwise sums
// (e_i0*m_0j + e_i1*m_1j) + (e_i2*m_2j + e_i3*m_3j); the products left out
// are zeros (a zero of E times a finite number), and leaving a zero out of a
// sum changes at most the sign of a result that is zero, so every element
// equals the full product's up to the sign of zero.
rotationRows elementaryTimes(int axis, float c, float s, const rotationRows& m) {
  const __m128 vc = _mm_set1_ps(c);
  const __m128 vs = _mm_set1_ps(s);
  const __m128 vns = _mm_set1_ps(-s);
  rotationRows r = m;
  const auto mix = [](__m128 a, __m128 x, __m128 b, __m128 y) {
    return _mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y));
  };
  if (axis == 0) {  // rows (0, c, s, 0) and (0, -s, c, 0)
    r.row[1] = mix(vc, m.row[1], vs, m.row[2]);
    r.row[2] = mix(vns, m.row[1], vc, m.row[2]);
  } else if (axis == 1) {  // rows (c, 0, -s, 0) and (s, 0, c, 0)
    r.row[0] = mix(vc, m.row[0], vns, m.row[2]);
    r.row[2] = mix(vs, m.row[0], vc, m.row[2]);
  } else {  // rows (c, s, 0, 0) and (-s, c, 0, 0)
    r.row[0] = mix(vc, m.row[0], vs, m.row[1]);
    r.row[1] = mix(vns, m.row[0], vc, m.row[1]);
  }
  return r;
}

// The Euler rotation of the factors about axes[0..2] whose angles are not 0,
// multiplied as multiplyThree4x4FMatricesWithIdentityHints multiplies the
// elementary matrices (A*(B*C), or the two or the one there are), bit for
// bit: its elements equal those of the full products up to the sign of zero
// (elementaryTimes), and in every product of two rotation matrices an
// element of rows and columns 0-2 that is zero is +0: its second pair ends
// with e_i3*m_3j = +0*+0, so it is +0 unless it is not zero, and the sum of a
// zero and +0, like that of x and -x, is +0. Adding +0 to every element of a
// product turns -0 into +0 and leaves every other value alone. False, with m
// unchanged, when an angle is not finite.
bool eulerRotationOfRows(Matrix4x4OfFloats* m, const int axes[3], const float degrees[3]) {
  int factors[3];
  float c[3];
  float s[3];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    const int axis = axes[k];
    if (degrees[axis] == 0.0f) continue;  // an identity factor, left out
    elementaryCosineAndSine(degrees[axis], &c[count], &s[count]);
    if (!std::isfinite(c[count]) || !std::isfinite(s[count])) return false;
    factors[count++] = axis;
  }
  if (count == 0) return false;
  rotationRows r = elementaryRows(factors[count - 1], c[count - 1], s[count - 1]);
  for (int k = count - 2; k >= 0; --k) r = elementaryTimes(factors[k], c[k], s[k], r);
  // One factor is the elementary matrix itself, whose sine may be -0.
  const __m128 zero = _mm_setzero_ps();
  for (int i = 0; i < 3; ++i)
    _mm_storeu_ps(m->m + 4 * i, count > 1 ? _mm_add_ps(r.row[i], zero) : r.row[i]);
  _mm_storeu_ps(m->m + 12, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
  return true;
}
#endif

}  // namespace

void create4x4FRotationX(Matrix4x4OfFloats* m, float degrees) {
  setIdentity(m->m);
  if (degrees == 0.0f) return;
  float c = 1.0f;
  float s = 0.0f;
  elementaryCosineAndSine(degrees, &c, &s);
  m->m[5] = c;
  m->m[6] = s;
  m->m[9] = -s;
  m->m[10] = c;
}

void create4x4FRotationY(Matrix4x4OfFloats* m, float degrees) {
  setIdentity(m->m);
  if (degrees == 0.0f) return;
  float c = 1.0f;
  float s = 0.0f;
  elementaryCosineAndSine(degrees, &c, &s);
  m->m[0] = c;
  m->m[2] = -s;
  m->m[8] = s;
  m->m[10] = c;
}

void create4x4FRotationZ(Matrix4x4OfFloats* m, float degrees) {
  setIdentity(m->m);
  if (degrees == 0.0f) return;
  float c = 1.0f;
  float s = 0.0f;
  elementaryCosineAndSine(degrees, &c, &s);
  m->m[0] = c;
  m->m[1] = s;
  m->m[4] = -s;
  m->m[5] = c;
}

void create4x4FMatrixFromEulerAnglesWithRotationOrder(Matrix4x4OfFloats* m, float degreesEulerX,
                                                      float degreesEulerY, float degreesEulerZ,
                                                      unsigned int rotationOrder) {
  if (rotationOrder == ROTATION_ORDER_NONE ||
      (degreesEulerX == 0.0f && degreesEulerY == 0.0f && degreesEulerZ == 0.0f)) {
    create4x4FIdentityMatrix(m);
    return;
  }
#if defined(__SSE2__)
  // The six Euler orders on the rows of their rotation blocks.
  static constexpr int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                      {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  if (rotationOrder >= ROTATION_ORDER_XYZ && rotationOrder <= ROTATION_ORDER_ZYX) {
    const float degrees[3] = {degreesEulerX, degreesEulerY, degreesEulerZ};
    if (eulerRotationOfRows(m, kAxes[rotationOrder - ROTATION_ORDER_XYZ], degrees)) return;
  }
#endif
  Matrix4x4OfFloats rX;
  Matrix4x4OfFloats rY;
  Matrix4x4OfFloats rZ;
  const int xIsIdentity = degreesEulerX == 0.0f;
  const int yIsIdentity = degreesEulerY == 0.0f;
  const int zIsIdentity = degreesEulerZ == 0.0f;
  switch (rotationOrder) {
    case ROTATION_ORDER_XYZ:
    case ROTATION_ORDER_XZY:
    case ROTATION_ORDER_YXZ:
    case ROTATION_ORDER_YZX:
    case ROTATION_ORDER_ZXY:
    case ROTATION_ORDER_ZYX:
      create4x4FRotationX(&rX, degreesEulerX);
      create4x4FRotationY(&rY, degreesEulerY);
      create4x4FRotationZ(&rZ, degreesEulerZ);
      break;
    case ROTATION_ORDER_RPY:
      doRPYTransformationF(m, degreesEulerZ, degreesEulerY, degreesEulerX);
      return;
    case ROTATION_ORDER_RODRIGUES:
      create4x4FMatrixFromRodriguez(m, degreesEulerX, degreesEulerY, degreesEulerZ);
      return;
    default:
      std::fprintf(stderr,
                   "create4x4MatrixFromEulerAnglesWithRotationOrderF: Error, Incorrect rotation "
                   "type %u, returning Identity\n",
                   rotationOrder);
      create4x4FIdentityMatrix(m);
      return;
  }
  switch (rotationOrder) {
    case ROTATION_ORDER_XYZ:
      multiplyThree4x4FMatricesWithIdentityHints(m, &rX, xIsIdentity, &rY, yIsIdentity, &rZ,
                                                 zIsIdentity);
      break;
    case ROTATION_ORDER_XZY:
      multiplyThree4x4FMatricesWithIdentityHints(m, &rX, xIsIdentity, &rZ, zIsIdentity, &rY,
                                                 yIsIdentity);
      break;
    case ROTATION_ORDER_YXZ:
      multiplyThree4x4FMatricesWithIdentityHints(m, &rY, yIsIdentity, &rX, xIsIdentity, &rZ,
                                                 zIsIdentity);
      break;
    case ROTATION_ORDER_YZX:
      multiplyThree4x4FMatricesWithIdentityHints(m, &rY, yIsIdentity, &rZ, zIsIdentity, &rX,
                                                 xIsIdentity);
      break;
    case ROTATION_ORDER_ZXY:
      multiplyThree4x4FMatricesWithIdentityHints(m, &rZ, zIsIdentity, &rX, xIsIdentity, &rY,
                                                 yIsIdentity);
      break;
    default:  // ROTATION_ORDER_ZYX
      multiplyThree4x4FMatricesWithIdentityHints(m, &rZ, zIsIdentity, &rY, yIsIdentity, &rX,
                                                 xIsIdentity);
      break;
  }
}

void create4x4FRotationMatrix(Matrix4x4OfFloats* m, float angle, float x, float y, float z) {
  const float r = angle * kDegreesToRadiansFloat;
  const float c = std::cos(r);
  const float s = std::sin(r);
  const float t = 1.0f - c;
  const float xx = x * x;
  const float xy = x * y;
  const float xz = x * z;
  const float yy = y * y;
  const float yz = y * z;
  const float zz = z * z;
  const float xs = x * s;
  const float ys = y * s;
  const float zs = z * s;
  float* o = m->m;
  o[0] = xx * t + c;
  o[1] = xy * t - zs;
  o[2] = xz * t + ys;
  o[3] = 0.0f;
  o[4] = xy * t + zs;
  o[5] = yy * t + c;
  o[6] = yz * t - xs;
  o[7] = 0.0f;
  o[8] = xz * t - ys;
  o[9] = yz * t + xs;
  o[10] = zz * t + c;
  o[11] = 0.0f;
  o[12] = 0.0f;
  o[13] = 0.0f;
  o[14] = 0.0f;
  o[15] = 1.0f;
}

void doRPYTransformationF(Matrix4x4OfFloats* m, float rollInDegrees, float pitchInDegrees,
                          float yawInDegrees) {
  Matrix4x4OfFloats roll;
  Matrix4x4OfFloats yaw;
  Matrix4x4OfFloats pitch;
  create4x4FRotationMatrix(&roll, rollInDegrees, 0.0f, 0.0f, 1.0f);
  create4x4FRotationMatrix(&yaw, yawInDegrees, 0.0f, 1.0f, 0.0f);
  create4x4FRotationMatrix(&pitch, pitchInDegrees, 1.0f, 0.0f, 0.0f);
  multiplyThree4x4FMatrices(m, &roll, &yaw, &pitch);
}

int create4x4FMatrixFromRodriguez(Matrix4x4OfFloats* m, float rodriguezX, float rodriguezY,
                                  float rodriguezZ) {
  if (m == nullptr) return 0;
  float x = degrees_to_radF(rodriguezX);
  float y = degrees_to_radF(rodriguezY);
  float z = degrees_to_radF(rodriguezZ);
  const float squaredLength = (x * x + y * y) + z * z;
  const float theta = static_cast<float>(std::sqrt(static_cast<double>(squaredLength)));
  setIdentity(m->m);
  // The comparison comes before the division so that a zero vector never
  // produces not-a-number intermediates; the result is the same identity.
  if (static_cast<double>(theta) < 0.00001) return 1;
  const float c = roundedCos(theta);
  x = x / theta;
  y = y / theta;
  z = z / theta;
  writeRodriguesBlock(m->m, 4, x, y, z, c, roundedSin(theta));
  return 1;
}

void create4x4FQuaternionMatrix(Matrix4x4OfFloats* m, float qX, float qY, float qZ, float qW) {
  const float xx2 = qX * (qX + qX);
  const float yy2 = qY * (qY + qY);
  const float zz2 = qZ * (qZ + qZ);
  const float xy2 = qY * (qX + qX);
  const float xz2 = qZ * (qX + qX);
  const float yz2 = qZ * (qY + qY);
  const float wx2 = qX * (qW + qW);
  const float wy2 = qY * (qW + qW);
  const float wz2 = qZ * (qW + qW);
  float* o = m->m;
  o[0] = (-yy2 - zz2) + 1.0f;
  o[1] = xy2 + wz2;
  o[2] = xz2 - wy2;
  o[3] = 0.0f;
  o[4] = xy2 - wz2;
  o[5] = (-xx2 - zz2) + 1.0f;
  o[6] = yz2 + wx2;
  o[7] = 0.0f;
  o[8] = xz2 + wy2;
  o[9] = yz2 - wx2;
  o[10] = (-xx2 - yy2) + 1.0f;
  o[11] = 0.0f;
  o[12] = 0.0f;
  o[13] = 0.0f;
  o[14] = 0.0f;
  o[15] = 1.0f;
}

void create4x4FMatrixFromEulerAnglesXYZAllInOne(Matrix4x4OfFloats* m, float eulX, float eulY,
                                                float eulZ) {
  const float rx = degrees_to_radF(eulX);
  const float ry = degrees_to_radF(eulY);
  const float rz = degrees_to_radF(eulZ);
  const float cx = roundedCos(rx), sx = roundedSin(rx);
  const float cy = roundedCos(ry), sy = roundedSin(ry);
  const float cz = roundedCos(rz), sz = roundedSin(rz);
  float* o = m->m;
  setIdentity(o);
  o[0] = cy * cz;
  o[1] = cy * sz;
  o[2] = -sy;
  o[4] = (sx * sy) * cz - cx * sz;
  o[5] = (sx * sy) * sz + cx * cz;
  o[6] = sx * cy;
  o[8] = (cx * sy) * cz + sx * sz;
  o[9] = (cx * sy) * sz - sx * cz;
  o[10] = cx * cy;
}

void create4x4FMatrixFromEulerAnglesZXY(Matrix4x4OfFloats* m, float eulX, float eulY, float eulZ) {
  const float rx = degrees_to_radF(eulX);
  const float ry = degrees_to_radF(eulY);
  const float rz = degrees_to_radF(eulZ);
  const float cx = roundedCos(rx), sx = roundedSin(rx);
  const float cy = roundedCos(ry), sy = roundedSin(ry);
  const float cz = roundedCos(rz), sz = roundedSin(rz);
  float* o = m->m;
  setIdentity(o);
  o[0] = cz * cy + (sz * sx) * sy;
  o[1] = sz * cx;
  o[2] = (sz * sx) * cy - cz * sy;
  o[4] = (cz * sx) * sy - sz * cy;
  o[5] = cz * cx;
  o[6] = sz * sy + (cz * sx) * cy;
  o[8] = cx * sy;
  o[9] = -sx;
  o[10] = cx * cy;
}

void create4x4FMatrixFromEulerAnglesZYX(Matrix4x4OfFloats* m, float eulX, float eulY, float eulZ) {
  create4x4FMatrixFromEulerAnglesXYZAllInOne(m, eulX, eulY, eulZ);
  transpose4x4FMatrix(m->m);
}

void create4x4FModelTransformation(Matrix4x4OfFloats* m, float rotationX, float rotationY,
                                   float rotationZ, unsigned int rotationOrder, float x, float y,
                                   float z, float scaleX, float scaleY, float scaleZ) {
  if (m == nullptr) return;
  Matrix4x4OfFloats translation;
  Matrix4x4OfFloats rotation;
  Matrix4x4OfFloats scaling;
  const bool useTranslation = x != 0.0f || y != 0.0f || z != 0.0f;
  bool useRotation = false;
  const bool useScaling = scaleX != 1.0f || scaleY != 1.0f || scaleZ != 1.0f;

  if (useTranslation) create4x4FTranslationMatrix(&translation, x, y, z);
  if (rotationX != 0.0f || rotationY != 0.0f || rotationZ != 0.0f) {
    if (rotationOrder >= ROTATION_ORDER_NUMBER_OF_NAMES) {
      std::fprintf(stderr, "create4x4FModelTransformation: wrong rotationOrder(%u)\n",
                   rotationOrder);
    } else {
      useRotation = true;
      if (rotationOrder == ROTATION_ORDER_RPY)
        doRPYTransformationF(&rotation, rotationZ, rotationY, rotationX);
      else
        create4x4FMatrixFromEulerAnglesWithRotationOrder(&rotation, rotationX, rotationY,
                                                         rotationZ, rotationOrder);
    }
  }
  if (useScaling) create4x4FScalingMatrix(&scaling, scaleX, scaleY, scaleZ);

  multiplyThree4x4FMatricesWithIdentityHints(m, &translation, !useTranslation, &rotation,
                                             !useRotation, &scaling, !useScaling);
}

void create4x4FCameraModelViewMatrixForRendering(Matrix4x4OfFloats* m,
                                                 float rotationX_angleDegrees,
                                                 float rotationY_angleDegrees,
                                                 float rotationZ_angleDegrees,
                                                 float translationX_angleDegrees,
                                                 float translationY_angleDegrees,
                                                 float translationZ_angleDegrees) {
  if (m == nullptr) return;
  Matrix4x4OfFloats aboutX;
  Matrix4x4OfFloats aboutY;
  Matrix4x4OfFloats aboutZ;
  create4x4FRotationMatrix(&aboutX, rotationX_angleDegrees, -1.0f, 0.0f, 0.0f);
  create4x4FRotationMatrix(&aboutY, rotationY_angleDegrees, 0.0f, -1.0f, 0.0f);
  create4x4FRotationMatrix(&aboutZ, rotationZ_angleDegrees, 0.0f, 0.0f, -1.0f);
  Matrix4x4OfFloats rotation;
  multiplyThree4x4FMatrices(&rotation, &aboutX, &aboutY, &aboutZ);
  Matrix4x4OfFloats translation;
  create4x4FTranslationMatrix(&translation, -translationX_angleDegrees,
                              -translationY_angleDegrees, -translationZ_angleDegrees);
  multiplyTwo4x4FMatricesS(m, &rotation, &translation);
}

void copy4x4FMatrix(float* out, const float* in) {
  if (out == nullptr || in == nullptr) return;
  for (int i = 0; i < 16; ++i) out[i] = in[i];
}

void copy4x4DMatrix(double* out, const double* in) {
  if (out == nullptr || in == nullptr) return;
  for (int i = 0; i < 16; ++i) out[i] = in[i];
}

void copy3x3FMatrixTo4x4F(float* out, const float* in) {
  if (out == nullptr || in == nullptr) return;
  for (int i = 0; i < 16; ++i) out[i] = 0.0f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[4 * r + c] = in[3 * r + c];
  out[15] = 1.0f;
}

void copy4x4FMatrixTo4x4D(double* out, const float* in) {
  if (out == nullptr || in == nullptr) return;
  for (int i = 0; i < 16; ++i) out[i] = static_cast<double>(in[i]);
}

void copy4x4DMatrixTo4x4F(float* out, const double* in) {
  if (out == nullptr || in == nullptr) return;
  // Converting a double outside the float range is undefined behaviour; such
  // values saturate to the infinity of their sign instead.
  for (int i = 0; i < 16; ++i) {
    const double v = in[i];
    if (v > static_cast<double>(FLT_MAX) || v < -static_cast<double>(FLT_MAX))
      out[i] = v > 0.0 ? HUGE_VALF : -HUGE_VALF;
    else
      out[i] = static_cast<float>(v);
  }
}

int transpose4x4FMatrix(float* m) {
  if (m == nullptr) return 0;
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) {
      const float v = m[4 * r + c];
      m[4 * r + c] = m[4 * c + r];
      m[4 * c + r] = v;
    }
  return 1;
}

int transpose4x4DMatrix(double* m) {
  if (m == nullptr) return 0;
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) {
      const double v = m[4 * r + c];
      m[4 * r + c] = m[4 * c + r];
      m[4 * c + r] = v;
    }
  return 1;
}
