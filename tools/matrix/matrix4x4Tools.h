// 4x4 single-precision matrices and the vector helpers built on them.
// Row-major: the element of row r and column c is m[4r + c]; points are column
// vectors multiplied on the right, an affine matrix keeps its translation in
// elements 3, 7 and 11. Angles are degrees at every interface.
#pragma once

struct alignas(16) Matrix4x4OfFloats {
  float m[16];
};

struct alignas(16) Vector4x1OfFloats {
  float m[4];
};
