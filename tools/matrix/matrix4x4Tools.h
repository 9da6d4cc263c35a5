// 4x4 single-precision matrices and the vector helpers built on them.
// Row-major: the element of row r and column c is m[4r + c]; points are column
// vectors multiplied on the right, an affine matrix keeps its translation in
// elements 3, 7 and 11. Angles are degrees at every interface.
//
// Numeric contract: every step is rounded to the precision the code names, in
// the order the code writes it, and the build keeps floating-point contraction
// off, so two builds on the same maths library produce bit-identical matrices.
// Functions keep no state, allocate nothing and write through pointers.
//
// The angles and the construction and copying of matrices are defined in
// matrix4x4Tools.cpp, the products and transforms in matrix4x4Products.cpp,
// the tests and printing in matrix4x4Checks.cpp.
#pragma once

#include "matrix/matrixMultiplicationOptimization.h"

struct alignas(16) Matrix4x4OfFloats {
  float m[16];
};

struct alignas(16) Vector4x1OfFloats {
  float m[4];
};

// Element indices by one-based row and column.
enum mat4x4Item {
  I11 = 0, I12, I13, I14,
  I21, I22, I23, I24,
  I31, I32, I33, I34,
  I41, I42, I43, I44
};

// Element indices in storage order.
enum mat4x4EItem {
  e0 = 0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15
};

// Rotation kinds of the Euler builder and of the model transformation. Values
// 1-6 and 8 equal the BVH channel rotation orders so a joint's order can be
// passed unchanged; value 7 is roll-pitch-yaw here.
enum ROTATION_ORDER {
  ROTATION_ORDER_NONE = 0,
  ROTATION_ORDER_XYZ,
  ROTATION_ORDER_XZY,
  ROTATION_ORDER_YXZ,
  ROTATION_ORDER_YZX,
  ROTATION_ORDER_ZXY,
  ROTATION_ORDER_ZYX,
  ROTATION_ORDER_RPY,
  ROTATION_ORDER_RODRIGUES,
  ROTATION_ORDER_NUMBER_OF_NAMES
};

// Names of the orders for diagnostics; the last entry names any invalid order.
extern const char* const ROTATION_ORDER_NAMESA[ROTATION_ORDER_NUMBER_OF_NAMES + 1];

// ---------------------------------------------------------------- angles ---
// Degrees to radians: the angle times 0.017453293005625408 in double
// precision, rounded to single.
float degrees_to_radF(float degrees);

