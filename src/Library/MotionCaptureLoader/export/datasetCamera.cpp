/*
 * Copies a renderer's focal lengths, centre and size into a K, R, t camera and lays such a camera
 * out as JSON; a null renderer gives the all-zero camera.
 */
#include "MotionCaptureLoader/export/datasetCamera.h"

namespace {

unsigned int pixels(float size) {
  // Negated so that NaN gives 0 too. Fractions are cut off: 1919.6 becomes 1919.
  if (!(size > 0.0f)) return 0;
  if (size >= 4294967295.0f) return 4294967295u;
  return static_cast<unsigned int>(size);
}

datasetJson rows3x3(const std::array<float, 9>& m) {
  return datasetJson::array({datasetJson::array({m[0], m[1], m[2]}),
                             datasetJson::array({m[3], m[4], m[5]}),
                             datasetJson::array({m[6], m[7], m[8]})});
}

}  // namespace

datasetCamera datasetCameraOfRenderer(const simpleRenderer* renderer) {
  datasetCamera camera;
  if (renderer == nullptr) return camera;
  camera.K = {renderer->fx, 0.0f, renderer->cx, 0.0f, renderer->fy, renderer->cy, 0.0f, 0.0f, 1.0f};
  // Flips y and z: the world point (1, 2, -5) becomes (1, -2, 5), with positive depth.
  camera.R = {1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, -1.0f};
  camera.t = {0.0f, 0.0f, 0.0f};
  camera.width = pixels(renderer->width);
  camera.height = pixels(renderer->height);
  return camera;
}

datasetJson datasetCameraJson(const datasetCamera& camera) {
  datasetJson json;
  json["K"] = rows3x3(camera.K);
  json["R"] = rows3x3(camera.R);
  json["t"] = camera.t;
  json["width"] = camera.width;
  json["height"] = camera.height;
  return json;
}
