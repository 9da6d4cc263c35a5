/*
 * Builds camera matrices and carries points between object space and window pixels, with the 4x4
 * products and the inverse that this needs. buildOpenGLProjectionForIntrinsics fills the
 * projection matrix and viewport that _glhProjectf takes, while glhPerspectivef2 turns a field of
 * view into bounds for glhFrustumf2. _glhUnProjectf goes the other way by chaining the matrix
 * product, the inverse and the vector product. No state is kept between calls.
 */
#include "matrix/matrixOpenGL.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "matrix/matrix4x4Tools.h"

namespace {

// Truncates a pixel count to an int; values outside the int range (and NaN)
// cannot be converted and are clamped.
int truncateToInt(float value) {
  if (!(value > static_cast<float>(INT_MIN))) return value != value ? 0 : INT_MIN;
  // As a float, INT_MAX rounds up to 2147483648, which no int holds, so the comparison must be
  // strict for the cast below to stay in range.
  if (!(value < static_cast<float>(INT_MAX))) return INT_MAX;
  return static_cast<int>(value);
}

}  // namespace

// Because _glhProjectf divides by minus eye z, this matrix puts an eye point at pixel x = cx + fx
// * x / z and y = cy - fy * y / z. For width 640, fx 500 and cx 320, the point x = 1, z = 5 gives
// clip x -1.5625, then 0.3125 after the division and pixel 420.
void buildOpenGLProjectionForIntrinsics(float* frustum, int* viewport, float fx, float fy,
                                        float skew, float cx, float cy, unsigned int imageWidth,
                                        unsigned int imageHeight, float nearPlane,
                                        float farPlane) {
  (void)skew;
  std::fprintf(stderr, "buildOpenGLProjectionForIntrinsics: img(%ux%u) ", imageWidth, imageHeight);
  std::fprintf(stderr, "fx %0.2f, fy %0.2f, cx %0.2f, cy %0.2f\n", static_cast<double>(fx),
               static_cast<double>(fy), static_cast<double>(cx), static_cast<double>(cy));
  // This test comes before the null check, so a far plane of 0 ends the process even when both
  // outputs are null.
  if (farPlane == 0.0f) {
    std::fprintf(stderr, "\033[31mFar plane is zero, argument bug..? \n\033[0m");
    std::exit(1);
  }
  if (frustum == nullptr || viewport == nullptr) return;

  const float L = 0.0f;
  const float B = 0.0f;
  const float R = static_cast<float>(imageWidth);
  const float T = static_cast<float>(imageHeight);
  const float N = nearPlane;
  const float F = farPlane;
  const float W = R - L;
  const float H = T - B;
  const float D = F - N;
  // Only a message is printed: a zero width, height or depth range still reaches the divisions
  // below and leaves infinities or NaN in the matrix.
  if (W == 0.0f || W == 1.0f || H == 0.0f || H == 1.0f || D == 0.0f)
    std::fprintf(stderr, "Problem with image limits R-L=%f , T-B=%f , F-N=%f\n",
                 static_cast<double>(W), static_cast<double>(H), static_cast<double>(D));

  viewport[0] = 0;
  viewport[1] = 0;
  viewport[2] = truncateToInt(W);
  viewport[3] = truncateToInt(H);

  float raw[16] = {fx * (-2.0f) / W,
                   0.0f,
                   0.0f,
                   0.0f,
                   0.0f,
                   (fy + fy) / H,
                   0.0f,
                   0.0f,
                   (cx + cx) / W - 1.0f,
                   (cy + cy) / H - 1.0f,
                   -((F + N) / D),
                   -1.0f,
                   0.0f,
                   0.0f,
                   (F * N) * (-2.0f) / D,
                   0.0f};
  // Turn the image upside down: the third stored row changes sign.
  float flip[16];
  create4x4FIdentityMatrixDirect(flip);
  flip[10] = -1.0f;
  multiplyTwo4x4FMatrices_Naive(frustum, flip, raw);
}

