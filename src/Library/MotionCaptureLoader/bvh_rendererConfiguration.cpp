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