// ------------------------------------------------ construction, copying ---
// Inline: forward kinematics makes these for every joint of every pose.
inline void create4x4FIdentityMatrix(Matrix4x4OfFloats* m) {
  *m = Matrix4x4OfFloats{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                          0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
}
void create4x4FIdentityMatrixDirect(float* m);  // 16 floats; null does nothing
inline void create4x4FTranslationMatrix(Matrix4x4OfFloats* m, float x, float y, float z) {
  *m = Matrix4x4OfFloats{{1.0f, 0.0f, 0.0f, x, 0.0f, 1.0f, 0.0f, y,
                          0.0f, 0.0f, 1.0f, z, 0.0f, 0.0f, 0.0f, 1.0f}};
}
void create4x4FScalingMatrix(Matrix4x4OfFloats* m, float scaleX, float scaleY, float scaleZ);

// Elementary rotations, the transposes of the usual right-handed ones: RX(a)
// turns a column vector by -a about X. An angle of exactly 0 gives the identity.
void create4x4FRotationX(Matrix4x4OfFloats* m, float degrees);
void create4x4FRotationY(Matrix4x4OfFloats* m, float degrees);
void create4x4FRotationZ(Matrix4x4OfFloats* m, float degrees);

// Orders 1-6: product of the elementary rotations in the order the name spells,
// evaluated as A*(B*C) skipping factors whose angle is exactly 0. Order 7 is
// roll = Z, pitch = Y, yaw = X; order 8 a Rodrigues vector in degrees. All three
// angles 0 gives the identity for any order; an unknown order prints an error
// and gives the identity.
void create4x4FMatrixFromEulerAnglesWithRotationOrder(Matrix4x4OfFloats* m, float degreesEulerX,
                                                      float degreesEulerY, float degreesEulerZ,
                                                      unsigned int rotationOrder);

// Usual right-handed rotation by +angle about the axis (not normalised).
void create4x4FRotationMatrix(Matrix4x4OfFloats* m, float angle, float x, float y, float z);
// roll about Z * (yaw about Y * pitch about X).
void doRPYTransformationF(Matrix4x4OfFloats* m, float rollInDegrees, float pitchInDegrees,
                          float yawInDegrees);
// Usual right-handed rotation by |r| about r (degrees); identity below 1e-5 rad.
// 0 when m is null, else 1.
int create4x4FMatrixFromRodriguez(Matrix4x4OfFloats* m, float rodriguezX, float rodriguezY,
                                  float rodriguezZ);
// Transpose of the usual rotation matrix of the quaternion (qX, qY, qZ, qW).
void create4x4FQuaternionMatrix(Matrix4x4OfFloats* m, float qX, float qY, float qZ, float qW);

// Closed forms: the order-XYZ matrix, the order-ZXY matrix, and the usual
// right-handed RZ(z)*RY(y)*RX(x) (the transpose of the order-XYZ matrix). No
// special case for zero angles.
void create4x4FMatrixFromEulerAnglesXYZAllInOne(Matrix4x4OfFloats* m, float eulX, float eulY,
                                                float eulZ);
void create4x4FMatrixFromEulerAnglesZXY(Matrix4x4OfFloats* m, float eulX, float eulY, float eulZ);
void create4x4FMatrixFromEulerAnglesZYX(Matrix4x4OfFloats* m, float eulX, float eulY, float eulZ);

// T * (R * S), leaving out an absent translation (all zero), rotation (all
// angles zero or order >= 9) or scaling (all factors 1). Null does nothing.
void create4x4FModelTransformation(Matrix4x4OfFloats* m, float rotationX, float rotationY,
                                   float rotationZ, unsigned int rotationOrder, float x, float y,
                                   float z, float scaleX, float scaleY, float scaleZ);

// R * T(-translation) with R = rot(-X axis) * (rot(-Y axis) * rot(-Z axis)).
void create4x4FCameraModelViewMatrixForRendering(Matrix4x4OfFloats* m,
                                                 float rotationX_angleDegrees,
                                                 float rotationY_angleDegrees,
                                                 float rotationZ_angleDegrees,
                                                 float translationX_angleDegrees,
                                                 float translationY_angleDegrees,
                                                 float translationZ_angleDegrees);

// Copies; nothing happens when a pointer is null.
void copy4x4FMatrix(float* out, const float* in);
void copy4x4DMatrix(double* out, const double* in);
void copy3x3FMatrixTo4x4F(float* out, const float* in);  // 9 floats row-major in
void copy4x4FMatrixTo4x4D(double* out, const float* in);
void copy4x4DMatrixTo4x4F(float* out, const double* in);
int transpose4x4FMatrix(float* m);   // in place; 0 when null
int transpose4x4DMatrix(double* m);  // in place; 0 when null

// ------------------------------------------------ products, transforms ---
// The result may not alias an operand except in the buffered form.
// Vector product: element (i, j) = (a0*b0 + a1*b1) + (a2*b2 + a3*b3).
inline int multiplyTwo4x4FMatricesS(Matrix4x4OfFloats* result, const Matrix4x4OfFloats* matrixA,
                                    const Matrix4x4OfFloats* matrixB) {
  multiply4x4FPairwiseAffine(result->m, matrixA->m, matrixB->m);
  return 1;
}
// Plain product summed left to right; 0 when a pointer is null.
int multiplyTwo4x4FMatrices_Naive(float* result, const float* matrixA, const float* matrixB);
// Vector product on unaligned operands that may alias the result; 0 on null.
int multiplyTwo4x4FMatricesBuffered(float* result, const float* matrixA, const float* matrixB);
// A*(B*C); 0 when a pointer is null.
int multiplyThree4x4FMatrices(Matrix4x4OfFloats* result, const Matrix4x4OfFloats* matrixA,
                              const Matrix4x4OfFloats* matrixB, const Matrix4x4OfFloats* matrixC);
// A*(B*C) leaving out the factors marked identity; 0 when a pointer is null.
int multiplyThree4x4FMatricesWithIdentityHints(Matrix4x4OfFloats* result,
                                               const Matrix4x4OfFloats* matrixA,
                                               int matrixAIsIdentity,
                                               const Matrix4x4OfFloats* matrixB,
                                               int matrixBIsIdentity,
                                               const Matrix4x4OfFloats* matrixC,
                                               int matrixCIsIdentity);
// A*(B*(C*D)); 0 when a pointer is null.
int multiplyFour4x4FMatrices(Matrix4x4OfFloats* result, const Matrix4x4OfFloats* matrixA,
                             const Matrix4x4OfFloats* matrixB, const Matrix4x4OfFloats* matrixC,
                             const Matrix4x4OfFloats* matrixD);
// Double-precision plain products; 0 when a pointer is null.
int multiplyTwo4x4DMatrices(double* result, const double* matrixA, const double* matrixB);
int multiplyThree4x4DMatrices(double* result, const double* matrixA, const double* matrixB,
                              const double* matrixC);

// M*p by the vector method, no division by W; nothing when a pointer is null.
// The int result carries no information (always 0).
int transform3DPointFVectorUsing4x4FMatrix(Vector4x1OfFloats* resultPoint3D,
                                           const Matrix4x4OfFloats* transformation4x4,
                                           const Vector4x1OfFloats* point3D);
// M*p summed as ((m3*w + m0*x) + m1*y) + m2*z, then divided by W; 0 when a
// pointer is null or the resulting W is exactly 0.
int transform3DPointFVectorUsing4x4FMatrix_Naive(float* resultPoint3D,
                                                 const float* transformation4x4,
                                                 const float* point3D);
// Direction (W must be exactly 0) through the 3x3 block, then X and Y divided
// by a non-zero Z; 0 on null or non-zero W.
int transform3DNormalVectorUsing3x3FPartOf4x4FMatrix(float* resultPoint3D,
                                                     const float* transformation4x4,
                                                     const float* point3D);
// Divide X, Y, Z by W in place; 0 (with a message) when W is exactly 0.
int normalize3DPointFVector(float* vec);
int normalize3DPointDVector(double* vec);

float det4x4FMatrix(const float* mat);
// Adjugate times 1/det; a determinant of exactly 0 copies mat and returns 0.
int invert4x4FMatrix(Matrix4x4OfFloats* result, const Matrix4x4OfFloats* mat);

// ------------------------------------------------ tests and printing ---
// 1 when *element equals value or lies strictly within 0.0001 of it.
int floatPEq(const float* element, float value);
int is4x4FIdentityMatrix(const float* m);
int is4x4FIdentityMatrixS(const Matrix4x4OfFloats* m);
int is4x4FIdentityMatrixPercisionCompensating(const Matrix4x4OfFloats* m);
int is4x4FZeroMatrix(const float* m);

// Roll, pitch, yaw in radians of a rotation matrix.
void convert4x4FMatrixToRPY(const Matrix4x4OfFloats* m, float* roll, float* pitch, float* yaw);

// Matrices on standard error, only when forcePrint is non-zero.
void print4x4FMatrix(const char* str, const float* matrix4x4, int forcePrint);
void print4x4DMatrix(const char* str, const double* matrix4x4, int forcePrint);
void print4x4FMathematicaMatrix(const char* str, const float* matrix4x4, int forcePrint);
