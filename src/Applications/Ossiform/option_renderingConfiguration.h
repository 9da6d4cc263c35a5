// The camera option: a rotation in radians, a translation, pinhole intrinsics,
// distortion coefficients and the image size fill the driver's camera record.
#pragma once

#include "MotionCaptureLoader/bvh_rendererConfiguration.h"
#include "matrix/matrix4x4Tools.h"

// rotationMatrix = rXM * rYM * rZM, the usual right-handed rotations about X,
// Y and Z by rX, rY, rZ radians (sines and cosines in double precision,
// rounded to float).
void prepare4x4Human36MRotationMatrix(Matrix4x4OfFloats* rotationMatrix, float rX, float rY,
                                      float rZ);

// Fills the record: the words as given, viewMatrix = the rotation with T0, T1,
// T2 in its last column, viewport (0, 0, width, height), the projection of the
// intrinsics (skew 1, near 1, far 10000) and isDefined = 1. Returns 0 for a
// null record, else 1. Ending the run is left to the caller.
int setRenderingConfigurationFromCommandLine(BVH_RendererConfiguration* renderingConfiguration,
                                             float rX, float rY, float rZ, float T0, float T1,
                                             float T2, float fX, float fY, float cX, float cY,
                                             float k1, float k2, float k3, float p1, float p2,
                                             unsigned int width, unsigned int height);
