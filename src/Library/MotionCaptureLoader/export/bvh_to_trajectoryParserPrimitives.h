// The primitives scene script: every joint drawn as a sphere (End Sites as
// cubes) with a connector to its parent, coloured by limb, and moved to its
// forward-kinematics position in every frame.
#pragma once

#include <cstdio>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"

// The object declarations of every joint.
void dumpSphereHeader(const BVH_MotionCapture* mc, FILE* fp);
// The POS lines of one frame from its transform.
void dumpSphereBody(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform, FILE* fp,
                    BVHFrameID fID);
// Writes the whole script to `filename` (a temporary file renamed over it when
// complete); 1, or 0 when the file cannot be created or written.
int dumpBVHToTrajectoryParserPrimitives(const char* filename, const BVH_MotionCapture* mc);
