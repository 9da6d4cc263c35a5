// Unit quaternions: conversions to and from Euler angles, rotation matrices and
// axis-angle pairs, and their product, distance and interpolation. A quaternion
// is four floats stored W first or W last, chosen per call; matrices are
// row-major float arrays. Angles are degrees. Nothing is allocated or kept.
#pragma once

// Array layout of a stored quaternion.
enum quatOrder {
  qWqXqYqZ = 0,  // [W, X, Y, Z]
  qXqYqZqW = 1   // [X, Y, Z, W]
};

// Indices of the W-last layout.
enum quatOrderXYZW { pQX = 0, pQY, pQZ, pQW };

// Row-major indices of a 4x4 and of a 3x3 matrix.
enum matrix4x4Enum {
  m0_0 = 0, m0_1, m0_2, m0_3,
  m1_0, m1_1, m1_2, m1_3,
  m2_0, m2_1, m2_2, m2_3,
  m3_0, m3_1, m3_2, m3_3
};
enum matrix3x3Enum { m0 = 0, m1, m2, m3, m4, m5, m6, m7, m8 };

// Write or read the four parts in the layout `quaternionConvention`; any other
// value prints a message and leaves the destination untouched.
void handleQuaternionPackConvention(float qX, float qY, float qZ, float qW,
                                    float* packedQuaternionOutput, int quaternionConvention);
void handleQuaternionUnpackConvention(const float* packedQuaternionInput, float* qXOut,
                                      float* qYOut, float* qZOut, float* qWOut,
                                      int quaternionConvention);

// Scales the four parts to unit length; 1. A quaternion of zero length cannot
// be scaled: it is left unchanged and the result is 0.
int normalizeQuaternions(float* qX, float* qY, float* qZ, float* qW);

// qA . qB summed left to right.
float innerProductQuaternions(float qAX, float qAY, float qAZ, float qAW, float qBX, float qBY,
                              float qBZ, float qBW);
// Degrees between the two rotations, 2 acos(qA . qB): q and -q are 360 apart.
float anglesBetweenQuaternions(float qAX, float qAY, float qAZ, float qAW, float qBX, float qBY,
                               float qBZ, float qBW);

// Hamilton product A*B (B applied first).
void multiplyQuaternions(float* qXOut, float* qYOut, float* qZOut, float* qWOut, float qAX,
                         float qAY, float qAZ, float qAW, float qBX, float qBY, float qBZ,
                         float qBW);

// Quaternion of the usual right-handed RZ(z)*RY(y)*RX(x), euler = (x, y, z).
void euler2Quaternions(float* quaternions, const float* euler, int quaternionConvention);
// Inverse of euler2Quaternions; an exactly zero denominator is reported as
// gimbal lock and leaves euler unchanged.
void quaternions2Euler(float* euler, const float* quaternions, int quaternionConvention);

// Spherical interpolation of the stored arrays, position by position; no sign
// flip for a negative inner product.
void quaternionSlerp(float* qOut, const float* q0, const float* q1, float t);

// Usual right-handed rotation matrix of the quaternion (not normalised first).
void quaternion2Matrix3x3(float* matrix3x3, const float* quaternions, int quaternionConvention);
void quaternion2Matrix4x4(float* matrix4x4, const float* quaternions, int quaternionConvention);

// Quaternion of a rotation matrix read in the transposed sense: the matrix of q
// gives back the inverse rotation of q.
void matrix4x42Quaternion(float* quaternions, int quaternionConvention, const float* matrix4x4);
void matrix3x32Quaternion(float* quaternions, int quaternionConvention, const float* m3);

// Unit quaternion of a degrees rotation about (xx, yy, zz); the axis is not
// normalised, so its length changes the angle.
void axisAngle2Quaternion(float* quaternionOutput, float xx, float yy, float zz, float a,
                          int quaternionConvention);
// quaternion = r * normalised(quaternion) with r the given axis-angle rotation.
void quaternionRotate(float* quaternion, float rotX, float rotY, float rotZ, float angleDegrees,
                      int quaternionConvention);

// Rotation taking unit vector vA to unit vector vB, written [X, Y, Z, W].
void quaternionFromTwoVectors(float* quaternionOutput, const float* vA, const float* vB);

// Uniform random unit quaternion from the standard generator, written
// [X, Y, Z, W]; nothing when the pointer is null.
void generateRandomQuaternion(float* quaternionOutput);

// Random quaternion within angleDistance degrees of the input. The search is
// bounded: when it finds none, the output is a copy of the input and the
// result 0; a non-positive distance copies the input with a message, result 0.
int stochasticRandomQuaternionWithLessThanAngleDistance(float* quaternionOutput,
                                                        const float* quaternionInput,
                                                        int quaternionConvention,
                                                        float angleDistance);
