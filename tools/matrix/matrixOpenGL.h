// OpenGL-style camera matrices: the perspective matrix of pinhole intrinsics
// and the projection of a point to window coordinates. The arrays handed to
// the projection are read column-major (row r, column c at index 4c + r).
#pragma once

// Builds the 16-value frustum of the intrinsics (read column-major: an OpenGL
// perspective matrix whose clip W is +z of the eye point) and the viewport
// (0, 0, width, height). Prints the intrinsics; a far plane of exactly 0 ends
// the process with status 1; a degenerate image or depth range is reported and
// the matrix built anyway. `skew` takes no part.
void buildOpenGLProjectionForIntrinsics(float* frustum, int* viewport, float fx, float fy,
                                        float skew, float cx, float cy, unsigned int imageWidth,
                                        unsigned int imageHeight, float nearPlane,
                                        float farPlane);

// Projects position3D (3 floats) through modelview and projection (16 floats,
// column-major) into windowCoordinate (x, y, depth). Returns 0 and writes
// nothing when the point lies in the camera plane (eye z exactly 0), else 1.
int _glhProjectf(const float* position3D, const float* modelview, const float* projection,
                 const int* viewport, float* windowCoordinate);

// The standard column-major frustum and perspective matrices.
void glhFrustumf2(float* matrix, float left, float right, float bottom, float top, float znear,
                  float zfar);
void glhPerspectivef2(float* matrix, float fovyInDegrees, float aspectRatioV, float znear,
                      float zfar);

// result = matrix1 * matrix2 and resultvector = matrix * pvector, column-major.
void MultiplyMatrices4by4OpenGL_FLOAT(float* result, const float* matrix1, const float* matrix2);
void MultiplyMatrixByVector4by4OpenGL_FLOAT(float* resultvector, const float* matrix,
                                            const float* pvector);

// Inverse by Gauss-Jordan elimination with partial pivoting; 0 when a pivot is
// exactly 0, else 1.
int glhInvertMatrixf2(const float* m, float* out);

// Window coordinates back to object coordinates through the inverse of
// projection * modelview; 0 when that is singular or the point maps to W = 0.
int _glhUnProjectf(float winx, float winy, float winz, const float* modelview,
                   const float* projection, const int* viewport, float* objectCoordinate);
