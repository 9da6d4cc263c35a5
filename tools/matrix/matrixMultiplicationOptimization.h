// Vector kernels behind the 4x4 products and the point transform. Each kernel
// keeps the summation order of its scalar definition, so the vector path and
// the scalar fallback give the same bits.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The level of vector support the products use; always 2.
int codeHasSSE();

// r = b*a (row-major, 16 floats each): row i of r is the sum over j of row j of
// a scaled by b[i][j], accumulated from j = 0. r may not alias a or b.
void mmul_sse(const float* a, const float* b, float* r);

// result = a*b with element (i, j) = (a[i][0]*b[0][j] + a[i][1]*b[1][j]) +
// (a[i][2]*b[2][j] + a[i][3]*b[3][j]). All three pointers 16-byte aligned;
// result may not alias a or b. Inline: forward kinematics makes several of
// these per joint and pose.
inline void multiply4x4FPairwise(float* result, const float* a, const float* b) {
#if defined(__SSE2__)
  const __m128 b0 = _mm_load_ps(b + 0);
  const __m128 b1 = _mm_load_ps(b + 4);
  const __m128 b2 = _mm_load_ps(b + 8);
  const __m128 b3 = _mm_load_ps(b + 12);
  for (int i = 0; i < 4; ++i) {
    const float* aRow = a + 4 * i;
    const __m128 p0 = _mm_mul_ps(_mm_set1_ps(aRow[0]), b0);
    const __m128 p1 = _mm_mul_ps(_mm_set1_ps(aRow[1]), b1);
    const __m128 p2 = _mm_mul_ps(_mm_set1_ps(aRow[2]), b2);
    const __m128 p3 = _mm_mul_ps(_mm_set1_ps(aRow[3]), b3);
    _mm_store_ps(result + 4 * i, _mm_add_ps(_mm_add_ps(p0, p1), _mm_add_ps(p2, p3)));
  }
#else
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const float first = a[4 * i + 0] * b[0 + j] + a[4 * i + 1] * b[4 + j];
      const float second = a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
      result[4 * i + j] = first + second;
    }
  }
#endif
}

// multiply4x4FPairwise without the work of the last row when it is known:
// when the last rows of a and b are both exactly (+0, +0, +0, 1) and the
// first three rows of b are finite, the last row of the product is exactly
// (+0, +0, +0, 1) again. Its elements are (0*b0j + 0*b1j) + (0*b2j + 1*b3j):
// each 0*bkj is a zero (of either sign) because bkj is finite, and 1*b3j is
// +0 for j < 3 and 1 for j = 3; a sum of zeros that includes +0 is +0 when
// rounding to nearest, and 1 plus zeros is 1. An infinity or NaN in b gives
// NaN times zero instead, so the check of b comes first; a is not multiplied
// into that row except by its own last row, so its other rows may hold
// anything. The chains of forward kinematics are such affine products, one
// fourth less work each. Bit for bit the result of multiply4x4FPairwise.
inline void multiply4x4FPairwiseAffine(float* result, const float* a, const float* b) {
#if defined(__SSE2__)
  const __m128 b0 = _mm_load_ps(b + 0);
  const __m128 b1 = _mm_load_ps(b + 4);
  const __m128 b2 = _mm_load_ps(b + 8);
  const __m128 b3 = _mm_load_ps(b + 12);
  const __m128i unitRow = _mm_set_epi32(0x3f800000, 0, 0, 0);  // (+0, +0, +0, 1)
  const __m128i lastRows = _mm_and_si128(_mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(a + 12)), unitRow),
                                         _mm_cmpeq_epi32(_mm_castps_si128(b3), unitRow));
  // x - x is +0 for a finite x and NaN otherwise; NaN compares unequal.
  const __m128 differences =
      _mm_add_ps(_mm_add_ps(_mm_sub_ps(b0, b0), _mm_sub_ps(b1, b1)), _mm_sub_ps(b2, b2));
  const __m128 finite = _mm_cmpeq_ps(differences, _mm_setzero_ps());
  const int rows = _mm_movemask_ps(_mm_and_ps(_mm_castsi128_ps(lastRows), finite)) == 0xF ? 3 : 4;
  for (int i = 0; i < rows; ++i) {
    const float* aRow = a + 4 * i;
    const __m128 p0 = _mm_mul_ps(_mm_set1_ps(aRow[0]), b0);
    const __m128 p1 = _mm_mul_ps(_mm_set1_ps(aRow[1]), b1);
    const __m128 p2 = _mm_mul_ps(_mm_set1_ps(aRow[2]), b2);
    const __m128 p3 = _mm_mul_ps(_mm_set1_ps(aRow[3]), b3);
    _mm_store_ps(result + 4 * i, _mm_add_ps(_mm_add_ps(p0, p1), _mm_add_ps(p2, p3)));
  }
  if (rows == 3) _mm_store_si128(reinterpret_cast<__m128i*>(result + 12), unitRow);
#else
  multiply4x4FPairwise(result, a, b);
#endif
}

// result = m*p with element i = (m[i][0]*x + m[i][1]*y) + (m[i][2]*z + m[i][3]*w).
// All three pointers 16-byte aligned; result may not alias p.
void transform4x1FPairwise(float* result, const float* m, const float* p);
