// The TRI scene script: a line-based script for an external scene renderer
// that animates a rigged human mesh. Per frame it holds one MOVE line for the
// whole body (taken from the root joint) and one POSE line per associated
// joint carrying the joint's three rotation angles through the joint
// association table (signs and offsets, calculate/bvh_to_tri_pose.h).
// docs/scene-scripts.md explains the scripts and where a mesh can be found.
#pragma once

#include <cstdio>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_to_tri_pose.h"

// Written after "#" in the second line of both scene scripts, and as the
// mesh download address of the TRI script: the page of this repository that
// describes the scripts.
inline constexpr const char* sceneScriptDocumentationAddress = "docs/scene-scripts.md";

// Writes the POSE lines of frame fID; 1.
int dumpBVHJointToTP(FILE* fp, const BVH_MotionCapture* mc, const bvhToTRI* bvhtri,
                     BVHFrameID fID);
// Writes the whole script to `filename` (a temporary file renamed over it when
// complete); 1, or 0 when the file cannot be created or written.
// `includeSpheres` is not read.
int dumpBVHToTrajectoryParserTRI(const char* filename, const BVH_MotionCapture* mc,
                                 const bvhToTRI* bvhtri, unsigned int usePosition,
                                 unsigned int includeSpheres);
