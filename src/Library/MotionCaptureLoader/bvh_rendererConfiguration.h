// The camera of a run: image size, intrinsics, distortion (stored only) and
// the matrices built from them, and the renderer a dump sets up from it (which
// export/datasetCamera.h tells in OpenCV's convention).
#pragma once

#include "matrix/matrix4x4Tools.h"
#include "matrix/simpleRenderer.h"

struct BVH_RendererConfiguration {
  int isDefined = 0;  // 1 once --renderingConfiguration filled the record
  unsigned int width = 0;
  unsigned int height = 0;
  float fX = 0, fY = 0;
  float cX = 0, cY = 0;
  float k1 = 0, k2 = 0, k3 = 0;  // radial distortion, not applied
  float p1 = 0, p2 = 0;          // tangential distortion, not applied
  float T[4] = {0, 0, 0, 0};
  Matrix4x4OfFloats projection{};
  Matrix4x4OfFloats viewMatrix{};
  int viewport[4] = {0, 0, 0, 0};
};

// The driver's defaults: 1920 x 1080 pixels, the centre at half the image.
inline BVH_RendererConfiguration bvh_defaultRendererConfiguration() {
  BVH_RendererConfiguration config;
  config.width = 1920;
  config.height = 1080;
  config.cX = static_cast<float>(config.width) / 2;
  config.cY = static_cast<float>(config.height) / 2;
  config.fX = 582.18396f;
  config.fY = 582.5292f;
  return config;
}

// Sets the pinhole camera of the run (--camera): image size, focal lengths
// and principal point in pixels. The record stays undefined in the sense of
// isDefined: the dump and the 2D randomizers go on using it.
void bvh_setCameraIntrinsics(BVH_RendererConfiguration* config, unsigned int width,
                             unsigned int height, float fX, float fY, float cX, float cY);

// Sets up a zeroed renderer as the camera of `config`: its size, focal lengths
// and principal point, then its matrices. 1, or 0 for a null argument.
int bvh_setUpRendererForCamera(simpleRenderer* renderer, const BVH_RendererConfiguration* config);
