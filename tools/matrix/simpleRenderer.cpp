/*
 * Projects 3D points to window coordinates through a stored camera set-up. Once the renderer's
 * fields are filled, simpleRendererInitialize derives the viewport, projection and view matrices
 * that rendering reads. For each pose, simpleRendererPreparePoseMatrices writes the model-view and
 * object rotation into a struct owned by the caller, and the one-point and many-point functions
 * apply it; simpleRendererRender does both steps for a single point. Rendering takes the renderer
 * as const, so its results go only to the caller's memory.
 */
#include "matrix/simpleRenderer.h"

#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // The negated test sends NaN to 0 together with negative sizes.
  if (!(value > 0.0f)) return 0;
  // UINT_MAX becomes 4294967296 as a float, one more than a 32-bit unsigned holds, so the strict
  // test keeps the cast in range.
  if (!(value < static_cast<float>(UINT_MAX))) return UINT_MAX;
  return static_cast<unsigned int>(value);
}

}  // namespace

// Puts the optical centre in the middle of the image, at 320 and 240 for 640 by 480. The matrices
// and viewport are not touched, so simpleRendererInitialize must follow, and removeObjectPosition
// keeps the value it had.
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

// Has to run again after a change of size, intrinsics or depth range, since the matrices are
// derived from the values at the time of the call. A far plane of 0 ends the process inside
// buildOpenGLProjectionForIntrinsics.
int simpleRendererInitialize(simpleRenderer* sr) {
  if (sr == nullptr) return 0;
  sr->viewport[0] = 0;
  sr->viewport[1] = 0;
  sr->viewport[2] = truncateToInt(sr->width);
  sr->viewport[3] = truncateToInt(sr->height);
  buildOpenGLProjectionForIntrinsics(sr->projectionMatrix.m, sr->viewport, sr->fx, sr->fy,
                                     sr->skew, sr->cx, sr->cy, truncateToUnsigned(sr->width),
                                     truncateToUnsigned(sr->height), sr->near, sr->far);
  // Coordinates shrink to a hundredth and Z changes sign: with zero camera offsets, a point at z =
  // 1000 has eye z -10, which gives _glhProjectf a positive divisor. near and far are therefore
  // measured in the shrunken units.
  create4x4FScalingMatrix(&sr->viewMatrix, 0.01f, 0.01f, -0.01f);
  create4x4FIdentityMatrix(&sr->modelMatrix);
  create4x4FIdentityMatrix(&sr->modelViewMatrix);
  return 1;
}

int simpleRendererInitializeFromExplicitConfiguration(simpleRenderer* sr) {
  (void)sr;
  return 1;
}

// The result depends on viewMatrix and the camera offsets, so a pose must be prepared again when
// either changes. One prepared pose serves any number of points.
int simpleRendererPreparePoseMatrices(const simpleRenderer* sr, const float* objectRotation,
                                      unsigned int rotationOrder,
                                      simpleRendererPoseMatrices* pose) {
  if (sr == nullptr || pose == nullptr) return 0;
  Matrix4x4OfFloats model;
  create4x4FModelTransformation(&model, sr->cameraOffsetRotation[0], sr->cameraOffsetRotation[1],
                                sr->cameraOffsetRotation[2], ROTATION_ORDER_RPY,
                                sr->cameraOffsetPosition[0], sr->cameraOffsetPosition[1],
                                sr->cameraOffsetPosition[2], 1.0f, 1.0f, 1.0f);
  multiplyTwo4x4FMatricesS(&pose->modelView, &sr->viewMatrix, &model);

  if (objectRotation != nullptr)
    create4x4FMatrixFromEulerAnglesWithRotationOrder(&pose->objectRotation, objectRotation[0],
                                                     objectRotation[1], objectRotation[2],
                                                     rotationOrder);
  else
    create4x4FIdentityMatrix(&pose->objectRotation);
  return 1;
}

// Turns the point about center3D: the centre is subtracted, the rotation applied and the centre
// added back, unless removeObjectPosition leaves the object at the origin. With no rotation and
// zero offsets, x = 12 and a centre of 10 give 2, then 12 again, or just 2 when the position is
// removed.
int simpleRendererRenderWithPoseMatrices(const simpleRenderer* sr,
                                         const simpleRendererPoseMatrices* pose,
                                         const float* position3D, const float* center3D,
                                         float* output2DX, float* output2DY, float* output2DW) {
  if (sr == nullptr || pose == nullptr || position3D == nullptr || center3D == nullptr ||
      output2DX == nullptr || output2DY == nullptr || output2DW == nullptr)
    return 0;
  Vector4x1OfFloats relative;
  relative.m[0] = position3D[0] - center3D[0];
  relative.m[1] = position3D[1] - center3D[1];
  relative.m[2] = position3D[2] - center3D[2];
  relative.m[3] = 1.0f;
  Vector4x1OfFloats rotated;
  transform3DPointFVectorUsing4x4FMatrix(&rotated, &pose->objectRotation, &relative);

  float point[3];
  for (int i = 0; i < 3; ++i) {
    float v = rotated.m[i];
    if (!sr->removeObjectPosition) v = v + center3D[i];
    point[i] = v + sr->cameraOffsetPosition[i];
  }

  float window[3];
  // On this failure the three outputs keep their values; the four-lane loop below matches that
  // with its keep mask.
  if (!_glhProjectf(point, pose->modelView.m, sr->projectionMatrix.m, sr->viewport, window))
    return 0;
  *output2DX = window[0];
  *output2DY = window[1];
  *output2DW = window[2];
  return 1;
}

