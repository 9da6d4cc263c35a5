#include "matrix/matrix4x4Tools.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>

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

// Determinant of the 3x3 minor of m that leaves out row `skipRow` and column
// `skipCol`, as a sum of three triple products minus a sum of three.
float minor3x3(const float* m, int skipRow, int skipCol) {
  int r[3];
  int c[3];
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != skipRow) r[k++] = i;
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != skipCol) c[k++] = i;
  auto at = [&](int row, int col) { return m[4 * r[row] + c[col]]; };
  const float positive =
      (at(0, 0) * at(1, 1)) * at(2, 2) + (at(0, 1) * at(1, 2)) * at(2, 0) +
      (at(0, 2) * at(1, 0)) * at(2, 1);
  const float negative =
      (at(0, 0) * at(1, 2)) * at(2, 1) + (at(0, 1) * at(1, 0)) * at(2, 2) +
      (at(0, 2) * at(1, 1)) * at(2, 0);
  return positive - negative;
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

// ------------------------------------------------ products, transforms ---

int multiplyTwo4x4FMatrices_Naive(float* result, const float* matrixA, const float* matrixB) {
  if (result == nullptr || matrixA == nullptr || matrixB == nullptr) return 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = matrixA[4 * i + 0] * matrixB[0 + j] + matrixA[4 * i + 1] * matrixB[4 + j];
      sum = sum + matrixA[4 * i + 2] * matrixB[8 + j];
      sum = sum + matrixA[4 * i + 3] * matrixB[12 + j];
      result[4 * i + j] = sum;
    }
  return 1;
}

int multiplyTwo4x4FMatricesBuffered(float* result, const float* matrixA, const float* matrixB) {
  if (result == nullptr || matrixA == nullptr || matrixB == nullptr) return 0;
  Matrix4x4OfFloats a;
  Matrix4x4OfFloats b;
  Matrix4x4OfFloats r;
  copy4x4FMatrix(a.m, matrixA);
  copy4x4FMatrix(b.m, matrixB);
  multiply4x4FPairwise(r.m, a.m, b.m);
  copy4x4FMatrix(result, r.m);
  return 1;
}

int multiplyThree4x4FMatrices(Matrix4x4OfFloats* result, const Matrix4x4OfFloats* matrixA,
                              const Matrix4x4OfFloats* matrixB, const Matrix4x4OfFloats* matrixC) {
  if (result == nullptr || matrixA == nullptr || matrixB == nullptr || matrixC == nullptr)
    return 0;
  Matrix4x4OfFloats bc;
  multiplyTwo4x4FMatricesS(&bc, matrixB, matrixC);
  multiplyTwo4x4FMatricesS(result, matrixA, &bc);
  return 1;
}

int multiplyThree4x4FMatricesWithIdentityHints(Matrix4x4OfFloats* result,
                                               const Matrix4x4OfFloats* matrixA,
                                               int matrixAIsIdentity,
                                               const Matrix4x4OfFloats* matrixB,
                                               int matrixBIsIdentity,
                                               const Matrix4x4OfFloats* matrixC,
                                               int matrixCIsIdentity) {
  if (result == nullptr || matrixA == nullptr || matrixB == nullptr || matrixC == nullptr)
    return 0;
  // The factors that take part, in their order.
  const Matrix4x4OfFloats* factors[3];
  int count = 0;
  if (!matrixAIsIdentity) factors[count++] = matrixA;
  if (!matrixBIsIdentity) factors[count++] = matrixB;
  if (!matrixCIsIdentity) factors[count++] = matrixC;
  switch (count) {
    case 3:
      multiplyThree4x4FMatrices(result, matrixA, matrixB, matrixC);
      break;
    case 2:
      multiplyTwo4x4FMatricesS(result, factors[0], factors[1]);
      break;
    case 1:
      copy4x4FMatrix(result->m, factors[0]->m);
      break;
    default:
      create4x4FIdentityMatrix(result);
      break;
  }
  return 1;
}

