// Vector kernels behind the 4x4 products and the point transform. Each kernel
// keeps the summation order of its scalar definition, so the vector path and
// the scalar fallback give the same bits.
#pragma once

// The level of vector support the products use; always 2.
int codeHasSSE();

// r = b*a (row-major, 16 floats each): row i of r is the sum over j of row j of
// a scaled by b[i][j], accumulated from j = 0. r may not alias a or b.
void mmul_sse(const float* a, const float* b, float* r);

// result = a*b with element (i, j) = (a[i][0]*b[0][j] + a[i][1]*b[1][j]) +
// (a[i][2]*b[2][j] + a[i][3]*b[3][j]). All three pointers 16-byte aligned;
// result may not alias a or b.
void multiply4x4FPairwise(float* result, const float* a, const float* b);

// result = m*p with element i = (m[i][0]*x + m[i][1]*y) + (m[i][2]*z + m[i][3]*w).
// All three pointers 16-byte aligned; result may not alias p.
void transform4x1FPairwise(float* result, const float* m, const float* p);
