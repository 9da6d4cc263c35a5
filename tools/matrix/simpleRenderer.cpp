#include "matrix/simpleRenderer.h"

#include <climits>

#include "matrix/matrixOpenGL.h"

namespace {

// Pixel sizes are stored as floats; these conversions clamp what an int or an
// unsigned cannot hold instead of converting out of range.
int truncateToInt(float value) {
  if (value != value) return 0;
  if (!(value > static_cast<float>(INT_MIN))) return INT_MIN;
  if (!(value < static_cast<float>(INT_MAX))) return INT_MAX;
  return static_cast<int>(value);
}

unsigned int truncateToUnsigned(float value) {
  if (!(value > 0.0f)) return 0;
  if (!(value < static_cast<float>(UINT_MAX))) return UINT_MAX;
  return static_cast<unsigned int>(value);
}

}  // namespace

int simpleRendererDefaults(simpleRenderer* sr, unsigned int width, unsigned int height, float fX,
                           float fY) {
  if (sr == nullptr) return 0;
  sr->width = static_cast<float>(width);
  sr->height = static_cast<float>(height);
  sr->fx = fX;
  sr->fy = fY;
  sr->skew = 0.0f;
  sr->cx = static_cast<float>(width) / 2.0f;
  sr->cy = static_cast<float>(height) / 2.0f;
  sr->near = 1.0f;
  sr->far = 10000.0f;
  for (int i = 0; i < 4; ++i) {
    sr->cameraOffsetPosition[i] = 0.0f;
    sr->cameraOffsetRotation[i] = 0.0f;
  }
  return 1;
}

int simpleRendererInitialize(simpleRenderer* sr) {
  if (sr == nullptr) return 0;
  sr->viewport[0] = 0;
  sr->viewport[1] = 0;
  sr->viewport[2] = truncateToInt(sr->width);
  sr->viewport[3] = truncateToInt(sr->height);
  buildOpenGLProjectionForIntrinsics(sr->projectionMatrix.m, sr->viewport, sr->fx, sr->fy,
                                     sr->skew, sr->cx, sr->cy, truncateToUnsigned(sr->width),
                                     truncateToUnsigned(sr->height), sr->near, sr->far);
  create4x4FScalingMatrix(&sr->viewMatrix, 0.01f, 0.01f, -0.01f);
  create4x4FIdentityMatrix(&sr->modelMatrix);
  create4x4FIdentityMatrix(&sr->modelViewMatrix);
  return 1;
}

int simpleRendererInitializeFromExplicitConfiguration(simpleRenderer* sr) {
  (void)sr;
  return 1;
}

int simpleRendererRender(const simpleRenderer* sr, const float* position3D, const float* center3D,
                         const float* objectRotation, unsigned int rotationOrder,
                         float* output2DX, float* output2DY, float* output2DW) {
  if (sr == nullptr || position3D == nullptr || center3D == nullptr || output2DX == nullptr ||
      output2DY == nullptr || output2DW == nullptr)
    return 0;
  // The model-view matrix stays local to the call so that threads sharing the
  // renderer never write to it.
  Matrix4x4OfFloats model;
  create4x4FModelTransformation(&model, sr->cameraOffsetRotation[0], sr->cameraOffsetRotation[1],
                                sr->cameraOffsetRotation[2], ROTATION_ORDER_RPY,
                                sr->cameraOffsetPosition[0], sr->cameraOffsetPosition[1],
                                sr->cameraOffsetPosition[2], 1.0f, 1.0f, 1.0f);
  Matrix4x4OfFloats modelView;
  multiplyTwo4x4FMatricesS(&modelView, &sr->viewMatrix, &model);

  Matrix4x4OfFloats objectRotationMatrix;
  if (objectRotation != nullptr)
    create4x4FMatrixFromEulerAnglesWithRotationOrder(&objectRotationMatrix, objectRotation[0],
                                                     objectRotation[1], objectRotation[2],
                                                     rotationOrder);
  else
    create4x4FIdentityMatrix(&objectRotationMatrix);

  Vector4x1OfFloats relative;
  relative.m[0] = position3D[0] - center3D[0];
  relative.m[1] = position3D[1] - center3D[1];
  relative.m[2] = position3D[2] - center3D[2];
  relative.m[3] = 1.0f;
  Vector4x1OfFloats rotated;
  transform3DPointFVectorUsing4x4FMatrix(&rotated, &objectRotationMatrix, &relative);

  float point[3];
  for (int i = 0; i < 3; ++i) {
    float v = rotated.m[i];
    if (!sr->removeObjectPosition) v = v + center3D[i];
    point[i] = v + sr->cameraOffsetPosition[i];
  }

  float window[3];
  if (!_glhProjectf(point, modelView.m, sr->projectionMatrix.m, sr->viewport, window)) return 0;
  *output2DX = window[0];
  *output2DY = window[1];
  *output2DW = window[2];
  return 1;
}

int simpleRendererRenderUsingPrecalculatedMatrices(const simpleRenderer* sr,
                                                   const float* position3D, float* output2DX,
                                                   float* output2DY, float* output2DW) {
  if (sr == nullptr || position3D == nullptr || output2DX == nullptr || output2DY == nullptr ||
      output2DW == nullptr)
    return 0;
  Matrix4x4OfFloats modelView;
  create4x4FIdentityMatrix(&modelView);
  float window[3] = {0.0f, 0.0f, 0.0f};
  _glhProjectf(position3D, modelView.m, sr->projectionMatrix.m, sr->viewport, window);
  *output2DX = window[0];
  *output2DY = window[1];
  *output2DW = window[2];
  return 1;
}

int simpleRendererMultiRenderUsingPrecalculatedMatrices(const simpleRenderer* sr,
                                                        const float* position3DVector,
                                                        unsigned int numberOf3DPoints,
                                                        float* output2DX, float* output2DY,
                                                        float* output2DW) {
  (void)sr;
  (void)position3DVector;
  (void)numberOf3DPoints;
  (void)output2DX;
  (void)output2DY;
  (void)output2DW;
  return 0;
}