// The result tells only whether the arguments were usable; whether a given point was projected is
// in rendered. With SSE2 and a count of 10, two blocks of four cover points 0 to 7 and the
// one-point path takes 8 and 9; without SSE2 it takes all ten.
int simpleRendererRenderPointsWithPoseMatrices(const simpleRenderer* sr,
                                               const simpleRendererPoseMatrices* pose,
                                               const float* center3D, unsigned int count,
                                               const float* positionX, const float* positionY,
                                               const float* positionZ, float* outputX,
                                               float* outputY, float* outputW,
                                               unsigned char* rendered) {
  if (sr == nullptr || pose == nullptr || center3D == nullptr) return 0;
  // Tested before the array pointers, so an empty batch may pass null ones.
  if (count == 0) return 1;
  if (positionX == nullptr || positionY == nullptr || positionZ == nullptr ||
      outputX == nullptr || outputY == nullptr || outputW == nullptr || rendered == nullptr)
    return 0;
  unsigned int i = 0;
#if defined(__SSE2__)
  // Every lane takes the steps of the one-point path in the same order with
  // the same precision, so each lane's result is that path's, bit for bit.
  const float* rotation = pose->objectRotation.m;
  const float* mv = pose->modelView.m;
  const float* P = sr->projectionMatrix.m;
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 zero = _mm_setzero_ps();
  // Flipping the sign bit negates just as the unary minus in _glhProjectf does, zeros included.
  const __m128 signBit = _mm_set1_ps(-0.0f);
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d oneDouble = _mm_set1_pd(1.0);
  const __m128d viewportX = _mm_set1_pd(static_cast<double>(sr->viewport[0]));
  const __m128d viewportY = _mm_set1_pd(static_cast<double>(sr->viewport[1]));
  const __m128d viewportWidth = _mm_set1_pd(static_cast<double>(sr->viewport[2]));
  const __m128d viewportHeight = _mm_set1_pd(static_cast<double>(sr->viewport[3]));
  const __m128 centre[3] = {_mm_set1_ps(center3D[0]), _mm_set1_ps(center3D[1]),
                            _mm_set1_ps(center3D[2])};
  const bool addCentre = !sr->removeObjectPosition;
  auto at = [](const float* m, int index) { return _mm_set1_ps(m[index]); };

  // Window coordinate (c * 0.5 + 0.5) * size + start of four lanes, in double
  // precision two lanes at a time, rounded to single precision.
  auto toWindow = [&](__m128 c, __m128d size, __m128d start) {
    // The conversion takes only the two lower lanes, so the upper two are moved down for high. The
    // return joins the halves in their original order.
    const __m128d low = _mm_cvtps_pd(c);
    const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(c, c));
    const __m128d lowWindow =
        _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(low, half), half), size), start);
    const __m128d highWindow =
        _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(high, half), half), size), start);
    return _mm_movelh_ps(_mm_cvtpd_ps(lowWindow), _mm_cvtpd_ps(highWindow));
  };
  // Keeps the grouping (c + 1) * 0.5 that _glhProjectf uses for depth; writing it like toWindow
  // could round differently.
  auto toDepth = [&](__m128 c) {
    const __m128d low = _mm_cvtps_pd(c);
    const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(c, c));
    const __m128d lowDepth = _mm_mul_pd(_mm_add_pd(low, oneDouble), half);
    const __m128d highDepth = _mm_mul_pd(_mm_add_pd(high, oneDouble), half);
    return _mm_movelh_ps(_mm_cvtpd_ps(lowDepth), _mm_cvtpd_ps(highDepth));
  };

  for (; i + 4 <= count; i += 4) {
    // Unaligned loads, so the arrays need no 16-byte alignment.
    const __m128 relative[3] = {_mm_sub_ps(_mm_loadu_ps(positionX + i), centre[0]),
                                _mm_sub_ps(_mm_loadu_ps(positionY + i), centre[1]),
                                _mm_sub_ps(_mm_loadu_ps(positionZ + i), centre[2])};
    __m128 point[3];
    for (int r = 0; r < 3; ++r) {
      // (M[r][0] x + M[r][1] y) + (M[r][2] z + M[r][3] w), w = 1.
      const __m128 first = _mm_add_ps(_mm_mul_ps(at(rotation, 4 * r + 0), relative[0]),
                                      _mm_mul_ps(at(rotation, 4 * r + 1), relative[1]));
      // The four terms are added as two pairs. Regrouping a float sum can change its rounding,
      // which would part these results from the one-point path.
      const __m128 second = _mm_add_ps(_mm_mul_ps(at(rotation, 4 * r + 2), relative[2]),
                                       _mm_mul_ps(at(rotation, 4 * r + 3), one));
      __m128 v = _mm_add_ps(first, second);
      if (addCentre) v = _mm_add_ps(v, centre[r]);
      point[r] = _mm_add_ps(v, _mm_set1_ps(sr->cameraOffsetPosition[r]));
    }
    __m128 e[4];
    // Here the sums run left to right, as in _glhProjectf, and mv and P are read by columns, while
    // the rotation above is read by rows.
    for (int k = 0; k < 4; ++k)
      e[k] = _mm_add_ps(
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(at(mv, k), point[0]), _mm_mul_ps(at(mv, 4 + k), point[1])),
                     _mm_mul_ps(at(mv, 8 + k), point[2])),
          at(mv, 12 + k));
    __m128 c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = _mm_add_ps(
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(at(P, k), e[0]), _mm_mul_ps(at(P, 4 + k), e[1])),
                     _mm_mul_ps(at(P, 8 + k), e[2])),
          _mm_mul_ps(at(P, 12 + k), e[3]));
    const __m128 w = _mm_xor_ps(e[2], signBit);
    // The division is done in all four lanes, even where w is 0; the infinity or NaN from such a
    // lane is dropped by the keep mask below.
    const __m128 q = _mm_div_ps(one, w);
    const __m128 windowX = toWindow(_mm_mul_ps(c[0], q), viewportWidth, viewportX);
    const __m128 windowY = toWindow(_mm_mul_ps(c[1], q), viewportHeight, viewportY);
    const __m128 windowZ = toDepth(_mm_mul_ps(c[2], q));

    // A lane whose w is exactly 0 keeps its outputs.
    const __m128 keep = _mm_cmpeq_ps(w, zero);
    // keep is all ones in a refused lane and all zeros elsewhere, so the masks take the old value
    // in the first case and the new one in the second.
    auto blend = [&](float* out, __m128 value) {
      const __m128 old = _mm_loadu_ps(out);
      _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(keep, old), _mm_andnot_ps(keep, value)));
    };
    blend(outputX + i, windowX);
    blend(outputY + i, windowY);
    blend(outputW + i, windowZ);
    // One bit per lane, lowest lane first: a value of 4 means lane 2 was refused, so rendered[i +
    // 2] becomes 0 and the other three 1.
    const int kept = _mm_movemask_ps(keep);
    for (int lane = 0; lane < 4; ++lane) rendered[i + lane] = ((kept >> lane) & 1) ? 0 : 1;
  }
