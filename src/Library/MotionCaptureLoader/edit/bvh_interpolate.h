// Doubling the frame rate of a motion: a new frame between every two frames,
// each value the plain mean of its neighbours (angles included, with no
// wrap-around at +-180 degrees).
#pragma once

#include "MotionCaptureLoader/bvh_loader.h"

// F frames become 2F: frame 2i is old frame i, frame 2i + 1 the mean of old
// frames i and i + 1, and the last two frames are both the last old frame; the
// frame time is halved. 0, with nothing changed, for a motion without frames
// (with a message), when 2F frames would not fit the counts, or when memory
// runs out.
int bvh_InterpolateMotion(BVH_MotionCapture* mc);
