/*
 * Computes 4x4 products and matrix-times-point transforms, with SSE2 intrinsics where the target
 * has them and plain loops elsewhere. Both branches add terms in the same order, so regrouping a
 * sum in one must be mirrored in the other to keep results bit-identical.
 */
#include "matrix/matrixMultiplicationOptimization.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int codeHasSSE() { return 2; }

#if defined(__SSE2__)

void mmul_sse(const float* a, const float* b, float* r) {
  const __m128 a0 = _mm_loadu_ps(a + 0);
  const __m128 a1 = _mm_loadu_ps(a + 4);
  const __m128 a2 = _mm_loadu_ps(a + 8);
  const __m128 a3 = _mm_loadu_ps(a + 12);
  for (int i = 0; i < 4; ++i) {
    const float* bRow = b + 4 * i;
    // For finite a, a bRow of (1, 0, 0, 5) yields row 0 of a plus 5 times its row 3.
    __m128 sum = _mm_mul_ps(_mm_set1_ps(bRow[0]), a0);
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(bRow[1]), a1));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(bRow[2]), a2));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(bRow[3]), a3));
    _mm_storeu_ps(r + 4 * i, sum);
  }
}

void transform4x1FPairwise(float* result, const float* m, const float* p) {
  const __m128 point = _mm_load_ps(p);
  // Row products, then transposed so that column k holds the k-th term of
  // every row: the pairwise sums of the columns are the pairwise row sums.
  __m128 r0 = _mm_mul_ps(_mm_load_ps(m + 0), point);
  __m128 r1 = _mm_mul_ps(_mm_load_ps(m + 4), point);
  __m128 r2 = _mm_mul_ps(_mm_load_ps(m + 8), point);
  __m128 r3 = _mm_mul_ps(_mm_load_ps(m + 12), point);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  // Grouping affects rounding: terms 1e8, 1, -1e8, 1 give 0 in pairs but 1 when summed left to
  // right.
  _mm_store_ps(result, _mm_add_ps(_mm_add_ps(r0, r1), _mm_add_ps(r2, r3)));
}

#else

void mmul_sse(const float* a, const float* b, float* r) {
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c) {
      float sum = b[4 * i + 0] * a[0 + c];
      sum = sum + b[4 * i + 1] * a[4 + c];
      sum = sum + b[4 * i + 2] * a[8 + c];
      sum = sum + b[4 * i + 3] * a[12 + c];
      r[4 * i + c] = sum;
    }
  }
}

void transform4x1FPairwise(float* result, const float* m, const float* p) {
  // Buffered so that writing result cannot change inputs that later rows still read.
  float out[4];
  for (int i = 0; i < 4; ++i) {
    const float first = m[4 * i + 0] * p[0] + m[4 * i + 1] * p[1];
    const float second = m[4 * i + 2] * p[2] + m[4 * i + 3] * p[3];
    out[i] = first + second;
  }
  for (int i = 0; i < 4; ++i) result[i] = out[i];
}

#endif
