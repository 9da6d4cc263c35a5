// Units of length: captures come in millimetres, centimetres, metres or
// inches, and one training set must not mix them. A capture is converted by
// scaling its offsets and its position channels; its unit can be guessed from
// the standing height of its skeleton.
#pragma once

#include <optional>
#include <string_view>

#include "MotionCaptureLoader/bvh_loader.h"

// A unit the conversion knows: its name and its length in metres.
struct bvhLengthUnit {
  const char* name;
  double metres;
};

// mm, cm, m or in; nothing for any other word.
std::optional<bvhLengthUnit> bvh_lengthUnitNamed(std::string_view name);

// The standing height of the skeleton in the capture's units: the extent along
// Y (up in BVH) of its rest pose, end sites included; 0 without joints.
double bvh_restPoseHeight(const BVH_MotionCapture* mc);

// The unit in which `height` makes an adult (1.4 to 2.0 m tall); when none
// does, the unit that comes closest (`fits` is then false).
bvhLengthUnit bvh_guessLengthUnit(double height, bool* fits);

// Multiplies every offset and every position channel value of every frame by
// `factor`. 1, or 0 for an absent capture or a factor that is not a finite
// positive number.
int bvh_scaleLengths(BVH_MotionCapture* mc, double factor);
