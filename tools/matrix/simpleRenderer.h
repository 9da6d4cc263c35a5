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
// The matrices a render call builds before it projects a point: the
// model-view of the camera offsets and the object rotation. They depend on the
// renderer and the rotation only, so a caller projecting many points under the
// same rotation (every joint of a pose) builds them once and keeps them to
// itself, which leaves the shared renderer untouched.
struct alignas(16) simpleRendererPoseMatrices {
  Matrix4x4OfFloats modelView{};
  Matrix4x4OfFloats objectRotation{};
};

// Builds the matrices of simpleRendererRender for objectRotation (3 degrees or
// null) in rotationOrder; 1 (0 for null pointers).
int simpleRendererPreparePoseMatrices(const simpleRenderer* sr, const float* objectRotation,
                                      unsigned int rotationOrder,
                                      simpleRendererPoseMatrices* pose);
// simpleRendererRender with matrices built beforehand: the same steps, the same
// results bit for bit, the same 0 for a point in the camera plane.
int simpleRendererRenderWithPoseMatrices(const simpleRenderer* sr,
                                         const simpleRendererPoseMatrices* pose,
                                         const float* position3D, const float* center3D,
                                         float* output2DX, float* output2DY, float* output2DW);

// The same for `count` points given as separate X, Y and Z arrays, all about
// one centre: point i gives exactly what simpleRendererRenderWithPoseMatrices
// gives for it. Where that call would write its outputs, outputX[i],
// outputY[i] and outputW[i] receive them and rendered[i] is 1; a point in the
// camera plane leaves its three outputs as they were and gets rendered[i] = 0.
// Points are projected four at a time where the processor allows it.
int simpleRendererRenderPointsWithPoseMatrices(const simpleRenderer* sr,
                                               const simpleRendererPoseMatrices* pose,
                                               const float* center3D, unsigned int count,
                                               const float* positionX, const float* positionY,
                                               const float* positionZ, float* outputX,
                                               float* outputY, float* outputW,
                                               unsigned char* rendered);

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
