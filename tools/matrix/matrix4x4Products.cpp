// Products of matrices, transforms of points and normals, normalisation,
// determinant and inverse.
#include "matrix/matrix4x4Tools.h"

#include <cmath>
#include <cstdio>

#include "matrix/matrixMultiplicationOptimization.h"

namespace {

// Determinant of the 3x3 minor of m that leaves out row `skipRow` and column
// `skipCol`, as a sum of three triple products minus a sum of three.
float minor3x3(const float* m, int skipRow, int skipCol) {
  // Both arrays hold the three surviving indices in ascending order, so skipRow = 1 gives r = {0,
  // 2, 3}. The skipped index must lie in 0 to 3; otherwise four indices would be kept and the
  // array overrun.
  int r[3];
  int c[3];
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != skipRow) r[k++] = i;
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != skipCol) c[k++] = i;
  // Maps a position in the minor to the full matrix: with row 0 and column 1 left out, at(0, 0)
  // reads m[4].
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

// Elements are stored while later ones are still being computed, so result must not overlap either
// input. The terms are added strictly from left to right, which can round differently from a
// pairwise sum.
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
  // Working on local copies lets result be the same storage as matrixA or matrixB, since nothing
  // is written to it until the product is complete.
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
  // Computes A*(B*C). The grouping matters for the last bits of the result, because float products
  // are not associative. B and C are fully read before result is written, so either of them may be
  // result.
  Matrix4x4OfFloats bc;
  multiplyTwo4x4FMatricesS(&bc, matrixB, matrixC);
  multiplyTwo4x4FMatricesS(result, matrixA, &bc);
  return 1;
}

// The flags decide, not the contents: a factor flagged as identity is never read, so it may be
// uninitialised, as create4x4FModelTransformation relies on. Its pointer must still not be null.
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
  // Packing the remaining factors keeps their left-to-right order, which matters because matrix
  // products do not commute. If only B is flagged, factors becomes {A, C} and the result is A*C.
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
      // Every factor was flagged, so the product is the identity.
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
  // Groups from the right, as A*(B*(C*D)), in line with the three-factor product.
  Matrix4x4OfFloats bcd;
  multiplyThree4x4FMatrices(&bcd, matrixB, matrixC, matrixD);
  multiplyTwo4x4FMatricesS(result, matrixA, &bcd);
  return 1;
}

// As in the float version, result must not overlap an input, because it is filled while both are
// still being read.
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
  // The local buffer lets result be matrixB or matrixC, but not matrixA, which the second product
  // still reads while writing result.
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
  // Collecting the sums locally allows the point to be transformed in place and leaves the result
  // untouched if the division by w is impossible.
  float out[4];
  for (int i = 0; i < 4; ++i) {
    float sum = m[4 * i + 3] * w + m[4 * i + 0] * x;
    sum = sum + m[4 * i + 1] * y;
    sum = sum + m[4 * i + 2] * z;
    out[i] = sum;
  }
  // Only an exact zero is refused; a tiny w still divides and gives very large coordinates.
  if (out[3] == 0.0f) {
    std::fprintf(stderr, "Error with W coordinate after multiplication of 3D Point with 4x4 Matrix\n");
    std::fprintf(stderr, "Input Point was %0.2f %0.2f %0.2f %0.2f \n", static_cast<double>(x),
                 static_cast<double>(y), static_cast<double>(z), static_cast<double>(w));
    std::fprintf(stderr, "Output Point was %0.2f %0.2f %0.2f %0.2f \n",
                 static_cast<double>(out[0]), static_cast<double>(out[1]),
                 static_cast<double>(out[2]), static_cast<double>(out[3]));
    return 0;
  }
  // Dividing by w returns the point to w = 1: an output of (2, 4, 6, 2) becomes (1, 2, 3, 1).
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
  // A direction has w = 0, which is why column 3, the translation, can be left out of the sums
  // below. Any other w is rejected before the result is touched.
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
  // Already normalised, so the divisions can be skipped.
  if (vec[3] == 1.0f) return 1;
  if (vec[3] == 0.0f) {
    std::fprintf(stderr, "normalize3DPointFVector cannot be normalized since element 3 is zero\n");
    return 0;
  }
  vec[0] = vec[0] / vec[3];
  vec[1] = vec[1] / vec[3];
  vec[2] = vec[2] / vec[3];
  // Set last, because the three divisions above need the old w.
  vec[3] = 1.0f;
  return 1;
}

// Double-precision counterpart of normalize3DPointFVector: it also works in place and leaves the
// vector unchanged when w is zero.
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

// Null gives 0, the same value as a singular matrix.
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
    // Each term takes one element from each row, at the columns the permutation names. {0, 1, 3,
    // 2, -1} subtracts mat[0] * mat[5] * mat[11] * mat[14]. For the identity only the first
    // permutation contributes, giving 1.
    const float term = ((mat[p[0]] * mat[4 + p[1]]) * mat[8 + p[2]]) * mat[12 + p[3]];
    det = p[4] > 0 ? det + term : det - term;
  }
  return det;
}

// Inverts through the adjugate divided by the determinant. For a diagonal of (2, 1, 1, 1) the
// determinant is 2 and the adjugate diagonal is (1, 2, 2, 2), so the inverse has (0.5, 1, 1, 1).
int invert4x4FMatrix(Matrix4x4OfFloats* result, const Matrix4x4OfFloats* mat) {
  if (result == nullptr || mat == nullptr) return 0;
  const float det = det4x4FMatrix(mat->m);
  if (det == 0.0f) {
    // A singular matrix is passed through unchanged, so only the return value of 0 tells the
    // caller that result is not an inverse.
    copy4x4FMatrix(result->m, mat->m);
    std::fprintf(stderr, "Matrix 4x4 cannot be inverted (det = 0)\n");
    return 0;
  }
  const float inverseDet = 1.0f / det;
  // The separate buffer allows result and mat to be the same matrix: all sixteen minors are taken
  // from mat before anything is overwritten.
  float adjugate[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // The cofactor of (r, c) lands transposed, at (c, r).
      const float minor = minor3x3(mat->m, r, c);
      // Signs alternate like a chessboard: (0, 0) keeps its minor, (0, 1) negates it.
      const float cofactor = ((r + c) % 2 == 0) ? minor : -minor;
      adjugate[4 * c + r] = cofactor;
    }
  for (int i = 0; i < 16; ++i) result->m[i] = adjugate[i] * inverseDet;
  return 1;
}
