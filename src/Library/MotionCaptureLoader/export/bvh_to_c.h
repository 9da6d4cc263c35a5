// C declarations that describe the outputs of a loaded skeleton: string arrays
// with the label of every motion value and of every 3D position, and
// enumerations that give every motion value, every 3D and 2D point coordinate
// and every joint a symbolic index, in the order of the values in a frame and
// of the joints in the hierarchy. Only the skeleton is read, never the motion.
#pragma once

#include <string>

#include "MotionCaptureLoader/bvh_loader.h"

// Writes a note on standard error, then the six blocks of declarations on
// standard output. Nothing is written for an absent capture.
void bvh_print_C_Header(const BVH_MotionCapture* bvhMotion);

// The six blocks as one text, exactly as bvh_print_C_Header prints them.
// Joint names enter the text only in forms the C compiler reads as intended:
// inside string literals with '"', '\\' and non-printable bytes escaped, and
// inside identifiers with every character other than A-Z, 0-9 and '_'
// replaced by '_'. Names made of those characters appear unchanged.
// Every motion value is labelled after the joint and the channel it is, in
// frame order, as the columns of the BVH dataset file are named. Joints whose
// identifiers would be equal (names merged by normalization, or made equal by
// the replaced characters) keep them apart by suffixes "_2", "_3" and so on,
// given in joint order; the first such joint keeps the plain name.
std::string bvh_C_HeaderText(const BVH_MotionCapture* bvhMotion);
