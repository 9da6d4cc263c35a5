/*
 * Converts captures between units of length and guesses the unit from the skeleton's size. The
 * guess takes a height, such as the one measured on the rest pose, and tries each entry of the
 * unit table against the range of adult heights. Scaling multiplies offsets and position channels
 * by the same factor, so skeleton and movement stay in proportion.
 */
#include "MotionCaptureLoader/edit/bvh_units.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/bvh_loader_selection.h"

namespace {

const bvhLengthUnit units[] = {{"mm", 0.001}, {"cm", 0.01}, {"m", 1.0}, {"in", 0.0254}};

// The heights of an adult, in metres.
constexpr double kShortestAdult = 1.4;
constexpr double kTallestAdult = 2.0;

bool isPosition(char channelType) {
  return channelType == BVH_POSITION_X || channelType == BVH_POSITION_Y ||
         channelType == BVH_POSITION_Z;
}

}  // namespace

std::optional<bvhLengthUnit> bvh_lengthUnitNamed(std::string_view name) {
  for (const bvhLengthUnit& unit : units)
    if (name == unit.name) return unit;
  return std::nullopt;
}

double bvh_restPoseHeight(const BVH_MotionCapture* mc) {
  if (mc == nullptr) return 0;
  const std::size_t joints = mc->jointHierarchySize;
  if (joints == 0) return 0;
  // Parents come before their children; the root stands at its offset.
  std::vector<double> y(joints, 0.0);
  double lowest = 0, highest = 0;
  for (std::size_t j = 0; j < joints; j++) {
    const BVH_Joint& joint = mc->jointHierarchy[j];
    // A parent index that does not precede the joint has no height computed yet, so such a joint
    // is placed at its own offset, like the root.
    const bool child = !joint.isRoot && joint.parentJoint < j;
    y[j] = (child ? y[joint.parentJoint] : 0.0) + static_cast<double>(joint.offset[1]);
    // The first joint seeds both limits; otherwise the initial zeros would count as a point of the
    // skeleton.
    if (j == 0 || y[j] < lowest) lowest = y[j];
    if (j == 0 || y[j] > highest) highest = y[j];
  }
  const double height = highest - lowest;
  return std::isfinite(height) ? height : 0;
}

bvhLengthUnit bvh_guessLengthUnit(double height, bool* fits) {
  // Centimetres are the fallback: for a zero or negative height no distance is finite, so nothing
  // replaces this entry.
  const bvhLengthUnit* best = &units[1];
  double bestDistance = INFINITY;
  for (const bvhLengthUnit& unit : units) {
    const double metres = height * unit.metres;
    // The ranges do not overlap across the table, so at most one unit fits: 170 fits only as cm
    // (1.70 m), 70 only as inches (1.78 m).
    if (metres >= kShortestAdult && metres <= kTallestAdult) {
      if (fits != nullptr) *fits = true;
      return unit;
    }
    // How far from the range, as a ratio: the units differ by factors.
    const double distance = metres > 0 ? std::fabs(std::log(metres / std::sqrt(kShortestAdult * kTallestAdult)))
                                       : INFINITY;
    // A height of 100 fits nothing: as cm it is 1.00 m (distance 0.51), as inches 2.54 m (0.42),
    // so inches win.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &unit;
    }
  }
  if (fits != nullptr) *fits = false;
  return *best;
}

int bvh_scaleLengths(BVH_MotionCapture* mc, double factor) {
  if (mc == nullptr || !std::isfinite(factor) || !(factor > 0)) return 0;
  // Done first, so that a refusal here leaves the motion values untouched.
  if (!bvh_scaleAllOffsets(mc, static_cast<float>(factor))) return 0;
  const unsigned int values = mc->numberOfValuesPerFrame;
  // The channel layout is the same for all frames, so the position channels are collected once.
  // Rotations are left out because angles do not depend on the unit of length.
  std::vector<BVHMotionChannelID> positions;
  for (BVHMotionChannelID mID = 0; mID < values && mID < mc->motionToJointLookup.size(); mID++)
    if (isPosition(mc->motionToJointLookup[mID].channelID)) positions.push_back(mID);
  const unsigned int frames = bvh_framesHeld(mc);
  for (BVHFrameID fID = 0; fID < frames; fID++) {
    const std::span<float> pose = bvh_mutablePose(mc, fID);
    for (const BVHMotionChannelID mID : positions)
      if (mID < pose.size())
        pose[mID] = static_cast<float>(static_cast<double>(pose[mID]) * factor);
  }
  return 1;
}
