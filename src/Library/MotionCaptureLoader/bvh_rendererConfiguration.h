// The camera given on the command line: intrinsics, distortion coefficients
// (stored only), the camera pose and the matrices built from them. All fields
// are zero until the driver sets its defaults.
#pragma once

#include "matrix/matrix4x4Tools.h"

struct BVH_RendererConfiguration {
  int isDefined = 0;  // 1 once --renderingConfiguration has filled the record
  unsigned int width = 0;  // image size in pixels
  unsigned int height = 0;
  float fX = 0.0f;  // focal lengths in pixels
  float fY = 0.0f;
  float cX = 0.0f;  // principal point in pixels
  float cY = 0.0f;
  float k1 = 0.0f;  // radial distortion, not used by any computation
  float k2 = 0.0f;
  float k3 = 0.0f;
  float p1 = 0.0f;  // tangential distortion, not used
  float p2 = 0.0f;
  float T[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // camera translation in elements 0-2
  Matrix4x4OfFloats projection{};  // from the intrinsics, read column-major
  Matrix4x4OfFloats viewMatrix{};  // camera rotation, translation in the last column
  int viewport[4] = {0, 0, 0, 0};  // x, y, width, height
};
