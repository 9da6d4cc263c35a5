// A pinhole camera: intrinsics, an optional camera offset and the matrices of
// an OpenGL-style pipeline. The camera sits at the world origin looking along
// -Z with +X right and +Y up; pixel coordinates start at the top-left corner.
// With no offset and no object rotation a point (X, Y, Z), Z < 0, lands at
// x = cx + fx*X/(-Z), y = cy - fy*Y/(-Z).
//
// Set-up: zero the record, then simpleRendererDefaults and
// simpleRendererInitialize. Render calls only read the record, so any number of
// threads may render through one renderer at the same time.
#pragma once

#include "matrix/matrix4x4Tools.h"

struct alignas(16) simpleRenderer {
  float fx = 0.0f;  // focal lengths in pixels
  float fy = 0.0f;
  float skew = 0.0f;  // stored only
  float cx = 0.0f;    // principal point in pixels
  float cy = 0.0f;
  float near = 0.0f;  // clipping planes, in units after the view scaling
  float far = 0.0f;
  float width = 0.0f;  // image size in pixels
  float height = 0.0f;
  float cameraOffsetPosition[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // X, Y, Z added to every point
  float cameraOffsetRotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // roll-pitch-yaw degrees X, Y, Z
  int removeObjectPosition = 0;  // non-zero: do not add the centre back after rotating
  Matrix4x4OfFloats projectionMatrix{};  // read column-major
  Matrix4x4OfFloats viewMatrix{};        // scaling by (0.01, 0.01, -0.01)
  Matrix4x4OfFloats modelMatrix{};       // identity
  Matrix4x4OfFloats modelViewMatrix{};   // identity; each render call keeps its own
  int viewport[4] = {0, 0, 0, 0};        // x, y, width, height
};

// Intrinsics: size, focal lengths, centre at half the image, near 1, far
// 10000, zero offsets; 1 (0 for a null renderer).
int simpleRendererDefaults(simpleRenderer* sr, unsigned int width, unsigned int height, float fX,
                           float fY);
// Viewport, projection, view, model and model-view matrices; 1 (0 for null).
int simpleRendererInitialize(simpleRenderer* sr);
// Kept for callers that fill the matrices themselves; does nothing, 1.
int simpleRendererInitializeFromExplicitConfiguration(simpleRenderer* sr);

// Projects position3D (3 floats) rotated by objectRotation (3 degrees or null)
// in rotationOrder about center3D (3 floats) to window x, y and depth. The
// depth is 1 at the near plane, 0 at the far plane, negative behind the camera
// and above 1 inside the near plane. Returns 0 with the outputs untouched when
// the point lies in the camera plane, else 1.
int simpleRendererRender(const simpleRenderer* sr, const float* position3D, const float* center3D,
                         const float* objectRotation, unsigned int rotationOrder,
                         float* output2DX, float* output2DY, float* output2DW);
// Projects position3D with the stored projection and an identity model-view;
// a point that cannot be projected gives (0, 0, 0). 1 (0 for null pointers).
int simpleRendererRenderUsingPrecalculatedMatrices(const simpleRenderer* sr,
                                                   const float* position3D, float* output2DX,
                                                   float* output2DY, float* output2DW);
// Not supported: does nothing and returns 0.
int simpleRendererMultiRenderUsingPrecalculatedMatrices(const simpleRenderer* sr,
                                                        const float* position3DVector,
                                                        unsigned int numberOf3DPoints,
                                                        float* output2DX, float* output2DY,
                                                        float* output2DW);
