// Options that randomize the root placement, perturb or randomize joint
// angles, erase joints, and fix the random seed.
#include <cstdio>
#include <cstdlib>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/edit/bvh_randomize.h"
#include "Ossiform/options.h"

namespace {

// Three consecutive words from word `first` on: positions (stored as their
// negated tenth) or plain reals.
struct Triple {
  float v[3];
};
// The arguments are word positions, so positions(call, 7) reads words 7, 8 and 9. Because of the
// negated tenth, words 10 and 20 become -1 and -2: a minimum read this way is the larger number of
// its pair.
Triple positions(const OptionCall& call, unsigned int first) {
  return {{call.position(first), call.position(first + 1), call.position(first + 2)}};
}
Triple reals(const OptionCall& call, unsigned int first) {
  return {{call.real(first), call.real(first + 1), call.real(first + 2)}};
}

bool rootHasQuaternionRotation(const BVH_MotionCapture& motion) {
  // The root number is checked before it is used as an index; without a valid root joint the
  // answer is false and the hierarchy is not read.
  return bvh_isValidJoint(&motion, motion.rootJointID) &&
         motion.jointHierarchy[motion.rootJointID].hasQuaternionRotation;
}

}  // namespace

// Giving the option again starts over: the new N replaces the old one and the count of reseeds
// returns to zero. Draws made before it are not affected.
OptionOutcome optionSeed(OptionCall& call) {
  // Every seed of the generator can be given: N is read as a whole number and
  // taken modulo 2^32 (a negative N as the unsigned number of the same bits),
  // never clamped, so different N below 2^32 give different datasets.
  const unsigned long long word = std::strtoull(call.word(1), nullptr, 10);
  // The mask keeps the low 32 bits: 4294967297 gives seed 1, and -1 gives 4294967295.
  fixRandomSeed(call.state.randomSeeding, static_cast<unsigned int>(word & 0xFFFFFFFFull));
  return std::nullopt;
}

// The counted lists of joint names reach the options below checked by the
// walk, as call.names.
OptionOutcome optionPerturbJointAngles(OptionCall& call) {
  // Reseeding comes right before the draws. After --seed 7 the first reseed uses 8 and the second
  // 9, so two perturbations in one run start from different seeds, yet a second run with the same
  // options repeats both.
  reseedRandomGenerator(call.state.randomSeeding);
  if (!bvh_PerturbJointAnglesNamed(&call.state.bvhMotion,
                                   static_cast<unsigned int>(call.names.size()), call.real(2),
                                   call.names))
    return optionFailed(call.state, "Error while perturbing joint angles");
  return std::nullopt;
}

// No reseed is made here, so the draws go on from the generator's present state, and the N + k
// seeds of later options do not shift.
OptionOutcome optionRandomizeMID(OptionCall& call) {
  // A negative mID reads as one far beyond the frame and is refused.
  if (!bvh_RandomizeSingleMIDInRange(&call.state.bvhMotion,
                                     static_cast<unsigned int>(call.integer(1)), call.real(2),
                                     call.real(3)))
    return optionFailed(call.state, "Error while randomizing a single mID angle");
  return std::nullopt;
}

OptionOutcome optionRandomizeJointAngles(OptionCall& call) {
  // The reseed is counted even when the call below fails, so the seeds of later options do not
  // depend on whether this one succeeded.
  reseedRandomGenerator(call.state.randomSeeding);
  if (!bvh_PerturbJointAnglesRangeNamed(
          &call.state.bvhMotion, static_cast<unsigned int>(call.names.size()), call.real(2),
          call.real(3), static_cast<unsigned int>(call.integer(4)), call.names))
    return optionFailed(call.state, "Error while randomizing joint angles");
  return std::nullopt;
}

OptionOutcome optionEraseJoints(OptionCall& call) {
  // The count is taken from the same list that is passed, so the two cannot disagree.
  if (!bvh_eraseJointsNamed(&call.state.bvhMotion, static_cast<unsigned int>(call.names.size()), 1,
                            call.names))
    return optionFailed(call.state, "Error while selecting joints to erase");
  return std::nullopt;
}

