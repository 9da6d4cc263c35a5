#include "MotionCaptureLoader/bvh_rendererConfiguration.h"

void bvh_setCameraIntrinsics(BVH_RendererConfiguration* config, unsigned int width,
                             unsigned int height, float fX, float fY, float cX, float cY) {
  if (config == nullptr) return;
  config->width = width;
  config->height = height;
  config->fX = fX;
  config->fY = fY;
  config->cX = cX;
  config->cY = cY;
}

int bvh_setUpRendererForCamera(simpleRenderer* renderer, const BVH_RendererConfiguration* config) {
  if (renderer == nullptr || config == nullptr) return 0;
  simpleRendererDefaults(renderer, config->width, config->height, config->fX, config->fY);
  // The defaults put the centre at half the image, as the default camera has
  // it; a camera of the command line may put it anywhere.
  renderer->cx = config->cX;
  renderer->cy = config->cY;
  simpleRendererInitialize(renderer);
  return 1;
}

BVH_OpenCVCamera bvh_openCVCamera(const BVH_RendererConfiguration* config) {
  BVH_OpenCVCamera camera;
  if (config == nullptr) return camera;
  camera.width = config->width;
  camera.height = config->height;
  camera.K[0][0] = config->fX;
  camera.K[0][2] = config->cX;
  camera.K[1][1] = config->fY;
  camera.K[1][2] = config->cY;
  camera.K[2][2] = 1.0f;
  // x = cx + fx X / (-Z) and y = cy - fy Y / (-Z) is OpenCV's projection of
  // the camera point (X, -Y, -Z).
  camera.R[0][0] = 1.0f;
  camera.R[1][1] = -1.0f;
  camera.R[2][2] = -1.0f;
  return camera;
}
