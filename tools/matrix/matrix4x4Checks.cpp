// The tests of matrices (identity, zero), the roll, pitch and yaw of a
// rotation and the printing of matrices.
#include "matrix/matrix4x4Tools.h"

#include <cmath>
#include <cstdio>
#include <numbers>

// Tests 4x4 matrices element by element, reads angles out of a rotation and writes matrices to
// stderr. The identity and zero tests both rest on floatPEq, which accepts a difference of just
// under 0.0001, and they stop at the first element that fails. A null matrix counts as a failed
// test, not as an error. No function here keeps state or changes the matrix it is given.
int floatPEq(const float* element, float value) {
  if (element == nullptr) return 0;
  const float v = *element;
  // The exact test is needed for infinities and large values, where the strict range below fails
  // even for equal numbers: at 1000000.0f, adding 0.0001f rounds back to the same float.
  if (v == value) return 1;
  return (value - 0.0001f < v) && (v < value + 0.0001f);
}

int is4x4FIdentityMatrix(const float* m) {
  if (m == nullptr) return 0;
  for (int i = 0; i < 16; ++i) {
    // Elements 0, 5, 10 and 15 are the diagonal, the only indices below 16 that divide by 5.
    const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
    if (!floatPEq(&m[i], expected)) return 0;
  }
  return 1;
}

int is4x4FIdentityMatrixS(const Matrix4x4OfFloats* m) {
  return m == nullptr ? 0 : is4x4FIdentityMatrix(m->m);
}

// Adds no tolerance of its own; the 0.0001 margin comes from floatPEq.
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
  // The angles come out in radians. With e[0] = 0 and e[8] = -1, yaw is atan2(1, 0), a quarter
  // turn.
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
  // A null label is replaced because passing null for %s is undefined behaviour.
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
  // Widened once here so that the single call below can pass all sixteen values, row by row, as
  // nested brace lists.
  for (int i = 0; i < 16; ++i) v[i] = static_cast<double>(matrix4x4[i]);
  std::fprintf(stderr,
               "%s = { { %f , %f , %f ,%f } , { %f , %f , %f , %f } , { %f , %f , %f , %f } , "
               "{ %f , %f , %f , %f } }\n",
               str != nullptr ? str : "", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
               v[9], v[10], v[11], v[12], v[13], v[14], v[15]);
}