int multiplyFour4x4FMatrices(Matrix4x4OfFloats* result, const Matrix4x4OfFloats* matrixA,
                             const Matrix4x4OfFloats* matrixB, const Matrix4x4OfFloats* matrixC,
                             const Matrix4x4OfFloats* matrixD) {
  if (result == nullptr || matrixA == nullptr || matrixB == nullptr || matrixC == nullptr ||
      matrixD == nullptr)
    return 0;
  Matrix4x4OfFloats bcd;
  multiplyThree4x4FMatrices(&bcd, matrixB, matrixC, matrixD);
  multiplyTwo4x4FMatricesS(result, matrixA, &bcd);
  return 1;
}

int multiplyTwo4x4DMatrices(double* result, const double* matrixA, const double* matrixB) {
  if (result == nullptr || matrixA == nullptr || matrixB == nullptr) return 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = matrixA[4 * i + 0] * matrixB[0 + j] + matrixA[4 * i + 1] * matrixB[4 + j];
      sum = sum + matrixA[4 * i + 2] * matrixB[8 + j];
      sum = sum + matrixA[4 * i + 3] * matrixB[12 + j];
      result[4 * i + j] = sum;
    }
  return 1;
}

int multiplyThree4x4DMatrices(double* result, const double* matrixA, const double* matrixB,
                              const double* matrixC) {
  if (result == nullptr || matrixA == nullptr || matrixB == nullptr || matrixC == nullptr)
    return 0;
  double bc[16];
  multiplyTwo4x4DMatrices(bc, matrixB, matrixC);
  return multiplyTwo4x4DMatrices(result, matrixA, bc);
}

int transform3DPointFVectorUsing4x4FMatrix(Vector4x1OfFloats* resultPoint3D,
                                           const Matrix4x4OfFloats* transformation4x4,
                                           const Vector4x1OfFloats* point3D) {
  if (resultPoint3D == nullptr || transformation4x4 == nullptr || point3D == nullptr) return 0;
  transform4x1FPairwise(resultPoint3D->m, transformation4x4->m, point3D->m);
  return 0;
}

int transform3DPointFVectorUsing4x4FMatrix_Naive(float* resultPoint3D,
                                                 const float* transformation4x4,
                                                 const float* point3D) {
  if (resultPoint3D == nullptr || transformation4x4 == nullptr || point3D == nullptr) return 0;
  const float* m = transformation4x4;
  const float x = point3D[0], y = point3D[1], z = point3D[2], w = point3D[3];
  float out[4];
  for (int i = 0; i < 4; ++i) {
    float sum = m[4 * i + 3] * w + m[4 * i + 0] * x;
    sum = sum + m[4 * i + 1] * y;
    sum = sum + m[4 * i + 2] * z;
    out[i] = sum;
  }
  if (out[3] == 0.0f) {
    std::fprintf(stderr, "Error with W coordinate after multiplication of 3D Point with 4x4 Matrix\n");
    std::fprintf(stderr, "Input Point was %0.2f %0.2f %0.2f %0.2f \n", static_cast<double>(x),
                 static_cast<double>(y), static_cast<double>(z), static_cast<double>(w));
    std::fprintf(stderr, "Output Point was %0.2f %0.2f %0.2f %0.2f \n",
                 static_cast<double>(out[0]), static_cast<double>(out[1]),
                 static_cast<double>(out[2]), static_cast<double>(out[3]));
    return 0;
  }
  resultPoint3D[0] = out[0] / out[3];
  resultPoint3D[1] = out[1] / out[3];
  resultPoint3D[2] = out[2] / out[3];
  resultPoint3D[3] = 1.0f;
  return 1;
}

int transform3DNormalVectorUsing3x3FPartOf4x4FMatrix(float* resultPoint3D,
                                                     const float* transformation4x4,
                                                     const float* point3D) {
  if (resultPoint3D == nullptr || transformation4x4 == nullptr || point3D == nullptr) return 0;
  if (point3D[3] != 0.0f) {
    std::fprintf(stderr,
                 "Error with W coordinate transform3DNormalVectorUsing3x3FPartOf4x4FMatrix , "
                 "should be zero  \n");
    return 0;
  }
  const float* m = transformation4x4;
  const float x = point3D[0], y = point3D[1], z = point3D[2];
  float out[3];
  for (int i = 0; i < 3; ++i) {
    float sum = m[4 * i + 2] * z + m[4 * i + 0] * x;
    out[i] = sum + m[4 * i + 1] * y;
  }
  resultPoint3D[0] = out[0];
  resultPoint3D[1] = out[1];
  resultPoint3D[2] = out[2];
  resultPoint3D[3] = 0.0f;
  if (resultPoint3D[2] != 0.0f) {
    resultPoint3D[0] = resultPoint3D[0] / resultPoint3D[2];
    resultPoint3D[1] = resultPoint3D[1] / resultPoint3D[2];
    resultPoint3D[2] = 1.0f;
  }
  return 1;
}