int _glhProjectf(const float* position3D, const float* modelview, const float* projection,
                 const int* viewport, float* windowCoordinate) {
  if (position3D == nullptr || modelview == nullptr || projection == nullptr ||
      viewport == nullptr || windowCoordinate == nullptr)
    return 0;
  const float x = position3D[0], y = position3D[1], z = position3D[2];
  const float* mv = modelview;
  const float* P = projection;
  float e[4];
  for (int i = 0; i < 4; ++i) e[i] = ((mv[i] * x + mv[4 + i] * y) + mv[8 + i] * z) + mv[12 + i];
  float c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = ((P[i] * e[0] + P[4 + i] * e[1]) + P[8 + i] * e[2]) + P[12 + i] * e[3];
  // The divisor is minus eye z, not the clip W of the projection, whose fourth row is not read
  // here. A point behind the camera gives a negative divisor and is still projected; only an exact
  // 0 is refused.
  const float w = -e[2];
  if (w == 0.0f) return 0;
  const float q = 1.0f / w;
  c[0] = c[0] * q;
  c[1] = c[1] * q;
  c[2] = c[2] * q;
  windowCoordinate[0] = static_cast<float>(
      (static_cast<double>(c[0]) * 0.5 + 0.5) * static_cast<double>(viewport[2]) +
      static_cast<double>(viewport[0]));
  windowCoordinate[1] = static_cast<float>(
      (static_cast<double>(c[1]) * 0.5 + 0.5) * static_cast<double>(viewport[3]) +
      static_cast<double>(viewport[1]));
  windowCoordinate[2] = static_cast<float>((static_cast<double>(c[2]) + 1.0) * 0.5);
  return 1;
}

// The -1 at index 11 makes clip W minus eye z, so the near and far planes land on depth -1 and 1.
// With znear 1 and zfar 3, indices 10 and 14 hold -2 and -3: z = -1 gives (2 - 3) / 1 = -1 and z =
// -3 gives (6 - 3) / 3 = 1. Opposite bounds and the two planes must differ, as their differences
// are divisors.
void glhFrustumf2(float* matrix, float left, float right, float bottom, float top, float znear,
                  float zfar) {
  if (matrix == nullptr) return;
  const float twoNear = 2.0f * znear;
  const float width = right - left;
  const float height = top - bottom;
  const float depth = zfar - znear;
  matrix[0] = twoNear / width;
  matrix[1] = 0.0f;
  matrix[2] = 0.0f;
  matrix[3] = 0.0f;
  matrix[4] = 0.0f;
  matrix[5] = twoNear / height;
  matrix[6] = 0.0f;
  matrix[7] = 0.0f;
  matrix[8] = (right + left) / width;
  matrix[9] = (top + bottom) / height;
  matrix[10] = (-zfar - znear) / depth;
  matrix[11] = -1.0f;
  matrix[12] = 0.0f;
  matrix[13] = 0.0f;
  matrix[14] = (-twoNear * zfar) / depth;
  matrix[15] = 0.0f;
}

void glhPerspectivef2(float* matrix, float fovyInDegrees, float aspectRatioV, float znear,
                      float zfar) {
  // Dividing by 360 rather than 180 halves the angle while converting it to radians: 90 degrees
  // gives tan(45 degrees) = 1, so ymax equals znear.
  const float ymax = znear * std::tan(fovyInDegrees * std::numbers::pi_v<float> / 360.0f);
  const float xmax = ymax * aspectRatioV;
  glhFrustumf2(matrix, -xmax, xmax, -ymax, ymax, znear, zfar);
}

void MultiplyMatrices4by4OpenGL_FLOAT(float* result, const float* matrix1, const float* matrix2) {
  if (result == nullptr || matrix1 == nullptr || matrix2 == nullptr) return;
  // Collecting the product here lets result be the same array as matrix1 or matrix2.
  float out[16];
  // Column-major: element (r, c) at 4c + r.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = matrix1[r] * matrix2[4 * c] + matrix1[4 + r] * matrix2[4 * c + 1];
      sum = sum + matrix1[8 + r] * matrix2[4 * c + 2];
      sum = sum + matrix1[12 + r] * matrix2[4 * c + 3];
      out[4 * c + r] = sum;
    }
  for (int i = 0; i < 16; ++i) result[i] = out[i];
}

