/*
 * Straight-line distances in 2D and 3D, each the square root of a squared distance.
 */
#include "MotionCaptureLoader/ik/ikPointDistance.h"

#include <cmath>

float get2DPointDistance(float x, float y, float xB, float yB) {
  return std::sqrt(getSquared2DPointDistance(x, y, xB, yB));
}

// Skips the root: (0,0,0) to (1,2,2) gives 1 + 4 + 4 = 9, where get3DPointDistance gives 3.
float getSquared3DPointDistance(float x, float y, float z, float xB, float yB, float zB) {
  const float dx = x - xB;
  const float dy = y - yB;
  const float dz = z - zB;
  return dx * dx + dy * dy + dz * dz;
}

float get3DPointDistance(float x, float y, float z, float xB, float yB, float zB) {
  return std::sqrt(getSquared3DPointDistance(x, y, z, xB, yB, zB));
}