OptionOutcome optionRandomize2D(OptionCall& call) {
  DriverState& state = call.state;
  const float minimumDepth = call.position(1);
  const float maximumDepth = call.position(2);
  // Rotations are read with reals, not positions: they keep their sign and size, while the two
  // depths above are stored as negated tenths.
  const Triple minimumRotation = reals(call, 3);
  const Triple maximumRotation = reals(call, 6);
  // This only prints a message; the call below is the same for either kind of root.
  if (rootHasQuaternionRotation(state.bvhMotion))
    fprintf(stderr,
            "Quaternion rotations handled  in bvh_RandomizeRotationsOfFrameBasedOn3D using "
            "euler2Quaternions..!\n");
  // The camera is read when the option runs, so a change to the rendering configuration counts
  // only if it was made before.
  const BVH_RendererConfiguration& camera = state.renderingConfiguration;
  bvh_RandomizePositionFrom2D(&state.bvhMotion, minimumRotation.v, maximumRotation.v, minimumDepth,
                              maximumDepth, camera.fX, camera.fY, camera.cX, camera.cY,
                              camera.width, camera.height);
  return std::nullopt;
}

// Takes twelve words: the minimum position (1 to 3) and rotation (4 to 6), then the maximum
// position (7 to 9) and rotation (10 to 12).
OptionOutcome optionRandomize(OptionCall& call) {
  const Triple minimumPosition = positions(call, 1);
  const Triple minimumRotation = reals(call, 4);
  const Triple maximumPosition = positions(call, 7);
  const Triple maximumRotation = reals(call, 10);
  reseedRandomGenerator(call.state.randomSeeding);
  bvh_RandomizePositionRotation(&call.state.bvhMotion, minimumPosition.v, minimumRotation.v,
                                maximumPosition.v, maximumRotation.v);
  return std::nullopt;
}

// Takes fourteen words. The depths in words 1 and 2 serve both rotation ranges: A is in words 3 to
// 8 and B in words 9 to 14, each with its minimum first.
OptionOutcome optionRandomize2DRanges(OptionCall& call) {
  DriverState& state = call.state;
  const float minimumDepth = call.position(1);
  const float maximumDepth = call.position(2);
  const Triple minimumRotationA = reals(call, 3);
  const Triple maximumRotationA = reals(call, 6);
  const Triple minimumRotationB = reals(call, 9);
  const Triple maximumRotationB = reals(call, 12);
  const BVH_RendererConfiguration& camera = state.renderingConfiguration;
  bvh_RandomizePositionFrom2DRotation2Ranges(
      &state.bvhMotion, minimumRotationA.v, maximumRotationA.v, minimumRotationB.v,
      maximumRotationB.v, minimumDepth, maximumDepth, camera.fX, camera.fY, camera.cX, camera.cY,
      camera.width, camera.height);
  return std::nullopt;
}

// Takes twenty-four words, two blocks in the layout of optionRandomize: each B triple starts
// twelve words after its A triple, as with 4 and 16 for the minimum rotations.
OptionOutcome optionRandomizeRanges(OptionCall& call) {
  const Triple minimumPositionA = positions(call, 1);
  const Triple minimumRotationA = reals(call, 4);
  const Triple maximumPositionA = positions(call, 7);
  const Triple maximumRotationA = reals(call, 10);
  const Triple minimumPositionB = positions(call, 13);
  const Triple minimumRotationB = reals(call, 16);
  const Triple maximumPositionB = positions(call, 19);
  const Triple maximumRotationB = reals(call, 22);
  reseedRandomGenerator(call.state.randomSeeding);
  // All eight arguments are arrays of three floats, so the compiler would not notice two of them
  // swapped; keep them in the order of the words.
  bvh_RandomizePositionRotation2Ranges(&call.state.bvhMotion, minimumPositionA.v,
                                       minimumRotationA.v, maximumPositionA.v, maximumRotationA.v,
                                       minimumPositionB.v, minimumRotationB.v, maximumPositionB.v,
                                       maximumRotationB.v);
  return std::nullopt;
}