void MultiplyMatrixByVector4by4OpenGL_FLOAT(float* resultvector, const float* matrix,
                                            const float* pvector) {
  if (resultvector == nullptr || matrix == nullptr || pvector == nullptr) return;
  float out[4];
  for (int r = 0; r < 4; ++r) {
    float sum = matrix[r] * pvector[0] + matrix[4 + r] * pvector[1];
    sum = sum + matrix[8 + r] * pvector[2];
    out[r] = sum + matrix[12 + r] * pvector[3];
  }
  for (int i = 0; i < 4; ++i) resultvector[i] = out[i];
}

// Entries are read by rows, yet a column-major input gives a column-major inverse, because
// inverting a transposed matrix gives the transposed inverse. out is written only after all four
// pivots succeed, and it may be m itself.
int glhInvertMatrixf2(const float* m, float* out) {
  if (m == nullptr || out == nullptr) return 0;
  // Rows of [m | identity], eliminated in place.
  float wide[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c)
      wide[r][c] = c < 4 ? m[4 * r + c] : (c - 4 == r ? 1.0f : 0.0f);
  for (int column = 0; column < 4; ++column) {
    int pivotRow = column;
    // Taking the largest entry left in the column avoids dividing by a tiny pivot and lets a
    // matrix with 0 at its top left still be inverted.
    for (int r = column + 1; r < 4; ++r)
      if (std::fabs(wide[r][column]) > std::fabs(wide[pivotRow][column])) pivotRow = r;
    if (wide[pivotRow][column] == 0.0f) return 0;
    if (pivotRow != column)
      for (int c = 0; c < 8; ++c) {
        const float v = wide[column][c];
        wide[column][c] = wide[pivotRow][c];
        wide[pivotRow][c] = v;
      }
    // Copied first because the loop overwrites this very entry at c == column; factor below is
    // copied for the same reason.
    const float pivot = wide[column][column];
    for (int c = 0; c < 8; ++c) wide[column][c] = wide[column][c] / pivot;
    for (int r = 0; r < 4; ++r) {
      if (r == column) continue;
      const float factor = wide[r][column];
      for (int c = 0; c < 8; ++c) wide[r][c] = wide[r][c] - factor * wide[column][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * r + c] = wide[r][4 + c];
  return 1;
}

// Reverses _glhProjectf when the projection's clip W is minus eye z, as glhFrustumf2 writes it,
// because here W comes from the matrix itself. The viewport width and height must not be 0, since
// both are divisors.
int _glhUnProjectf(float winx, float winy, float winz, const float* modelview,
                   const float* projection, const int* viewport, float* objectCoordinate) {
  if (modelview == nullptr || projection == nullptr || viewport == nullptr ||
      objectCoordinate == nullptr)
    return 0;
  float combined[16];
  MultiplyMatrices4by4OpenGL_FLOAT(combined, projection, modelview);
  float inverse[16];
  if (glhInvertMatrixf2(combined, inverse) == 0) return 0;
  const float in[4] = {
      (winx - static_cast<float>(viewport[0])) / static_cast<float>(viewport[2]) * 2.0f - 1.0f,
      (winy - static_cast<float>(viewport[1])) / static_cast<float>(viewport[3]) * 2.0f - 1.0f,
      2.0f * winz - 1.0f, 1.0f};
  float out[4];
  MultiplyMatrixByVector4by4OpenGL_FLOAT(out, inverse, in);
  if (out[3] == 0.0f) return 0;
  out[3] = 1.0f / out[3];
  objectCoordinate[0] = out[0] * out[3];
  objectCoordinate[1] = out[1] * out[3];
  objectCoordinate[2] = out[2] * out[3];
  return 1;
}