#endif
  for (; i < count; ++i) {
    const float position[3] = {positionX[i], positionY[i], positionZ[i]};
    rendered[i] = static_cast<unsigned char>(simpleRendererRenderWithPoseMatrices(
        sr, pose, position, center3D, &outputX[i], &outputY[i], &outputW[i]));
  }
  return 1;
}

// Prepares the pose anew on each call, so for many points in one pose it is cheaper to call
// simpleRendererPreparePoseMatrices once and reuse its result.
int simpleRendererRender(const simpleRenderer* sr, const float* position3D, const float* center3D,
                         const float* objectRotation, unsigned int rotationOrder,
                         float* output2DX, float* output2DY, float* output2DW) {
  if (sr == nullptr || position3D == nullptr || center3D == nullptr || output2DX == nullptr ||
      output2DY == nullptr || output2DW == nullptr)
    return 0;
  // The model-view matrix stays local to the call so that threads sharing the
  // renderer never write to it.
  simpleRendererPoseMatrices pose;
  // The result need not be read: sr has been checked above and pose is a local, so neither pointer
  // is null.
  simpleRendererPreparePoseMatrices(sr, objectRotation, rotationOrder, &pose);
  return simpleRendererRenderWithPoseMatrices(sr, &pose, position3D, center3D, output2DX,
                                              output2DY, output2DW);
}

// Pairs the projection matrix with an identity model-view, so position3D must already be in eye
// coordinates; the view matrix and camera offsets take no part.
int simpleRendererRenderUsingPrecalculatedMatrices(const simpleRenderer* sr,
                                                   const float* position3D, float* output2DX,
                                                   float* output2DY, float* output2DW) {
  if (sr == nullptr || position3D == nullptr || output2DX == nullptr || output2DY == nullptr ||
      output2DW == nullptr)
    return 0;
  Matrix4x4OfFloats modelView;
  create4x4FIdentityMatrix(&modelView);
  // _glhProjectf writes nothing for a point with z = 0, and the caller then receives these zeros
  // together with a result of 1.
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
