// Joint-name normalization: after every load, the joints the tool recognises
// get names from one short lower-case vocabulary (hip, abdomen, chest, lhip,
// ... rhand), and limb flags and torso immunity are derived from the names.
#pragma once

#include "MotionCaptureLoader/bvh_loader.h"

int bvh_renameJointsForCompatibility(BVH_MotionCapture* bvhMotion);
int bvh_setLimbFlags(BVH_MotionCapture* bvhMotion);
int bvh_setTorsoImmunityForJoints(BVH_MotionCapture* bvhMotion);

// Every joint name in lower case (the hashes follow). 1; 0 without a capture.
int bvh_renameJointsToLowercase(BVH_MotionCapture* bvhMotion);
