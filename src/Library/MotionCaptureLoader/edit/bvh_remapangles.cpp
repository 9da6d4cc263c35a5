/*
 * Brings angles into a centred range and edits the rotation order that joints declare. The two
 * swap edits share one pattern: an unchecked worker in the unnamed namespace changes the joints,
 * and the public function runs it through bvh_checkedEdit under its own name. A swap touches the
 * joint's channelRotationOrder and nothing else, so channel types and motion values still follow
 * the earlier layout.
 */
#include "MotionCaptureLoader/edit/bvh_remapangles.h"

#include <cmath>
#include <cstdio>

#include "MotionCaptureLoader/bvh_loader_invariants.h"

float bvh_constrainAngleCentered0(float angle, unsigned int flipOrientation) {
  // Shifting by 180 lets one fmod wrap the range: 190 becomes 370, then 10, then -170. fmod keeps
  // the sign of its dividend, so a negative sum is mirrored instead: -190 gives -10 and then 170.
  const double shifted = static_cast<double>(angle) + 180.0;
  const double centered =
      shifted < 0 ? 180.0 - std::fmod(-shifted, 360.0) : std::fmod(shifted, 360.0) - 180.0;
  float result = static_cast<float>(centered);
  if (flipOrientation) {
    // Turning towards zero keeps the result in range: -170 becomes 10 and 10 becomes -170.
    if (result < 0)
      result += 180.0f;
    else if (result > 0)
      result -= 180.0f;
    else
      result = 180.0f;
  }
  return result;
}

float bvh_RemapAngleCentered0(float angle, unsigned int /*constrainOrientation*/) {
  fprintf(stderr, "bvh_RemapAngleCentered0: Did not change angle using deprecated code..\n");
  return angle;
}

namespace {

bool declares(const BVH_Joint& joint, unsigned int rotationOrder) {
  // The order is stored in a char, which may be signed; without the cast a code above 127 would
  // widen to a huge unsigned value and never match.
  return static_cast<unsigned char>(joint.channelRotationOrder) == rotationOrder;
}

int swapJointRotationAxisUnchecked(BVH_MotionCapture* mc, unsigned int inputRotationOrder,
                                   unsigned int swappedRotationOrder) {
  if (mc == nullptr || mc->jointHierarchy.empty()) return 0;
  for (BVHJointID j = 0; j < mc->jointHierarchySize; j++) {
    BVH_Joint& joint = mc->jointHierarchy[j];
    if (declares(joint, inputRotationOrder))
      joint.channelRotationOrder = static_cast<char>(swappedRotationOrder);
  }
  // Success means there was a hierarchy to go through, even if no joint declared the input order.
  return 1;
}

int swapJointNameRotationAxisUnchecked(BVH_MotionCapture* mc, const char* jointName,
                                       unsigned int inputRotationOrder,
                                       unsigned int swappedRotationOrder) {
  BVHJointID jID = 0;
  if (!bvh_getJointIDFromJointName(mc, jointName, &jID)) return 0;
  BVH_Joint& joint = mc->jointHierarchy[jID];
  // Unlike the swap over all joints, a joint that declares another order counts as failure here
  // and stays as it is.
  if (!declares(joint, inputRotationOrder)) return 0;
  joint.channelRotationOrder = static_cast<char>(swappedRotationOrder);
  return 1;
}

}  // namespace

// The public edits: each confirms that the capture is still consistent.

int bvh_swapJointRotationAxis(BVH_MotionCapture* mc, unsigned int inputRotationOrder,
                              unsigned int swappedRotationOrder) {
  return bvh_checkedEdit(mc, "bvh_swapJointRotationAxis", [&] {
    return swapJointRotationAxisUnchecked(mc, inputRotationOrder, swappedRotationOrder);
  });
}

int bvh_swapJointNameRotationAxis(BVH_MotionCapture* mc, const char* jointName,
                                  unsigned int inputRotationOrder,
                                  unsigned int swappedRotationOrder) {
  return bvh_checkedEdit(mc, "bvh_swapJointNameRotationAxis", [&] {
    return swapJointNameRotationAxisUnchecked(mc, jointName, inputRotationOrder,
                                              swappedRotationOrder);
  });
}
