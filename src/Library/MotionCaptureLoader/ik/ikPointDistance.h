// Distances between points in pixels or world units, as the solver's losses
// and the measurements of a solve compare them.
#pragma once

// Inline: every chain loss of the solver sums these.
inline float getSquared2DPointDistance(float x, float y, float xB, float yB) {
  const float dx = x - xB;
  const float dy = y - yB;
  return dx * dx + dy * dy;
}
float get2DPointDistance(float x, float y, float xB, float yB);
float getSquared3DPointDistance(float x, float y, float z, float xB, float yB, float zB);
float get3DPointDistance(float x, float y, float z, float xB, float yB, float zB);
