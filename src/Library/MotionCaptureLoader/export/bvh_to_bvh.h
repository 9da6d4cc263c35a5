// Writing a motion capture as a BVH text file that the reader loads back: the
// hierarchy in index order (nesting rebuilt from each joint's hierarchyLevel),
// every channel of every joint, and every frame up to numberOfFrames. A joint
// is closed where the next joint's level is not deeper than its own, so a
// joint without children (or a lone root) gets its closing brace too.
// Every channel is written as the word the reader turns back into the same
// channel: the rotations of a joint the reader marked as Rodrigues as
// "Xrodrigues", "Yrodrigues", "Zrodrigues", and a channel whose word the
// reader did not know as the one word "Unknown", which it does not know either.
#pragma once

#include <string>

#include "MotionCaptureLoader/bvh_loader.h"

// Creates or replaces `bvhFilename`. 1 when the whole file was written; 0 for
// an absent capture, a capture whose motion holds fewer values than its
// frames need or whose levels are deeper than its joint count, a file that
// cannot be created, or any write or close error.
// A failed call leaves no partial file and an existing file unchanged.
int dumpBVHToBVH(const char* bvhFilename, const BVH_MotionCapture* mc);

// The pieces of the hierarchy section, appended to `out`.
// ROOT/JOINT/End Site line, opening brace, OFFSET and (unless an End Site)
// CHANNELS line of joint jID; 0 when the joint does not exist.
int writeBVHHierarchyOpenningSection(std::string& out, const BVH_MotionCapture* mc,
                                     BVHJointID jID);
// One closing brace for each level from upperLevel down to lowerLevel, both
// included, each indented by its level.
int writeBVHHierarchyClosingSection(std::string& out, const BVH_MotionCapture* mc,
                                    unsigned int lowerLevel, unsigned int upperLevel);
// Two spaces per level.
void indent(std::string& out, unsigned int level);
// 1 when the value lies strictly between -0.00001 and 0.00001 (compared in
// double precision); such values are written as "0".
int valueIsZero(float value);
