// Randomization and perturbation of a loaded motion, for dataset generation.
//
// The root's position and rotation stand for where the subject stands in front
// of the camera, so randomizing them per frame gives many viewpoints of the
// same poses; perturbing the angles of chosen joints varies the poses; erasing
// joints zeroes their channels and blanks their 2D output. Every operation
// works in place over all frames and draws from the process-wide generator
// (rand) through randomFloatA, in a fixed documented order, so that one seed
// gives one result.
//
// Ranges are three floats. Position element 0, 1, 2 is X, Y, Z; rotation
// element 0 drives the Z rotation channel, 1 the Y and 2 the X (degrees). The
// two bounds of an element may come in either order.
//
// A channel the joint does not declare is never written: the random numbers
// are still drawn (so the draws that follow stay the same) and nothing is
// stored for it.
#pragma once

#include <span>

#include "MotionCaptureLoader/bvh_loader.h"

// A uniform float between the two bounds: maxVal - scale x (maxVal - minVal)
// with scale = rand() / 2^31 in single precision. Equal bounds return minVal
// without drawing; swapped bounds are put in order first.
float randomFloatA(float minVal, float maxVal);

// Adds a fresh randomFloatA(start, end) to the chosen channels of the first
// numberOfValues joints named in jointNames, independently per value and
// frame (frame after frame, channels in mID order). specificChannel 0 chooses
// every channel of a joint, k >= 1 only its k-th. 1 when every name was
// found; found joints are changed even when another name is missing. Fewer
// names than numberOfValues is refused (0) before anything changes.
int bvh_PerturbJointAnglesRangeNamed(BVH_MotionCapture* mc, unsigned int numberOfValues,
                                     float start, float end, unsigned int specificChannel,
                                     std::span<const char* const> jointNames);
// bvh_PerturbJointAnglesRangeNamed over the names argv[iplus2 + 1] ..
// argv[iplus2 + numberOfValues]; a list that runs past argv is refused.
int bvh_PerturbJointAnglesRange(BVH_MotionCapture* mc, unsigned int numberOfValues, float start,
                                float end, unsigned int specificChannel,
                                std::span<const char* const> argv, unsigned int iplus2);
// bvh_PerturbJointAnglesRangeNamed over [-deviation/2, deviation/2] on every
// channel.
int bvh_PerturbJointAnglesNamed(BVH_MotionCapture* mc, unsigned int numberOfValues, float deviation,
                                std::span<const char* const> jointNames);
// bvh_PerturbJointAnglesNamed over argv as for bvh_PerturbJointAnglesRange.
int bvh_PerturbJointAngles(BVH_MotionCapture* mc, unsigned int numberOfValues, float deviation,
                           std::span<const char* const> argv, unsigned int iplus2);

// Replaces value mID of every frame with randomFloatA(start, end). 0 without a
// lookup table, and 0 with nothing changed (and a message) for an mID that is
// not a value of a frame.
int bvh_RandomizeSingleMIDInRange(BVH_MotionCapture* mc, BVHMotionChannelID mID, float start,
                                  float end);

// Zeroes every channel of the first numberOfValues joints named in jointNames
// in every frame and sets their erase2DCoordinates flag (with
// includeEndSites, their End Site's as well). 1 when every name was found;
// fewer names than numberOfValues is refused (0).
int bvh_eraseJointsNamed(BVH_MotionCapture* mc, unsigned int numberOfValues,
                         unsigned int includeEndSites, std::span<const char* const> jointNames);
// bvh_eraseJointsNamed over the names argv[iplus1 + 1] ..
// argv[iplus1 + numberOfValues].
int bvh_eraseJoints(BVH_MotionCapture* mc, unsigned int numberOfValues,
                    unsigned int includeEndSites, std::span<const char* const> argv,
                    unsigned int iplus1);

// One frame of one joint: X, Y, Z position drawn in that order.
int bvh_RandomizePositionsOfFrameBasedOn3D(BVH_MotionCapture* mc, BVHJointID jID, BVHFrameID fID,
                                           const float minimumPosition[3],
                                           const float maximumPosition[3]);
// One frame of one joint: three angles r0, r1, r2 drawn in that order, stored
// as Z, Y, X rotation, or for a quaternion joint converted with
// euler2Quaternions from (r2, r1, r0) and stored as W, X, Y, Z. Nothing for a
// joint without rotation channels.
int bvh_RandomizeRotationsOfFrameBasedOn3D(BVH_MotionCapture* mc, BVHJointID jID, BVHFrameID fID,
                                           const float minimumRotation[3],
                                           const float maximumRotation[3]);
// Every frame's root position; 0 with a message and nothing changed when the
// root has no position channels.
int bvh_RandomizePositionsBasedOn3D(BVH_MotionCapture* mc, const float minimumPosition[3],
                                    const float maximumPosition[3]);
// Every frame's root rotation; 0 with nothing changed when the root has no
// rotation channels.
int bvh_RandomizeRotationsBasedOn3D(BVH_MotionCapture* mc, const float minimumRotation[3],
                                    const float maximumRotation[3]);
// Positions of all frames, then (only when that worked) rotations of all frames.
int bvh_RandomizePositionRotation(BVH_MotionCapture* mc, const float minimumPosition[3],
                                  const float minimumRotation[3], const float maximumPosition[3],
                                  const float maximumRotation[3]);
// Per frame, one draw picks range A (below 0.5) or B; the root's rotation and
// then its position are drawn from that range.
int bvh_RandomizePositionRotation2Ranges(
    BVH_MotionCapture* mc, const float minimumPositionRangeA[3],
    const float minimumRotationRangeA[3], const float maximumPositionRangeA[3],
    const float maximumRotationRangeA[3], const float minimumPositionRangeB[3],
    const float minimumRotationRangeB[3], const float maximumPositionRangeB[3],
    const float maximumRotationRangeB[3]);

// Back-projects pixel (x2D, y2D) at depth `depthValue` through a pinhole camera.
void transform2DFProjectedPointTo3DPoint(float fX, float fY, float cX, float cY, unsigned int width,
                                         unsigned int height, float x2D, float y2D,
                                         float depthValue, float* x3D, float* y3D);

// Per frame: a depth, then a pixel of the central region of the image (the
// middle five sevenths of the width, the middle half of the height); the root
// is put at that depth behind that pixel. Then the root rotations of all frames
// are drawn from the range. 0 with nothing changed (and a message) for an
// image without pixels.
int bvh_RandomizePositionFrom2D(BVH_MotionCapture* mc, const float minimumRotation[3],
                                const float maximumRotation[3], float minimumDepth,
                                float maximumDepth, float fX, float fY, float cX, float cY,
                                unsigned int width, unsigned int height);
// bvh_RandomizePositionFrom2D with range A, then per frame one draw picks
// range A (below 0.5) or B and the root rotation is drawn again from it.
int bvh_RandomizePositionFrom2DRotation2Ranges(
    BVH_MotionCapture* mc, const float minimumRotationRangeA[3],
    const float maximumRotationRangeA[3], const float minimumRotationRangeB[3],
    const float maximumRotationRangeB[3], float minimumDepth, float maximumDepth, float fX,
    float fY, float cX, float cY, unsigned int width, unsigned int height);
