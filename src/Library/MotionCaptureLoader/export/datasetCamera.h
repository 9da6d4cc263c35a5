// The camera of a dataset as training code describes one: the intrinsic
// matrix K, the rotation R and translation t from world to camera
// coordinates in OpenCV's convention (x right, y down, z forward), and the
// image size, so that pixel = K (R X + t) divided by its third value.
//
// The dump's pinhole camera sits at the world origin looking along -Z with
// +Y up, and maps a point to x = cx + fx X / -Z, y = cy - fy Y / -Z: that is
// R = diag(1, -1, -1) and t = 0, whatever the world units.
#pragma once

#include <array>

#include "MotionCaptureLoader/export/datasetJson.h"
#include "matrix/simpleRenderer.h"

struct datasetCamera {
  std::array<float, 9> K{};  // row-major
  std::array<float, 9> R{};  // row-major
  std::array<float, 3> t{};
  unsigned int width = 0;
  unsigned int height = 0;
};

datasetCamera datasetCameraOfRenderer(const simpleRenderer* renderer);

// {"K": [[...], [...], [...]], "R": [[...]...], "t": [...], "width", "height"}
datasetJson datasetCameraJson(const datasetCamera& camera);
