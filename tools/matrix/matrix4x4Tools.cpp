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

void create4x4FRotationX(Matrix4x4OfFloats* m, float degrees) {
  setIdentity(m->m);
  if (degrees == 0.0f) return;
  const float r = degrees_to_radF(degrees);
  const float c = std::cos(r);
  const float s = std::sin(r);
  m->m[5] = c;
  m->m[6] = s;
  m->m[9] = -s;
  m->m[10] = c;
}

void create4x4FRotationY(Matrix4x4OfFloats* m, float degrees) {
  setIdentity(m->m);
  if (degrees == 0.0f) return;
  const float r = degrees_to_radF(degrees);
  const float c = std::cos(r);
  const float s = std::sin(r);
  m->m[0] = c;
  m->m[2] = -s;
  m->m[8] = s;
  m->m[10] = c;
}

void create4x4FRotationZ(Matrix4x4OfFloats* m, float degrees) {
  setIdentity(m->m);
  if (degrees == 0.0f) return;
  const float r = degrees_to_radF(degrees);
  const float c = std::cos(r);
  const float s = std::sin(r);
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