int normalize3DPointFVector(float* vec) {
  if (vec == nullptr) return 0;
  if (vec[3] == 1.0f) return 1;
  if (vec[3] == 0.0f) {
    std::fprintf(stderr, "normalize3DPointFVector cannot be normalized since element 3 is zero\n");
    return 0;
  }
  vec[0] = vec[0] / vec[3];
  vec[1] = vec[1] / vec[3];
  vec[2] = vec[2] / vec[3];
  vec[3] = 1.0f;
  return 1;
}

int normalize3DPointDVector(double* vec) {
  if (vec == nullptr) return 0;
  if (vec[3] == 1.0) return 1;
  if (vec[3] == 0.0) {
    std::fprintf(stderr, "normalize3DPointDVector cannot be normalized since element 3 is zero\n");
    return 0;
  }
  vec[0] = vec[0] / vec[3];
  vec[1] = vec[1] / vec[3];
  vec[2] = vec[2] / vec[3];
  vec[3] = 1.0;
  return 1;
}

float det4x4FMatrix(const float* mat) {
  if (mat == nullptr) return 0.0f;
  // The 24 permutations of the columns in lexicographic order with their signs.
  static constexpr int kPermutations[24][5] = {
      {0, 1, 2, 3, 1},  {0, 1, 3, 2, -1}, {0, 2, 1, 3, -1}, {0, 2, 3, 1, 1},  {0, 3, 1, 2, 1},
      {0, 3, 2, 1, -1}, {1, 0, 2, 3, -1}, {1, 0, 3, 2, 1},  {1, 2, 0, 3, 1},  {1, 2, 3, 0, -1},
      {1, 3, 0, 2, -1}, {1, 3, 2, 0, 1},  {2, 0, 1, 3, 1},  {2, 0, 3, 1, -1}, {2, 1, 0, 3, -1},
      {2, 1, 3, 0, 1},  {2, 3, 0, 1, 1},  {2, 3, 1, 0, -1}, {3, 0, 1, 2, -1}, {3, 0, 2, 1, 1},
      {3, 1, 0, 2, 1},  {3, 1, 2, 0, -1}, {3, 2, 0, 1, -1}, {3, 2, 1, 0, 1}};
  float det = 0.0f;
  for (const auto& p : kPermutations) {
    const float term = ((mat[p[0]] * mat[4 + p[1]]) * mat[8 + p[2]]) * mat[12 + p[3]];
    det = p[4] > 0 ? det + term : det - term;
  }
  return det;
}

int invert4x4FMatrix(Matrix4x4OfFloats* result, const Matrix4x4OfFloats* mat) {
  if (result == nullptr || mat == nullptr) return 0;
  const float det = det4x4FMatrix(mat->m);
  if (det == 0.0f) {
    copy4x4FMatrix(result->m, mat->m);
    std::fprintf(stderr, "Matrix 4x4 cannot be inverted (det = 0)\n");
    return 0;
  }
  const float inverseDet = 1.0f / det;
  float adjugate[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // The cofactor of (r, c) lands transposed, at (c, r).
      const float minor = minor3x3(mat->m, r, c);
      const float cofactor = ((r + c) % 2 == 0) ? minor : -minor;
      adjugate[4 * c + r] = cofactor;
    }
  for (int i = 0; i < 16; ++i) result->m[i] = adjugate[i] * inverseDet;
  return 1;
}

// ------------------------------------------------ tests and printing ---

int floatPEq(const float* element, float value) {
  if (element == nullptr) return 0;
  const float v = *element;
  if (v == value) return 1;
  return (value - 0.0001f < v) && (v < value + 0.0001f);
}

int is4x4FIdentityMatrix(const float* m) {
  if (m == nullptr) return 0;
  for (int i = 0; i < 16; ++i) {
    const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
    if (!floatPEq(&m[i], expected)) return 0;
  }
  return 1;
}

