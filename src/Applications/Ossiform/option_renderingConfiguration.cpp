/*
 * Turns seventeen option words into the camera record of the run state, then ends the run. The
 * handler picks the words by position and passes them to the fill function, which stores them,
 * composes the view matrix from three axis rotations and the translation, and derives the viewport
 * and projection. The projection call takes the viewport as input, so the viewport is filled
 * first.
 */
#include "Ossiform/option_renderingConfiguration.h"

#include <cmath>

#include "Ossiform/options.h"
#include "matrix/matrixOpenGL.h"

void prepare4x4Human36MRotationMatrix(Matrix4x4OfFloats* rotationMatrix, float rX, float rY,
                                      float rZ) {
  if (rotationMatrix == nullptr) return;
  auto roundedCos = [](float r) { return static_cast<float>(std::cos(static_cast<double>(r))); };
  auto roundedSin = [](float r) { return static_cast<float>(std::sin(static_cast<double>(r))); };
  const float cX = roundedCos(rX), sX = roundedSin(rX);
  const float cY = roundedCos(rY), sY = roundedSin(rY);
  const float cZ = roundedCos(rZ), sZ = roundedSin(rZ);

  // Storage is row by row, for column vectors: with rX = pi/2 the point (0, 1, 0) gets z = sX = 1,
  // so Y turns onto Z.
  Matrix4x4OfFloats rXM;
  create4x4FIdentityMatrix(&rXM);
  rXM.m[5] = cX;
  rXM.m[6] = -sX;
  rXM.m[9] = sX;
  rXM.m[10] = cX;

  Matrix4x4OfFloats rYM;
  create4x4FIdentityMatrix(&rYM);
  rYM.m[0] = cY;
  rYM.m[2] = sY;
  rYM.m[8] = -sY;
  rYM.m[10] = cY;

  Matrix4x4OfFloats rZM;
  create4x4FIdentityMatrix(&rZM);
  rZM.m[0] = cZ;
  rZM.m[1] = -sZ;
  rZM.m[4] = sZ;
  rZM.m[5] = cZ;

  // A column vector meets the rightmost factor first: a point turns about Z, then Y, then X.
  multiplyThree4x4FMatrices(rotationMatrix, &rXM, &rYM, &rZM);
}

int setRenderingConfigurationFromCommandLine(BVH_RendererConfiguration* renderingConfiguration,
                                             float rX, float rY, float rZ, float T0, float T1,
                                             float T2, float fX, float fY, float cX, float cY,
                                             float k1, float k2, float k3, float p1, float p2,
                                             unsigned int width, unsigned int height) {
  if (renderingConfiguration == nullptr) return 0;
  BVH_RendererConfiguration* rc = renderingConfiguration;
  rc->T[0] = T0;
  rc->T[1] = T1;
  rc->T[2] = T2;
  rc->fX = fX;
  rc->fY = fY;
  rc->cX = cX;
  rc->cY = cY;
  rc->k1 = k1;
  rc->k2 = k2;
  rc->k3 = k3;
  rc->p1 = p1;
  rc->p2 = p2;

  // The rotation is written first because the product would overwrite the translation. The angles
  // survive only in this matrix.
  prepare4x4Human36MRotationMatrix(&rc->viewMatrix, rX, rY, rZ);
  rc->viewMatrix.m[3] = T0;
  rc->viewMatrix.m[7] = T1;
  rc->viewMatrix.m[11] = T2;

  rc->viewport[0] = 0;
  rc->viewport[1] = 0;
  // The viewport holds ints; sizes beyond that range are clamped.
  rc->viewport[2] = width > 2147483647u ? 2147483647 : static_cast<int>(width);
  rc->viewport[3] = height > 2147483647u ? 2147483647 : static_cast<int>(height);
  // These keep the unclamped size: a word of -1 gives 4294967295 here but 2147483647 in the
  // viewport.
  rc->width = width;
  rc->height = height;

  buildOpenGLProjectionForIntrinsics(rc->projection.m, rc->viewport, fX, fY, 1.0f, cX, cY, width,
                                     height, 1.0f, 10000.0f);
  rc->isDefined = 1;
  return 1;
}

OptionOutcome optionRenderingConfiguration(OptionCall& call) {
  // Integers are read as signed words; a negative size wraps like the
  // unsigned fields it fills.
  setRenderingConfigurationFromCommandLine(
      &call.state.renderingConfiguration, call.real(1), call.real(2), call.real(3), call.real(4),
      call.real(5), call.real(6), call.real(7), call.real(8), call.real(9), call.real(10),
      call.real(11), call.real(12), call.real(13), call.real(14), call.real(15),
      static_cast<unsigned int>(call.integer(16)), static_cast<unsigned int>(call.integer(17)));
  // A held value ends the run, here with status 0; std::nullopt would let it go on.
  return 0;
}
