/*
 * Edits the stored frame values of a loaded capture in place, either with values drawn from rand()
 * or with zeros. Edits by joint name first turn the names into a mask over the values of one
 * frame, then apply that mask to each frame bvh_framesHeld reports. Edits of the root go frame by
 * frame through two helpers that draw their numbers first and then store them by channel type,
 * dropping channels the joint does not declare. Since the generator is shared by the whole
 * process, the order and number of draws is part of the result for a given seed. The public edits
 * at the end run the Unchecked bodies inside bvh_checkedEdit, and some bodies call other public
 * edits, so those checks nest.
 */
#include "MotionCaptureLoader/edit/bvh_randomize.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/bvh_loader_selection.h"
#include "matrix/quaternions.h"

// Counts down from the upper bound: a draw of 0 returns maxVal. For bounds 20 and 10, the swap
// gives 10 to 20 and a magnitude of 10; a draw of 2^29 gives scale 0.25 and the result 17.5.
float randomFloatA(float minVal, float maxVal) {
  // This return uses up no random number, so making one element of a range constant shifts every
  // later draw of the same seed.
  if (minVal == maxVal) return minVal;
  if (minVal > maxVal) std::swap(minVal, maxVal);
  const float magnitude = maxVal - minVal;
  // rand() reaches 2^31 - 1, which rounds to 2^31 as a float: scale lies in [0, 1].
  const float scale = static_cast<float>(rand()) / 2147483648.0f;
  const float value = maxVal - scale * magnitude;
  // Single precision rounding of the subtraction can leave the result slightly outside the bounds.
  // The two messages only report that; the value is returned as computed, without clamping.
  if (value < minVal)
    fprintf(stderr, "randomFloat(%0.2f,%0.2f)=>%0.2f TOO SMALL\n", minVal, maxVal, value);
  else if (value > maxVal)
    fprintf(stderr, "randomFloat(%0.2f,%0.2f)=>%0.2f TOO BIG\n", minVal, maxVal, value);
  return value;
}