int is4x4FIdentityMatrixS(const Matrix4x4OfFloats* m) {
  return m == nullptr ? 0 : is4x4FIdentityMatrix(m->m);
}

int is4x4FIdentityMatrixPercisionCompensating(const Matrix4x4OfFloats* m) {
  return is4x4FIdentityMatrixS(m);
}

int is4x4FZeroMatrix(const float* m) {
  if (m == nullptr) return 0;
  for (int i = 0; i < 16; ++i)
    if (!floatPEq(&m[i], 0.0f)) return 0;
  return 1;
}

void convert4x4FMatrixToRPY(const Matrix4x4OfFloats* m, float* roll, float* pitch, float* yaw) {
  if (m == nullptr || roll == nullptr || pitch == nullptr || yaw == nullptr) return;
  const float* e = m->m;
  if (e[0] != 1.0f && e[0] != -1.0f) {
    *yaw = std::atan2(-e[8], e[0]);
    *pitch = std::asin(e[4]);
    *roll = std::atan2(-e[6], e[5]);
  } else {
    // Element 0 at exactly +-1 leaves no room for pitch or roll in this
    // decomposition: the rotation is a yaw of 0 (element 0 = 1) or of half a
    // turn (element 0 = -1).
    *pitch = 0.0f;
    *roll = 0.0f;
    *yaw = e[0] > 0.0f ? 0.0f : std::numbers::pi_v<float>;
  }
}

void print4x4FMatrix(const char* str, const float* matrix4x4, int forcePrint) {
  if (!forcePrint || matrix4x4 == nullptr) return;
  const float* m = matrix4x4;
  auto d = [](float v) { return static_cast<double>(v); };
  std::fprintf(stderr, " 4x4 float %s \n", str != nullptr ? str : "");
  std::fprintf(stderr, "--------------------------------------\n");
  std::fprintf(stderr, "%0.4f,%0.4f,%0.4f,%0.4f,\n", d(m[0]), d(m[1]), d(m[2]), d(m[3]));
  std::fprintf(stderr, "%0.4f,%0.4f,%0.4f,%0.4f,\n", d(m[4]), d(m[5]), d(m[6]), d(m[7]));
  std::fprintf(stderr, "%0.4f,%0.4f,%0.4f,%0.4f,\n", d(m[8]), d(m[9]), d(m[10]), d(m[11]));
  std::fprintf(stderr, "%0.4f,%0.4f,%0.4f,%0.4f\n", d(m[12]), d(m[13]), d(m[14]), d(m[15]));
  std::fprintf(stderr, "--------------------------------------\n");
}

void print4x4DMatrix(const char* str, const double* matrix4x4, int forcePrint) {
  if (!forcePrint || matrix4x4 == nullptr) return;
  const double* m = matrix4x4;
  std::fprintf(stderr, " 4x4 double %s \n", str != nullptr ? str : "");
  std::fprintf(stderr, "--------------------------------------\n");
  std::fprintf(stderr, "%0.4f,%0.4f,%0.4f,%0.4f,\n", m[0], m[1], m[2], m[3]);
  std::fprintf(stderr, "%0.4f,%0.4f,%0.4f,%0.4f,\n", m[4], m[5], m[6], m[7]);
  std::fprintf(stderr, "%0.4f,%0.4f,%0.4f,%0.4f,\n", m[8], m[9], m[10], m[11]);
  std::fprintf(stderr, "%0.4f,%0.4f,%0.4f,%0.4f\n", m[12], m[13], m[14], m[15]);
  std::fprintf(stderr, "--------------------------------------\n");
}

void print4x4FMathematicaMatrix(const char* str, const float* matrix4x4, int forcePrint) {
  if (!forcePrint || matrix4x4 == nullptr) return;
  double v[16];
  for (int i = 0; i < 16; ++i) v[i] = static_cast<double>(matrix4x4[i]);
  std::fprintf(stderr,
               "%s = { { %f , %f , %f ,%f } , { %f , %f , %f , %f } , { %f , %f , %f , %f } , "
               "{ %f , %f , %f , %f } }\n",
               str != nullptr ? str : "", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
               v[9], v[10], v[11], v[12], v[13], v[14], v[15]);
}
