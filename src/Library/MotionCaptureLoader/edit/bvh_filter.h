// Pose filters: remove unwanted frames from the loaded motion before a dataset
// is made.
//
// The gimbal-lock filter drops frames in which a joint angle sits close to a
// multiple of 90 degrees. The rule filter places the subject at a fixed
// position and rotation in front of a pinhole camera, projects every frame and
// drops the frames in which every given pair of joints lies inside its
// pixel-distance band; the probe measures the same rules and removes nothing.
//
// Rule words (the command-line words after the option):
//   0-2  root position X, Y, Z forced for the measurement
//   3-5  root rotation X, Y, Z (degrees)
//   6, 7 image width, height (integers)
//   8, 9 focal lengths fX, fY
//   10   number of rules N
//   11 + 4r .. 14 + 4r  rule r: joint A, joint B, minimum and maximum distance
// A rule applies to a frame when both joints exist and minimum < d < maximum
// (both strict) for the distance d of their projections.
#pragma once

#include <span>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"

// Pixel distance between the 2D positions of two joints of a projected pose;
// 0 for a joint index beyond the transform.
float getDistanceBetweenJoints(const BVH_Transform* bvhTransform, BVHJointID jIDA, BVHJointID jIDB);

// Removes every frame with a value from index 6 on (the first six values of a
// frame are never examined) that is above 45 and within `threshold` degrees
// of a multiple of 90. 1, also when nothing was removed; 0 with a message and
// nothing changed when nothing is loaded or the frame flags cannot be
// allocated.
int filterOutPosesThatAreGimbalLocked(BVH_MotionCapture* mc, float threshold);

// Removes the frames whose forced projection matches all N rules. 1, also
// when nothing was removed; 0 with a message and nothing changed for too few
// words or when the frame flags cannot be allocated. The stored root position
// and rotation of every frame are left as they were.
int filterOutPosesThatAreCloseToRules(BVH_MotionCapture* mc, std::span<const char* const> words);

// Echoes the words, then prints every measured distance and the frames that
// match all rules; nothing changes. 1, or 0 for too few words.
int probeForFilterRules(BVH_MotionCapture* mc, std::span<const char* const> words);