namespace {

// One draw of the generator as a float in [0, 1], the choice between two ranges.
float drawHalf() { return static_cast<float>(rand()) / 2147483648.0f; }

// The root joint, when the capture has one.
const BVH_Joint* rootJoint(const BVH_MotionCapture* mc) {
  // The result points into jointHierarchy and is not a copy, so it is usable only while that
  // storage stays where it is. Callers must handle null.
  return bvh_isValidJoint(mc, mc->rootJointID) ? &mc->jointHierarchy[mc->rootJointID] : nullptr;
}

// True when the joint's CHANNELS line declares the channel type. The lookup
// table answers mID 0 for any other type, so a store of it would overwrite
// the frame's first value.
bool declaresChannel(const BVH_MotionCapture* mc, BVHJointID jID, unsigned int type) {
  if (!bvh_isValidJoint(mc, jID)) return false;
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  // The loop stops at the smaller of the declared count and the stored array, so a count larger
  // than the array reads nothing past its end. The cast keeps a type code above 127 from being
  // sign-extended before the comparison.
  for (unsigned int c = 0; c < joint.loadedChannels && c < joint.channelType.size(); c++)
    if (static_cast<unsigned char>(joint.channelType[c]) == type) return true;
  return false;
}

// Callers draw their numbers before calling this, so a dropped store does not change the random
// sequence. The frame number is handed on as given; the loops in this code keep it below
// bvh_framesHeld.
void storeChannel(BVH_MotionCapture* mc, BVHJointID jID, BVHFrameID fID, unsigned int type,
                  float value) {
  if (declaresChannel(mc, jID, type)) bvh_setJointChannelAtFrame(mc, jID, fID, type, value);
}

// One flag per value of a frame, for the joints named in a list.
using ValueMask = std::vector<unsigned char>;

// Turns a failed allocation into a false result, so that the edits can return 0 before any value
// or joint flag has changed. On success the mask has exactly numberOfValuesPerFrame entries, all
// clear, and its size then serves as the bound of the loops over mID.
bool allocateMask(const BVH_MotionCapture* mc, ValueMask& mask) {
  try {
    mask.assign(mc->numberOfValuesPerFrame, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The owner joint of value mID, when the lookup table has that value.
bool ownsValue(const BVH_MotionCapture* mc, BVHMotionChannelID mID, BVHJointID jID) {
  // The size test must come first: callers loop over all values of a frame, and a lookup table
  // that is empty or shorter than that then simply owns nothing.
  return mID < mc->motionToJointLookup.size() && mc->motionToJointLookup[mID].jointID == jID;
}

// True when `names` holds `count` names, none of them missing.
bool holdsNames(std::span<const char* const> names, unsigned int count) {
  // Without this test the loop could read past the end of the span. Names beyond count are
  // ignored, and a count of 0 is accepted even with an empty list.
  if (names.size() < count) return false;
  for (std::size_t k = 0; k < count; k++)
    if (names[k] == nullptr) return false;
  return true;
}

}  // namespace

// Only selects the names and forwards them. With iplus2 = 4 and numberOfValues = 2 the names are
// argv[5] and argv[6].
int bvh_PerturbJointAnglesRange(BVH_MotionCapture* mc, unsigned int numberOfValues, float start,
                                float end, unsigned int specificChannel,
                                std::span<const char* const> argv, unsigned int iplus2) {
  return bvh_PerturbJointAnglesRangeNamed(mc, numberOfValues, start, end, specificChannel,
                                          bvh_listedNames(argv, iplus2, numberOfValues));
}

namespace {

// Works in two passes: names to mask, then mask to values. Because the mask merges the names, a
// joint listed twice is perturbed once, and the order of the names has no influence on which value
// gets which draw.
int perturbJointAnglesRangeNamedUnchecked(BVH_MotionCapture* mc, unsigned int numberOfValues,
                                          float start, float end, unsigned int specificChannel,
                                          std::span<const char* const> jointNames) {
  if (mc == nullptr) return 0;
  fprintf(stderr,
          "\nRandomizing %u Joint Angles @ channel %u in the range [%0.2f,%0.2f] deviation\n",
          numberOfValues, specificChannel, start, end);
  // This test covers the whole list before the first draw, so a refused call leaves both the
  // motion and the random sequence untouched.
  if (!holdsNames(jointNames, numberOfValues)) return 0;
  ValueMask mask;
  if (!allocateMask(mc, mask)) return 0;
  fprintf(stderr, "Randomizing : ");
  bool allFound = true;
  for (unsigned int k = 0; k < numberOfValues; k++) {
    const char* name = jointNames[k];
    fprintf(stderr, "\033[32m%s \033[0m", name);
    BVHJointID jID = 0;
    if (!bvh_getJointIDFromJointNameNocase(mc, name, &jID)) {
      fprintf(stderr, "\033[31m%s(not found) \033[0m", name);
      allFound = false;
      continue;
    }
    // Counts the joint's own values from 1 in mID order. For a joint that owns mIDs 6, 7 and 8,
    // specificChannel 2 marks only mID 7. A number above the joint's channel count marks nothing,
    // yet the joint still counts as found.
    unsigned int channel = 0;
    for (BVHMotionChannelID mID = 0; mID < mask.size(); mID++) {
      if (!ownsValue(mc, mID, jID)) continue;
      channel++;
      if (specificChannel == 0) {
        mask[mID] = 1;
        fprintf(stderr, "%u ", mID);
      } else if (channel == specificChannel) {
        mask[mID] = 1;
        fprintf(stderr, "Specific(%u) ", mID);
      }
    }
  }
  fprintf(stderr, "\n");
  // The marked values in mID order: one draw each, frame after frame.
  std::vector<std::size_t> marked;
  // Collecting the marked indices once, in ascending order, spares the frame loop a test of every
  // value and fixes the order of draws within a frame.
  for (std::size_t mID = 0; mID < mask.size(); mID++)
    if (mask[mID]) marked.push_back(mID);
  const unsigned int frames = bvh_framesHeld(mc);
  const std::size_t valuesPerFrame = mc->numberOfValuesPerFrame;
  // The index is a size_t so that the product with valuesPerFrame is not computed in 32 bits on a
  // 64-bit platform. With 6 values per frame, frame 2 starts at value 12; bvh_framesHeld
  // guarantees that each such row is completely stored.
  for (std::size_t f = 0; f < frames; f++) {
    float* frame = mc->motionValues.data() + f * valuesPerFrame;
    // The draw is added to the existing value, so repeated calls accumulate. With start equal to
    // end this is a constant offset that uses no draws.
    for (const std::size_t mID : marked) frame[mID] += randomFloatA(start, end);
  }
  return allFound;
}

}  // namespace

int bvh_PerturbJointAngles(BVH_MotionCapture* mc, unsigned int numberOfValues, float deviation,
                           std::span<const char* const> argv, unsigned int iplus2) {
  return bvh_PerturbJointAnglesNamed(mc, numberOfValues, deviation,
                                     bvh_listedNames(argv, iplus2, numberOfValues));
}

namespace {

// The deviation is the full width of the range: 10 gives offsets from -5 to 5. A negative
// deviation gives the same range, because randomFloatA puts the bounds in order. The 0 passed as
// specificChannel selects all channels of each joint.
int perturbJointAnglesNamedUnchecked(BVH_MotionCapture* mc, unsigned int numberOfValues,
                                     float deviation, std::span<const char* const> jointNames) {
  const float half = deviation / 2;
  fprintf(stderr, "Asked to randomize %u Joint Angles using a %0.2f (+- %0.2f) deviation\n",
          numberOfValues, deviation, half);
  return bvh_PerturbJointAnglesRangeNamed(mc, numberOfValues, -half, half, 0, jointNames);
}

}  // namespace

namespace {

int randomizeSingleMIDInRangeUnchecked(BVH_MotionCapture* mc, BVHMotionChannelID mID, float start,
                                       float end) {
  if (mc == nullptr || mc->motionToJointLookup.empty()) return 0;
  // Both limits are needed. The table size protects the lookup that follows, and the values per
  // frame protect the writes: a larger mID would land in the row of the next frame, or past the
  // end in the last one.
  if (mID >= mc->numberOfValuesPerFrame || mID >= mc->motionToJointLookup.size()) {
    fprintf(stderr,
            "\033[31mbvh_RandomizeSingleMIDInRange: mID %u is not one of the %u values of a "
            "frame, nothing changed\n\033[0m",
            mID, mc->numberOfValuesPerFrame);
    return 0;
  }
  const BVHJointID jID = mc->motionToJointLookup[mID].jointID;
  // The joint name is used only in the message, so a value whose owner is not a valid joint is
  // still randomized.
  const char* name = bvh_isValidJoint(mc, jID) ? mc->jointHierarchy[jID].jointName.c_str() : "";
  const unsigned int frames = bvh_framesHeld(mc);
  fprintf(stderr,
          "\033[32mAsked to randomize Joint %s (jID=%u) using range %0.2f - %0.2f across %u "
          "frames\n\033[0m",
          name, jID, start, end, mc->numberOfFrames);
  const std::size_t valuesPerFrame = mc->numberOfValuesPerFrame;
  // Overwrites the old value, unlike the perturbing edits, which add to it. The loop covers the
  // frames actually held, which can be fewer than the frame count printed in the message above.
  for (std::size_t f = 0; f < frames; f++)
    mc->motionValues[f * valuesPerFrame + mID] = randomFloatA(start, end);
  return 1;
}

}  // namespace

int bvh_eraseJoints(BVH_MotionCapture* mc, unsigned int numberOfValues,
                    unsigned int includeEndSites, std::span<const char* const> argv,
                    unsigned int iplus1) {
  return bvh_eraseJointsNamed(mc, numberOfValues, includeEndSites,
                              bvh_listedNames(argv, iplus1, numberOfValues));
}

namespace {

// Marks the values of all the named joints first and zeroes them in one pass over the frames
// afterwards. It draws no random numbers, so erasing joints between two randomizations does not
// change what the second one produces.
int eraseJointsNamedUnchecked(BVH_MotionCapture* mc, unsigned int numberOfValues,
                              unsigned int includeEndSites,
                              std::span<const char* const> jointNames) {
  if (mc == nullptr) return 0;
  fprintf(stderr, "Asked to erase %u Joint Angles\n", numberOfValues);
  if (!holdsNames(jointNames, numberOfValues)) return 0;
  ValueMask mask;
  if (!allocateMask(mc, mask)) return 0;
  fprintf(stderr, "Erasing : ");
  // Adds a joint's values to the shared mask. It is called for the joint and, on request, for its
  // End Site, and marking a value twice has no further effect.
  const auto markValuesOf = [&](BVHJointID jID, bool print) {
    for (BVHMotionChannelID mID = 0; mID < mask.size(); mID++) {
      if (!ownsValue(mc, mID, jID)) continue;
      mask[mID] = 1;
      if (print) fprintf(stderr, "%u ", mID);
    }
  };
  bool allFound = true;
  for (unsigned int k = 0; k < numberOfValues; k++) {
    const char* name = jointNames[k];
    BVHJointID jID = 0;
    if (!bvh_getJointIDFromJointNameNocase(mc, name, &jID)) {
      fprintf(stderr, "\033[31m%s(not found) \033[0m", name);
      allFound = false;
      continue;
    }
    fprintf(stderr, "\033[32m%s \033[0m", name);
    // The flag is set as soon as the name is resolved, so joints found earlier or later in the
    // list stay flagged and get zeroed even when another name is missing and the result is 0.
    mc->jointHierarchy[jID].erase2DCoordinates = 1;
    markValuesOf(jID, true);
    BVHJointID endSite = 0;
    if (includeEndSites && bhv_jointGetEndSiteChild(mc, jID, &endSite)) {
      mc->jointHierarchy[endSite].erase2DCoordinates = 1;
      fprintf(stderr, "\033[32mEndSite_%s \033[0m", name);
      markValuesOf(endSite, false);  // End Sites have no channels
    }
  }
  fprintf(stderr, "\n");
  const unsigned int frames = bvh_framesHeld(mc);
  const std::size_t valuesPerFrame = mc->numberOfValuesPerFrame;
  // The mask has valuesPerFrame entries, so one mID indexes both the mask and the row. When the
  // capture holds no complete frame, this loop does nothing and only the joint flags have changed.
  for (std::size_t f = 0; f < frames; f++)
    for (std::size_t mID = 0; mID < valuesPerFrame; mID++)
      if (mask[mID]) mc->motionValues[f * valuesPerFrame + mID] = 0.0f;
  return allFound;
}

}  // namespace

// Draws all three numbers before storing any, in separate statements, because C++ leaves the
// evaluation order of function arguments unspecified. It returns 1 even when nothing could be
// stored, so callers that need to know must check the joint's channels themselves. It is not
// wrapped in bvh_checkedEdit.
int bvh_RandomizePositionsOfFrameBasedOn3D(BVH_MotionCapture* mc, BVHJointID jID, BVHFrameID fID,
                                           const float minimumPosition[3],
                                           const float maximumPosition[3]) {
  const float x = randomFloatA(minimumPosition[0], maximumPosition[0]);
  const float y = randomFloatA(minimumPosition[1], maximumPosition[1]);
  const float z = randomFloatA(minimumPosition[2], maximumPosition[2]);
  storeChannel(mc, jID, fID, BVH_POSITION_X, x);
  storeChannel(mc, jID, fID, BVH_POSITION_Y, y);
  storeChannel(mc, jID, fID, BVH_POSITION_Z, z);
  return 1;
}

int bvh_RandomizeRotationsOfFrameBasedOn3D(BVH_MotionCapture* mc, BVHJointID jID, BVHFrameID fID,
                                           const float minimumRotation[3],
                                           const float maximumRotation[3]) {
  // Leaves before drawing, so here a joint without rotation channels uses no random numbers,
  // whereas the position helper draws regardless.
  if (!bvh_isValidJoint(mc, jID) || !mc->jointHierarchy[jID].hasRotationalChannels) return 1;
  const float r0 = randomFloatA(minimumRotation[0], maximumRotation[0]);
  const float r1 = randomFloatA(minimumRotation[1], maximumRotation[1]);
  const float r2 = randomFloatA(minimumRotation[2], maximumRotation[2]);
  if (mc->jointHierarchy[jID].hasQuaternionRotation) {
    // The range elements run Z, Y, X while this array runs X, Y, Z, hence the reversal. A fixed
    // range of (90, 0, 0), a turn about Z, becomes {0, 0, 90}.
    const float euler[3] = {r2, r1, r0};
    float quaternion[4] = {0, 0, 0, 0};
    euler2Quaternions(quaternion, euler, qWqXqYqZ);
    // The indices follow the qWqXqYqZ order requested in the conversion, with W first. Changing
    // that argument means changing these four stores as well.
    storeChannel(mc, jID, fID, BVH_ROTATION_W, quaternion[0]);
    storeChannel(mc, jID, fID, BVH_ROTATION_X, quaternion[1]);
    storeChannel(mc, jID, fID, BVH_ROTATION_Y, quaternion[2]);
    storeChannel(mc, jID, fID, BVH_ROTATION_Z, quaternion[3]);
  } else {
    // Drawn angles (10, 20, 30) are stored as Z = 10, Y = 20 and X = 30.
    storeChannel(mc, jID, fID, BVH_ROTATION_Z, r0);
    storeChannel(mc, jID, fID, BVH_ROTATION_Y, r1);
    storeChannel(mc, jID, fID, BVH_ROTATION_X, r2);
  }
  return 1;
}

namespace {

int randomizePositionsBasedOn3DUnchecked(BVH_MotionCapture* mc, const float minimumPosition[3],
                                         const float maximumPosition[3]) {
  if (mc == nullptr) return 0;
  fprintf(stderr, "Randomizing Positions of %u frames based on 3D coordinates\n",
          mc->numberOfFrames);
  fprintf(stderr, "min(%0.2f,%0.2f,%0.2f) ", minimumPosition[0], minimumPosition[1],
          minimumPosition[2]);
  fprintf(stderr, "max(%0.2f,%0.2f,%0.2f)\n", maximumPosition[0], maximumPosition[1],
          maximumPosition[2]);
  const BVH_Joint* root = rootJoint(mc);
  // This has to be tested here: for a root without position channels the per-frame helper would
  // draw, store nothing and still return 1, and the edit would look successful.
  if (root == nullptr || !root->hasPositionalChannels) {
    fprintf(stderr,
            "bvh_RandomizePositionsBasedOn3D: Cannot be done without positional channels on root "
            "joint\n");
    return 0;
  }
  const unsigned int frames = bvh_framesHeld(mc);
  for (BVHFrameID f = 0; f < frames; f++)
    bvh_RandomizePositionsOfFrameBasedOn3D(mc, mc->rootJointID, f, minimumPosition,
                                           maximumPosition);
  return 1;
}

}  // namespace

namespace {

int randomizeRotationsBasedOn3DUnchecked(BVH_MotionCapture* mc, const float minimumRotation[3],
                                         const float maximumRotation[3]) {
  if (mc == nullptr) return 0;
  fprintf(stderr, "Randomizing Rotations of %u frames based on 3D coordinates\n",
          mc->numberOfFrames);
  fprintf(stderr, "min(%0.2f,%0.2f,%0.2f)", minimumRotation[0], minimumRotation[1],
          minimumRotation[2]);
  fprintf(stderr, "max(%0.2f,%0.2f,%0.2f)", maximumRotation[0], maximumRotation[1],
          maximumRotation[2]);
  const BVH_Joint* root = rootJoint(mc);
  // Unlike the position edit, this one returns 0 without a message of its own about the missing
  // channels.
  if (root == nullptr || !root->hasRotationalChannels) return 0;
  const unsigned int frames = bvh_framesHeld(mc);
  for (BVHFrameID f = 0; f < frames; f++)
    bvh_RandomizeRotationsOfFrameBasedOn3D(mc, mc->rootJointID, f, minimumRotation,
                                           maximumRotation);
  return 1;
}

}  // namespace

namespace {

// All positions are drawn before the first rotation, so one seed gives other values than an edit
// that draws both per frame. If the rotation step returns 0, the positions already written stay
// changed.
int randomizePositionRotationUnchecked(BVH_MotionCapture* mc, const float minimumPosition[3],
                                       const float minimumRotation[3],
                                       const float maximumPosition[3],
                                       const float maximumRotation[3]) {
  if (!bvh_RandomizePositionsBasedOn3D(mc, minimumPosition, maximumPosition)) return 0;
  return bvh_RandomizeRotationsBasedOn3D(mc, minimumRotation, maximumRotation);
}

}  // namespace

namespace {

void printRange(const float minimumPosition[3], const float minimumRotation[3],
                const float maximumPosition[3], const float maximumRotation[3]) {
  fprintf(stderr, "min(Pos[%0.2f,%0.2f,%0.2f],Rot[%0.2f,%0.2f,%0.2f])\n", minimumPosition[0],
          minimumPosition[1], minimumPosition[2], minimumRotation[0], minimumRotation[1],
          minimumRotation[2]);
  fprintf(stderr, "max(Pos[%0.2f,%0.2f,%0.2f],Rot[%0.2f,%0.2f,%0.2f])\n", maximumPosition[0],
          maximumPosition[1], maximumPosition[2], maximumRotation[0], maximumRotation[1],
          maximumRotation[2]);
}

}  // namespace

namespace {

// Chooses between the ranges separately for each frame, and takes rotation and position from the
// same choice, so a frame never mixes A and B. The root's channels are not tested up front; the
// helpers skip what the root does not declare, and the result is still 1.
int randomizePositionRotation2RangesUnchecked(
    BVH_MotionCapture* mc, const float minimumPositionRangeA[3],
    const float minimumRotationRangeA[3], const float maximumPositionRangeA[3],
    const float maximumRotationRangeA[3], const float minimumPositionRangeB[3],
    const float minimumRotationRangeB[3], const float maximumPositionRangeB[3],
    const float maximumRotationRangeB[3]) {
  if (mc == nullptr) return 0;
  fprintf(stderr, "Randomizing %u frames at two ranges\n", mc->numberOfFrames);
  fprintf(stderr, "Range A\n");
  printRange(minimumPositionRangeA, minimumRotationRangeA, maximumPositionRangeA,
             maximumRotationRangeA);
  fprintf(stderr, "Range B\n");
  printRange(minimumPositionRangeB, minimumRotationRangeB, maximumPositionRangeB,
             maximumRotationRangeB);
  const unsigned int frames = bvh_framesHeld(mc);
  const BVHJointID root = mc->rootJointID;
  for (BVHFrameID f = 0; f < frames; f++) {
    // A draw of 2^29 gives 0.25 and picks A; a draw of 2^30 gives exactly 0.5 and picks B.
    if (drawHalf() < 0.5f) {
      // The rotation comes before the position here, the reverse of bvh_RandomizePositionRotation.
      // Swapping the two calls would change the result of every seed.
      bvh_RandomizeRotationsOfFrameBasedOn3D(mc, root, f, minimumRotationRangeA,
                                             maximumRotationRangeA);
      bvh_RandomizePositionsOfFrameBasedOn3D(mc, root, f, minimumPositionRangeA,
                                             maximumPositionRangeA);
    } else {
      bvh_RandomizeRotationsOfFrameBasedOn3D(mc, root, f, minimumRotationRangeB,
                                             maximumRotationRangeB);
      bvh_RandomizePositionsOfFrameBasedOn3D(mc, root, f, minimumPositionRangeB,
                                             maximumPositionRangeB);
    }
  }
  return 1;
}

}  // namespace

// Inverts the pinhole projection for each axis: the pixel's distance from the principal point is
// scaled by depth over focal length. With x2D = 400, cX = 320, fX = 800 and a depth of -200, x is
// 80 * -0.25 = -20. Either output pointer may be null, and its coordinate is then skipped. The
// focal lengths must not be zero.
void transform2DFProjectedPointTo3DPoint(float fX, float fY, float cX, float cY,
                                         unsigned int /*width*/, unsigned int /*height*/, float x2D,
                                         float y2D, float depthValue, float* x3D, float* y3D) {
  if (x3D != nullptr) *x3D = (x2D - cX) * (depthValue / fX);
  if (y3D != nullptr) *y3D = (y2D - cY) * (depthValue / fY);
}

namespace {

int randomizePositionFrom2DUnchecked(BVH_MotionCapture* mc, const float minimumRotation[3],
                                     const float maximumRotation[3], float minimumDepth,
                                     float maximumDepth, float fX, float fY, float cX, float cY,
                                     unsigned int width, unsigned int height) {
  if (mc == nullptr) return 0;
  fprintf(stderr, "Randomizing %u frames  using 2D randomizations \n", mc->numberOfFrames);
  // Must come before the spans are computed: a zero width or height would make a span 0, and the
  // remainder operation in the loop would divide by it.
  if (width == 0 || height == 0) {
    fprintf(stderr,
            "\033[31mbvh_RandomizePositionFrom2D: an image of %ux%u pixels has no pixel to place "
            "the root behind, nothing changed\n\033[0m",
            width, height);
    return 0;
  }
  const BVH_Joint* root = rootJoint(mc);
  if (root != nullptr && root->hasQuaternionRotation)
    fprintf(stderr, "TODO: Handle quaternion rotation here..!\n");

  // Integer division rounds the borders down. For 1920 x 1080 they are 274 and 270, which leaves
  // spans of 1372 and 540, so x2D falls in 274 to 1645 and y2D in 270 to 809.
  const unsigned int borderX = width / 7;
  const unsigned int borderY = height / 4;
  // Both spans are at least 1 for an image of at least one pixel.
  const unsigned int spanX = width - 2 * borderX;
  const unsigned int spanY = height - 2 * borderY;
  const unsigned int frames = bvh_framesHeld(mc);
  const BVHJointID rootID = mc->rootJointID;
  for (BVHFrameID f = 0; f < frames; f++) {
    // The order within a frame is depth, x, y. Equal depth bounds use no draw, so the two rand()
    // calls below then take earlier numbers of the sequence.
    const float depth = randomFloatA(minimumDepth, maximumDepth);
    const unsigned int x2D = borderX + static_cast<unsigned int>(rand()) % spanX;
    const unsigned int y2D = borderY + static_cast<unsigned int>(rand()) % spanY;
    // The back-projection mirrors x about the principal point (the depth is
    // negative, the camera looks along -Z): the pixel handed to it is the one
    // whose mirror is the mirror width - x2D of the pixel drawn, which lies in
    // the central region whatever the principal point. For a principal point
    // at the middle of the image this is x2D itself.
    const float mirroredX = (2.0f * cX - static_cast<float>(width)) + static_cast<float>(x2D);
    // Example with width 1920, cX = 900 and a drawn x2D of 274: mirroredX is 1800 - 1920 + 274 =
    // 154. With fX = 1000 and depth -1000, x3D is (154 - 900) * -1 = 746, which appears at 900 +
    // 746 = 1646, the mirror 1920 - 274.
    float x3D = 0, y3D = 0;
    transform2DFProjectedPointTo3DPoint(fX, fY, cX, cY, width, height, mirroredX,
                                        static_cast<float>(y2D), depth, &x3D, &y3D);
    storeChannel(mc, rootID, f, BVH_POSITION_X, x3D);
    storeChannel(mc, rootID, f, BVH_POSITION_Y, y3D);
    storeChannel(mc, rootID, f, BVH_POSITION_Z, depth);
  }
  // Runs after the positions of all frames, so the rotation draws follow all the position draws.
  // Its result is not used: a root without rotation channels keeps its new positions and the edit
  // still returns 1.
  bvh_RandomizeRotationsBasedOn3D(mc, minimumRotation, maximumRotation);
  return 1;
}

}  // namespace

namespace {

int randomizePositionFrom2DRotation2RangesUnchecked(
    BVH_MotionCapture* mc, const float minimumRotationRangeA[3],
    const float maximumRotationRangeA[3], const float minimumRotationRangeB[3],
    const float maximumRotationRangeB[3], float minimumDepth, float maximumDepth, float fX,
    float fY, float cX, float cY, unsigned int width, unsigned int height) {
  if (mc == nullptr) return 0;
  fprintf(stderr, "Randomizing %u frames at two ranges\n", mc->numberOfFrames);
  // This pass also draws a range A rotation for each frame, which the loop below replaces. Those
  // draws still advance the generator, so leaving them out would change the choices and angles
  // that follow for the same seed.
  if (!bvh_RandomizePositionFrom2D(mc, minimumRotationRangeA, maximumRotationRangeA, minimumDepth,
                                   maximumDepth, fX, fY, cX, cY, width, height))
    return 0;
  const unsigned int frames = bvh_framesHeld(mc);
  const BVHJointID root = mc->rootJointID;
  for (BVHFrameID f = 0; f < frames; f++) {
    // The choice affects the rotation only; depth and pixel were already settled by the pass
    // above, independently of A or B.
    if (drawHalf() < 0.5f)
      bvh_RandomizeRotationsOfFrameBasedOn3D(mc, root, f, minimumRotationRangeA,
                                             maximumRotationRangeA);
    else
      bvh_RandomizeRotationsOfFrameBasedOn3D(mc, root, f, minimumRotationRangeB,
                                             maximumRotationRangeB);
  }
  return 1;
}

}  // namespace

// The public edits: each confirms that a consistent capture stays consistent.

int bvh_PerturbJointAnglesRangeNamed(BVH_MotionCapture* mc, unsigned int numberOfValues,
                                     float start, float end, unsigned int specificChannel,
                                     std::span<const char* const> jointNames) {
  // The lambda captures the parameters by reference, so it may only run while this call is active.
  // The same holds for the wrappers below.
  return bvh_checkedEdit(mc, "bvh_PerturbJointAnglesRangeNamed", [&] {
    return perturbJointAnglesRangeNamedUnchecked(mc, numberOfValues, start, end, specificChannel,
                                                 jointNames);
  });
}

int bvh_PerturbJointAnglesNamed(BVH_MotionCapture* mc, unsigned int numberOfValues, float deviation,
                                std::span<const char* const> jointNames) {
  // The body calls bvh_PerturbJointAnglesRangeNamed, so one call passes through bvh_checkedEdit
  // twice, under both names.
  return bvh_checkedEdit(mc, "bvh_PerturbJointAnglesNamed", [&] {
    return perturbJointAnglesNamedUnchecked(mc, numberOfValues, deviation, jointNames);
  });
}

int bvh_RandomizeSingleMIDInRange(BVH_MotionCapture* mc, BVHMotionChannelID mID, float start,
                                  float end) {
  return bvh_checkedEdit(mc, "bvh_RandomizeSingleMIDInRange",
                         [&] { return randomizeSingleMIDInRangeUnchecked(mc, mID, start, end); });
}

int bvh_eraseJointsNamed(BVH_MotionCapture* mc, unsigned int numberOfValues,
                         unsigned int includeEndSites, std::span<const char* const> jointNames) {
  // Besides the motion values, this edit changes the erase2DCoordinates flags in the joint
  // hierarchy.
  return bvh_checkedEdit(mc, "bvh_eraseJointsNamed", [&] {
    return eraseJointsNamedUnchecked(mc, numberOfValues, includeEndSites, jointNames);
  });
}

int bvh_RandomizePositionsBasedOn3D(BVH_MotionCapture* mc, const float minimumPosition[3],
                                    const float maximumPosition[3]) {
  return bvh_checkedEdit(mc, "bvh_RandomizePositionsBasedOn3D", [&] {
    return randomizePositionsBasedOn3DUnchecked(mc, minimumPosition, maximumPosition);
  });
}

int bvh_RandomizeRotationsBasedOn3D(BVH_MotionCapture* mc, const float minimumRotation[3],
                                    const float maximumRotation[3]) {
  return bvh_checkedEdit(mc, "bvh_RandomizeRotationsBasedOn3D", [&] {
    return randomizeRotationsBasedOn3DUnchecked(mc, minimumRotation, maximumRotation);
  });
}

int bvh_RandomizePositionRotation(BVH_MotionCapture* mc, const float minimumPosition[3],
                                  const float minimumRotation[3], const float maximumPosition[3],
                                  const float maximumRotation[3]) {
  // Both steps inside are public edits with their own check, so the capture is also checked
  // between the positions and the rotations.
  return bvh_checkedEdit(mc, "bvh_RandomizePositionRotation", [&] {
    return randomizePositionRotationUnchecked(mc, minimumPosition, minimumRotation, maximumPosition,
                                              maximumRotation);
  });
}

int bvh_RandomizePositionRotation2Ranges(
    BVH_MotionCapture* mc, const float minimumPositionRangeA[3],
    const float minimumRotationRangeA[3], const float maximumPositionRangeA[3],
    const float maximumRotationRangeA[3], const float minimumPositionRangeB[3],
    const float minimumRotationRangeB[3], const float maximumPositionRangeB[3],
    const float maximumRotationRangeB[3]) {
  // The body uses the per-frame helpers directly, so this is the only check around the whole loop.
  return bvh_checkedEdit(mc, "bvh_RandomizePositionRotation2Ranges", [&] {
    return randomizePositionRotation2RangesUnchecked(
        mc, minimumPositionRangeA, minimumRotationRangeA, maximumPositionRangeA,
        maximumRotationRangeA, minimumPositionRangeB, minimumRotationRangeB, maximumPositionRangeB,
        maximumRotationRangeB);
  });
}

int bvh_RandomizePositionFrom2D(BVH_MotionCapture* mc, const float minimumRotation[3],
                                const float maximumRotation[3], float minimumDepth,
                                float maximumDepth, float fX, float fY, float cX, float cY,
                                unsigned int width, unsigned int height) {
  return bvh_checkedEdit(mc, "bvh_RandomizePositionFrom2D", [&] {
    return randomizePositionFrom2DUnchecked(mc, minimumRotation, maximumRotation, minimumDepth,
                                            maximumDepth, fX, fY, cX, cY, width, height);
  });
}

int bvh_RandomizePositionFrom2DRotation2Ranges(
    BVH_MotionCapture* mc, const float minimumRotationRangeA[3],
    const float maximumRotationRangeA[3], const float minimumRotationRangeB[3],
    const float maximumRotationRangeB[3], float minimumDepth, float maximumDepth, float fX,
    float fY, float cX, float cY, unsigned int width, unsigned int height) {
  // The check nests here: the body runs bvh_RandomizePositionFrom2D, which in turn runs
  // bvh_RandomizeRotationsBasedOn3D, each with its own check. The second rotation pass is covered
  // only by this outermost one.
  return bvh_checkedEdit(mc, "bvh_RandomizePositionFrom2DRotation2Ranges", [&] {
    return randomizePositionFrom2DRotation2RangesUnchecked(
        mc, minimumRotationRangeA, maximumRotationRangeA, minimumRotationRangeB,
        maximumRotationRangeB, minimumDepth, maximumDepth, fX, fY, cX, cY, width, height);
  });
}
