// The built-in problems against their tables (joints, importances, kinds,
// value ranges, limits, MAE, flags, parallel chains, jobs), written out here
// and checked on the shipped example; the body problem's printed view; a
// skeleton named with the alternate names only; a missing joint; hand-only
// skeletons with Euler and quaternion roots; and the randomizer within a hand
// problem's limits.
#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Library/MotionCaptureLoader/ik/ik_fixtures.h"
#include "support/test_support.h"

using ossiform_test::contains;

namespace {

using ik_fixtures::Node;
using ik_fixtures::TextJoint;

// ---------------------------------------------------------------------------
// The tables.

enum class Kind { End, Values, Forced };
// Big is compared with a part's bigChanges and Small with its smallChanges. None requires both to
// be 0.
enum class Flag { None, Big, Small };

struct Range {
  float minimum, maximum;
};

// The helpers below fill this by position, so the first five fields must keep their order. The
// forced range is read only for Kind::Forced, and limits and MAE only when their flags are set.
struct ExpectedPart {
  std::string joint;  // the joint the part must name
  float importance;
  Kind kind;
  BVHMotionChannelID forcedStart = 0, forcedEnd = 0;
  bool hasLimits = false;
  // Kept by axis as X, Y, Z, while the library stores Z, X, Y. The reordering is done in
  // expectProblem.
  Range x{}, y{}, z{};
  bool hasMAE = false;
  float maeX = 0, maeY = 0, maeZ = 0;
  Flag flag = Flag::None;
};

// An end effector has no values of its own, so its value range is expected to be 0 to 0.
ExpectedPart end(const std::string& joint, float importance) {
  return {joint, importance, Kind::End};
}
// The value range is not written in the table but taken from the joint's channels in the
// skeleton's text.
ExpectedPart values(const std::string& joint, float importance) {
  return {joint, importance, Kind::Values};
}
// `last` belongs to the range, so 0 and 2 stand for three values.
ExpectedPart forced(const std::string& joint, float importance, BVHMotionChannelID start,
                    BVHMotionChannelID last, Flag flag = Flag::None) {
  ExpectedPart p{joint, importance, Kind::Forced, start, last};
  p.flag = flag;
  return p;
}
// Takes the part by value and returns the changed copy, so the helpers can be nested inside a
// table row, as in withMAE(limited(values(...))). The ranges are given in the order X, Y, Z.
ExpectedPart limited(ExpectedPart p, Range x, Range y, Range z) {
  p.hasLimits = true;
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}
// Arguments in the order X, Y, Z, like the limits.
ExpectedPart withMAE(ExpectedPart p, float x, float y, float z) {
  p.hasMAE = true;
  p.maeX = x;
  p.maeY = y;
  p.maeZ = z;
  return p;
}
ExpectedPart flagged(ExpectedPart p, Flag flag) {
  p.flag = flag;
  return p;
}

// The group number is not part of the table. The body test checks it separately.
struct ExpectedChain {
  bool parallel;
  unsigned int job;
  std::vector<ExpectedPart> parts;
};

// `jobs` is what the builder must leave in numberOfJobs. It is written out for each problem and
// not worked out from the job numbers of the chains.
struct ExpectedProblem {
  std::string description;
  std::vector<ExpectedChain> chains;
  unsigned int jobs;
};

std::vector<ExpectedChain> bodyChains() {
  // Kept in a variable because two chains use it: one takes the whole leg, the next only its last
  // three parts, the foot and the two toe ends.
  const std::vector<ExpectedPart> rightLeg = {
      limited(values("rhip", 0.5f), {-135, 45}, {-40, 50}, {-10, 80}),
      limited(values("rknee", 1), {0, 135}, {0, 0}, {-10, 10}),
      limited(values("rfoot", 1), {-10, 38}, {0, 0}, {-45, 45}), end("EndSite_toe1-2.r", 1.5f),
      end("EndSite_toe5-3.r", 1.5f)};
  // The mirror of the right leg: X ranges stay, while Y and Z change sign and swap ends. The right
  // hip's Y of -40 to 50 becomes -50 to 40, and its Z of -10 to 80 becomes -80 to 10.
  const std::vector<ExpectedPart> leftLeg = {
      limited(values("lhip", 0.5f), {-135, 45}, {-50, 40}, {-80, 10}),
      limited(values("lknee", 1), {0, 135}, {0, 0}, {-10, 10}),
      limited(values("lfoot", 1), {-10, 38}, {0, 0}, {-45, 45}), end("EndSite_toe1-2.l", 1.5f),
      end("EndSite_toe5-3.l", 1.5f)};
  // Chain 0 names the root twice, once for its positions 0 to 2 and once for its rotations 3 to 5,
  // which is why both ranges are forced. Chain 1 holds end effectors only. These two share job 0
  // and are not parallel, and the other seven chains take jobs 1 to 7, so there are nine chains
  // and eight jobs.
  return {
      {false,
       0,
       {forced("hip", 2, 0, 2, Flag::Big), forced("hip", 1, 3, 5), end("neck", 1), end("head", 1),
        end("rshoulder", 1), end("lshoulder", 1), end("rhip", 1.5f), end("lhip", 1.5f),
        end("eye.l", 2.5f), end("eye.r", 2.5f)}},
      {false, 0, {end("neck", 0.5f), end("rshoulder", 1), end("lshoulder", 1)}},
      {true,
       1,
       {limited(values("neck", 0.5f), {-3, 11}, {-22, 22}, {-5, 5}),
        limited(values("head", 0.5f), {-7, 22}, {-45, 45}, {-10, 10}), end("eye.l", 2.5f),
        end("eye.r", 2.5f), end("ear.l", 2.5f), end("ear.r", 2.5f)}},
      {true,
       2,
       {values("rshoulder", 0.5f), limited(values("relbow", 1), {-30, 30}, {-60, 60}, {-170, 0}),
        end("rhand", 1.5f)}},
      {true,
       3,
       {values("lshoulder", 0.5f), limited(values("lelbow", 1), {-30, 30}, {-60, 60}, {0, 170}),
        end("lhand", 1.5f)}},
      {true, 4, rightLeg},
      {true, 5, {rightLeg[2], rightLeg[3], rightLeg[4]}},
      {true, 6, leftLeg},
      {true, 7, {leftLeg[2], leftLeg[3], leftLeg[4]}},
  };
}

// The four finger chains and two thumb chains of one hand, all on `job`.
std::vector<ExpectedChain> rightFingerChains(unsigned int job) {
  // Holds what differs between the fingers: the Y range of the first joint and the MAE values.
  // Everything else is the same and stands in the loop.
  struct Finger {
    const char* n;
    Range firstY;
    float maeY, maeZ1, maeZ2, maeZ3;
  };
  const Finger fingers[] = {{"2", {-20, 20}, 2.3f, 3.2f, 13.2f, 7.8f},
                            {"3", {-10, 10}, 1.3f, 13.2f, 13.6f, 8.4f},
                            {"4", {-10, 10}, 1.7f, 13.7f, 13.1f, 8.3f},
                            {"5", {-25, 8}, 2.0f, 13.7f, 13.9f, 4.6f}};
  std::vector<ExpectedChain> chains;
  for (const Finger& f : fingers) {
    // For "2" the base is "finger2", which gives the joints finger2-1.r, finger2-2.r and
    // finger2-3.r and the end EndSite_finger2-3.r.
    const std::string base = std::string("finger") + f.n;
    // The first joint may move in Y and Z, the other two in Z alone. A range of 0 to 0 counts as a
    // declared limit, so such an axis is pinned and not free.
    chains.push_back(
        {true,
         job,
         {withMAE(limited(values(base + "-1.r", 1), {0, 0}, f.firstY, {-10, 90}), 0, f.maeY,
                  f.maeZ1),
          withMAE(limited(values(base + "-2.r", 1), {0, 0}, {0, 0}, {0, 90}), 0, 0, f.maeZ2),
          withMAE(limited(values(base + "-3.r", 1), {0, 0}, {0, 0}, {0, 45}), 0, 0, f.maeZ3),
          end("EndSite_" + base + "-3.r", 1)}});
  }
  // A first thumb chain in which only the base has values, without limits, and the rest are end
  // effectors.
  chains.push_back(
      {true, job, {values("rthumbBase", 1), end("rthumb", 1), end("EndSite_finger1-3.r", 3)}});
  // The second thumb chain gives values to all four thumb joints. The limits of rthumbBase are
  // found only here, since the chain before names the same joint without any.
  chains.push_back(
      {true,
       job,
       {withMAE(limited(values("rthumbBase", 1), {0, 35}, {-60, 0}, {-60, 0}), 3, 2.6f, 2.6f),
        withMAE(limited(values("rthumb", 1), {-48, 30}, {-85, 0}, {-85, 85}), 5.5f, 14.8f, 11.1f),
        withMAE(limited(values("finger1-2.r", 1.5f), {-45, 45}, {-35, 70}, {0, 35}), 6.7f, 6.1f,
                2.8f),
        withMAE(limited(values("finger1-3.r", 2), {-50, 0}, {0, 0}, {0, 50}), 9, 0, 3.9f),
        end("EndSite_finger1-3.r", 5)}});
  return chains;
}

// Importances of the left hand, growing from the first joint of a finger to its tip. The right
// hand's four fingers use 1 throughout.
constexpr float BASE = 0.1f, CLOSEST = 0.5f, MEDIAN = 1.15f, FURTHEST = 1.55f;

std::vector<ExpectedChain> leftFingerChains(unsigned int job) {
  struct Finger {
    const char* n;
    Range firstY;
    float maeY, maeZ1, maeZ2, maeZ3;
  };
  // Only finger 5 has an uneven Y range, and it is mirrored: -25 to 8 on the right is -8 to 25
  // here. The MAE values equal those of the right hand.
  const Finger fingers[] = {{"2", {-20, 20}, 2.3f, 3.2f, 13.2f, 7.8f},
                            {"3", {-10, 10}, 1.3f, 13.2f, 13.6f, 8.4f},
                            {"4", {-10, 10}, 1.7f, 13.7f, 13.1f, 8.3f},
                            {"5", {-8, 25}, 2.0f, 13.7f, 13.9f, 4.6f}};
  std::vector<ExpectedChain> chains;
  for (const Finger& f : fingers) {
    const std::string base = std::string("finger") + f.n;
    // Z ranges are the right hand's with the sign turned, so -10 to 90 becomes -90 to 10 and 0 to
    // 45 becomes -45 to 0.
    chains.push_back(
        {true,
         job,
         {withMAE(limited(values(base + "-1.l", BASE), {0, 0}, f.firstY, {-90, 10}), 0, f.maeY,
                  f.maeZ1),
          withMAE(limited(values(base + "-2.l", CLOSEST), {0, 0}, {0, 0}, {-90, 0}), 0, 0, f.maeZ2),
          withMAE(limited(values(base + "-3.l", MEDIAN), {0, 0}, {0, 0}, {-45, 0}), 0, 0, f.maeZ3),
          end("EndSite_" + base + "-3.l", FURTHEST)}});
  }
  // Unlike its counterpart on the right, the thumb base is expected to carry the big changes flag
  // in this chain.
  chains.push_back({true,
                    job,
                    {flagged(values("lthumbBase", BASE), Flag::Big), end("lthumb", CLOSEST),
                     end("EndSite_finger1-3.l", FURTHEST)}});
  // Written out in full, because it is not an exact mirror of the right thumb: finger1-2 has an X
  // range of -40 to 45 against -45 to 45 there, and the MAE of the first two joints is larger.
  chains.push_back(
      {true,
       job,
       {withMAE(limited(values("lthumbBase", BASE), {-35, 0}, {0, 60}, {0, 60}), 13, 20, 20),
        withMAE(limited(values("lthumb", CLOSEST), {-30, 48}, {0, 85}, {-85, 85}), 15.3f, 40, 40),
        withMAE(limited(values("finger1-2.l", MEDIAN), {-40, 45}, {-70, 35}, {-35, 0}), 6.7f, 6.1f,
                2.8f),
        withMAE(limited(values("finger1-3.l", MEDIAN), {0, 50}, {0, 0}, {-50, 0}), 9, 0, 3.9f),
        end("EndSite_finger1-3.l", FURTHEST)}});
  return chains;
}

// The importances follow the order of the parts: fingers 2, 3, 4, 5, then the thumb. The thumb's
// name puts the side first, as in "rthumb", while the finger names end with it.
std::vector<ExpectedPart> wristEnds(const std::string& side, const float importances[5]) {
  return {end("finger2-1." + side, importances[0]), end("finger3-1." + side, importances[1]),
          end("finger4-1." + side, importances[2]), end("finger5-1." + side, importances[3]),
          end(side + "thumb", importances[4])};
}

void append(std::vector<ExpectedPart>& to, const std::vector<ExpectedPart>& parts) {
  to.insert(to.end(), parts.begin(), parts.end());
}

// The parts of a hand that is moved by its own root values: positions 0 to 2 and then the
// rotation. The wrist ends are added by the caller.
std::vector<ExpectedPart> standaloneRoot(const std::string& hand, float positionImportance,
                                         float rotationImportance, bool quaternion) {
  ExpectedPart rotation = forced(hand, rotationImportance, 3, 5, Flag::Small);
  if (!quaternion) return {forced(hand, positionImportance, 0, 2, Flag::Big), rotation};
  // A quaternion has four values but a part takes three, so two overlapping parts are used, 3 to 5
  // and 4 to 6. Together they cover 3 to 6. The range -1 to 1 is that of a unit quaternion's
  // components.
  rotation = withMAE(limited(rotation, {-1, 1}, {-1, 1}, {-1, 1}), 0.25f, 0.34f, 0.25f);
  const ExpectedPart second = withMAE(
      limited(forced(hand, rotationImportance, 4, 6, Flag::Small), {-1, 1}, {-1, 1}, {-1, 1}),
      0.34f, 0.25f, 0.34f);
  return {forced(hand, positionImportance, 0, 2, Flag::Big), rotation, second};
}

// Standalone gives two chains before the fingers and attached gives three. With the six finger and
// thumb chains that makes eight or nine.
ExpectedProblem rightHand(bool standalone, bool quaternion = false) {
  const float ones[5] = {1, 1, 1, 1, 1};
  std::vector<ExpectedChain> chains;
  if (standalone) {
    std::vector<ExpectedPart> root = standaloneRoot("rhand", 2, 1, quaternion);
    append(root, wristEnds("r", ones));
    chains.push_back({false, 0, root});
    // A chain of end effectors only, which has no values to change. It shares its job with the
    // finger chains that follow.
    chains.push_back({false, 1, wristEnds("r", ones)});
  } else {
    // The hand is an end effector here and still has limits declared. They are stored with the
    // part although it has no value range, so limitedValues has to leave them out.
    chains.push_back({false,
                      0,
                      {values("rshoulder", 0.5f), values("relbow", 1),
                       limited(end("rhand", 1.5f), {-180, 10}, {-20, 20}, {-60, 60})}});
    std::vector<ExpectedPart> wrist = {
        limited(values("rhand", 1.5f), {-180, 180}, {-20, 20}, {-60, 60})};
    append(wrist, wristEnds("r", ones));
    chains.push_back({false, 1, wrist});
    chains.push_back({false, 2, wristEnds("r", ones)});
  }
  // The finger chains take the job number of the ends-only chain just before them.
  const unsigned int job = standalone ? 1 : 2;
  for (const ExpectedChain& c : rightFingerChains(job)) chains.push_back(c);
  return {"Right Hand", chains, job};
}

// Not a copy of the right hand with other names: there is no ends-only chain, so the totals are
// seven chains standalone and eight attached, and fingers 3 and 4 weigh 0.9 at the wrist.
ExpectedProblem leftHand(bool standalone, bool quaternion = false) {
  const float importances[5] = {1, 0.9f, 0.9f, 1, 1};
  std::vector<ExpectedChain> chains;
  if (standalone) {
    // The root weighs 1 for position and 0.1 for rotation, against 2 and 1 on the right.
    std::vector<ExpectedPart> root = standaloneRoot("lhand", 1, BASE, quaternion);
    append(root, wristEnds("l", importances));
    chains.push_back({false, 0, root});
  } else {
    chains.push_back({false,
                      0,
                      {values("lshoulder", 0.5f), values("lelbow", 1),
                       limited(end("lhand", 1.5f), {-10, 180}, {-20, 20}, {-60, 60})}});
    std::vector<ExpectedPart> wrist = {
        limited(values("lhand", BASE), {-180, 180}, {-20, 20}, {-60, 60})};
    append(wrist, wristEnds("l", importances));
    chains.push_back({false, 1, wrist});
  }
  // Without an ends-only chain, the fingers are the first to use this job.
  const unsigned int job = standalone ? 1 : 2;
  for (const ExpectedChain& c : leftFingerChains(job)) chains.push_back(c);
  return {"Left Hand", chains, job};
}

ExpectedProblem face(bool standalone) {
  std::vector<ExpectedPart> head;
  // The two neck joints belong to the attached face only, so its first chain has six parts and the
  // standalone one four.
  if (!standalone) head = {values("neck", 0.5f), values("neck1", 0.5f)};
  append(head, {values("head", 0.5f), end("special04", 1), end("eye.l", 2.5f), end("eye.r", 2.5f)});
  // Seven chains, each on a job of its own, 0 to 6. The last two hold value parts alone, with no
  // end effector.
  return {"Face",
          {{false, 0, head},
           {true,
            1,
            {values("orbicularis03.r", 1), end("EndSite_orbicularis03.r", 1),
             values("orbicularis04.r", 1), end("EndSite_orbicularis04.r", 1)}},
           {true,
            2,
            {values("orbicularis03.l", 1), end("EndSite_orbicularis03.l", 1),
             values("orbicularis04.l", 1), end("EndSite_orbicularis04.l", 1)}},
           {true, 3, {values("eye.r", 1), end("EndSite_eye.r", 1)}},
           {true, 4, {values("eye.l", 1), end("EndSite_eye.l", 1)}},
           {true,
            5,
            {values("jaw", 1), values("oris01", 1), values("oris07.r", 1), values("oris07.l", 1),
             values("oris05", 1), values("oris03.r", 1), values("oris03.l", 1)}},
           {true,
            6,
            {values("risorius03.l", 1), values("levator05.l", 1), values("risorius03.r", 1),
             values("levator05.r", 1)}}},
          7};
}

// Compares a built problem with its table; joint indices and value ranges
// come from the reading of the skeleton's text.
void expectProblem(const ikProblem& problem, const ExpectedProblem& expected,
                   const std::vector<TextJoint>& joints) {
  EXPECT_EQ(std::string(problem.problemDescription), expected.description);
  // Fatal, because the loop indexes both lists with the same number. Inside a helper this leaves
  // only the helper, and the calling test runs on.
  ASSERT_EQ(problem.numberOfChains, expected.chains.size());
  EXPECT_EQ(problem.numberOfJobs, expected.jobs);
  for (std::size_t c = 0; c < expected.chains.size(); c++) {
    // The traces add the chain, the part and the joint name to any failure below, which otherwise
    // would only show two numbers.
    SCOPED_TRACE("chain " + std::to_string(c));
    const ikChain& chain = problem.chain[c];
    const ExpectedChain& want = expected.chains[c];
    EXPECT_EQ(chain.parallel, want.parallel ? 1 : 0);
    EXPECT_EQ(chain.jobID, want.job);
    EXPECT_EQ(chain.status, BVH_IK_NOTSTARTED);
    ASSERT_EQ(chain.numberOfParts, want.parts.size());
    for (std::size_t p = 0; p < want.parts.size(); p++) {
      SCOPED_TRACE("part " + std::to_string(p) + " " + want.parts[p].joint);
      const ikChainParts& part = chain.part[p];
      const ExpectedPart& w = want.parts[p];
      const int index = ik_fixtures::indexOf(joints, w.joint);
      // The index is -1 when the skeleton does not have the joint, so it must be checked before it
      // is used on the list.
      ASSERT_GE(index, 0);
      const TextJoint& joint = joints[static_cast<std::size_t>(index)];
      EXPECT_EQ(part.jID, static_cast<BVHJointID>(index));
      // Compared exactly, without a tolerance, so the tables use float literals.
      EXPECT_EQ(part.jointImportance, w.importance);
      EXPECT_EQ(part.endEffector, w.kind == Kind::End ? 1 : 0);
      switch (w.kind) {
        case Kind::End:
          EXPECT_EQ(part.mIDStart, 0u);
          EXPECT_EQ(part.mIDEnd, 0u);
          break;
        case Kind::Values:
          EXPECT_EQ(part.mIDStart, joint.firstValue);
          // The last value is included: a joint whose three channels start at 9 covers 9 to 11.
          EXPECT_EQ(part.mIDEnd, joint.firstValue + joint.channels.size() - 1);
          break;
        case Kind::Forced:
          EXPECT_EQ(part.mIDStart, w.forcedStart);
          EXPECT_EQ(part.mIDEnd, w.forcedEnd);
          break;
      }
      // The flag is checked for each part, but the stored ranges only when the table declares
      // some. What a part without limits holds in those fields is not looked at.
      EXPECT_EQ(part.limits, w.hasLimits ? 1 : 0);
      if (w.hasLimits) {
        // Stored as Z, X, Y.
        EXPECT_EQ(part.minimumLimitMID[0], w.z.minimum);
        EXPECT_EQ(part.minimumLimitMID[1], w.x.minimum);
        EXPECT_EQ(part.minimumLimitMID[2], w.y.minimum);
        EXPECT_EQ(part.maximumLimitMID[0], w.z.maximum);
        EXPECT_EQ(part.maximumLimitMID[1], w.x.maximum);
        EXPECT_EQ(part.maximumLimitMID[2], w.y.maximum);
      }
      EXPECT_EQ(part.maeDeclared, w.hasMAE ? 1 : 0);
      if (w.hasMAE) {
        EXPECT_EQ(part.mAE[0], w.maeZ);
        EXPECT_EQ(part.mAE[1], w.maeX);
        EXPECT_EQ(part.mAE[2], w.maeY);
      }
      // Both flags are checked on each part, also where the table wants none, so a flag left over
      // from a problem built earlier in the same record is found.
      EXPECT_EQ(part.bigChanges, w.flag == Flag::Big ? 1 : 0);
      EXPECT_EQ(part.smallChanges, w.flag == Flag::Small ? 1 : 0);
    }
  }
}

// The example, loaded as the driver loads it.
struct Example {
  std::string text = ossiform_test::readFile(ossiform_test::exampleMotion());
  // Initialized from `text`, which must therefore stay declared before it.
  std::vector<TextJoint> joints = ik_fixtures::jointsOfText(text);
  BVH_MotionCapture mc;
  Example() { ik_fixtures::loadText(text, &mc, true); }
  ~Example() { bvh_free(&mc); }
};

struct Capture {
  std::string out, err;
};
template <class F>
Capture captured(F&& f) {
  // The framework allows one capture per stream at a time, so calls to `captured` must not be
  // nested, nor may `f` start a capture itself.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Whatever `f` returns is dropped. The tests hand results out through variables captured by
  // reference.
  f();
  Capture c;
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

// The view of a problem as its table says it must print.
std::string expectedView(const ExpectedProblem& expected, const std::vector<TextJoint>& joints) {
  std::string text = "\n\n\n\nThe IK problem \033[32m\"" + expected.description +
                     "\"\033[0m we want to solve \nis ultimately divided into " +
                     std::to_string(expected.chains.size()) + " kinematic chains\n";
  for (std::size_t c = 0; c < expected.chains.size(); c++) {
    const ExpectedChain& chain = expected.chains[c];
    text += "\033[32mChain " + std::to_string(c) + " has " + std::to_string(chain.parts.size()) +
            " parts : \033[0m";
    for (const ExpectedPart& p : chain.parts) {
      const int index = ik_fixtures::indexOf(joints, p.joint);
      const TextJoint& joint = joints[static_cast<std::size_t>(index)];
      // Prints the name as the skeleton spells it, which can differ from the table's in case.
      text += "jID(" + joint.name + "/" + std::to_string(index) + ")->";
      if (p.kind == Kind::End) {
        // Each part ends with a space, the last one too, so a line closes with a space and then
        // the newline.
        text += "EndEffector ";
      } else {
        const unsigned int start = p.kind == Kind::Forced ? p.forcedStart : joint.firstValue;
        const unsigned int last =
            p.kind == Kind::Forced
                ? p.forcedEnd
                : joint.firstValue + static_cast<unsigned int>(joint.channels.size()) - 1;
        text += "mID(" + std::to_string(start) + " to " + std::to_string(last) + ") ";
      }
    }
    text += "\n";
  }
  return text;
}

}  // namespace

TEST(BuiltInProblems, TheBodyProblemOnTheExampleMatchesItsTableAndPrintsItsView) {
  Example example;
  auto problem = allocateEmptyIKProblem();
  MotionBuffer solution;
  // The solution must have the size of the example's frame. Any one value will do, since only
  // copying is tested.
  solution.motion.assign(example.mc.numberOfValuesPerFrame, 1.5f);
  solution.bufferSize = example.mc.numberOfValuesPerFrame;
  int result = 0;
  const Capture c = captured([&] {
    result =
        prepareDefaultBodyProblem(problem.get(), &example.mc, nullptr, nullptr, &solution, nullptr);
  });
  ASSERT_EQ(result, 1) << c.err;
  const ExpectedProblem body{"Body", bodyChains(), 8};
  expectProblem(*problem, body, example.joints);
  // The whole error output is compared, so a single extra warning during the build makes this
  // fail.
  EXPECT_EQ(c.err, "Body Problem : \n" + expectedView(body, example.joints));
  // Groups: chains 0 and 1 in group 0, the others in group 1.
  for (unsigned int chain = 0; chain < 9; chain++)
    EXPECT_EQ(problem->chain[chain].groupID, chain < 2 ? 0u : 1u) << chain;
  // The solution was copied into the problem, its history and every chain.
  ASSERT_NE(problem->currentSolution, nullptr);
  ASSERT_NE(problem->previousSolution, nullptr);
  EXPECT_EQ(problem->initialSolution->motion, solution.motion);
  // The caller gave no previous solution, so the builder must have filled it from the one solution
  // it received.
  EXPECT_EQ(problem->previousSolution->motion, solution.motion);
  for (unsigned int chain = 0; chain < 9; chain++)
    EXPECT_EQ(problem->chain[chain].currentSolution->motion, solution.motion) << chain;
  EXPECT_EQ(cleanProblem(problem.get()), 1);
}

TEST(BuiltInProblems, HandAndFaceProblemsOnTheExampleMatchTheirTables) {
  Example example;
  struct Case {
    const char* name;
    // The hand and face builders share this signature, which lets one loop run them. The body
    // builder has no standalone argument and is tested apart.
    int (*build)(ikProblem*, BVH_MotionCapture*, simpleRenderer*, MotionBuffer*, MotionBuffer*,
                 BVH_Transform*, int);
    int standalone;
    ExpectedProblem expected;
  };
  const Case cases[] = {
      {"right hand", prepareDefaultRightHandProblem, 0, rightHand(false)},
      {"right hand standalone", prepareDefaultRightHandProblem, 1, rightHand(true)},
      {"left hand", prepareDefaultLeftHandProblem, 0, leftHand(false)},
      {"left hand standalone", prepareDefaultLeftHandProblem, 1, leftHand(true)},
      {"face", prepareDefaultFaceProblem, 0, face(false)},
      {"face standalone", prepareDefaultFaceProblem, 1, face(true)},
  };
  auto problem = allocateEmptyIKProblem();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int result = 0;
    // The same problem record is built again each time: nothing of the
    // earlier problem may remain.
    const Capture c = captured([&] {
      // No renderer, solutions or transform are passed: the builders must succeed without them.
      result =
          k.build(problem.get(), &example.mc, nullptr, nullptr, nullptr, nullptr, k.standalone);
    });
    ASSERT_EQ(result, 1) << c.err;
    expectProblem(*problem, k.expected, example.joints);
    // Looks at the first chain after the last expected one. The right hand fills nine chains, for
    // example, and the standalone right hand built next only eight, so chain 8 must have been
    // emptied.
    EXPECT_EQ(problem->chain[k.expected.chains.size()].numberOfParts, 0u);
    // Every joint these problems give values to has three channels on the example.
    EXPECT_FALSE(contains(c.err, "Bug detected")) << c.err;
    EXPECT_FALSE(contains(c.err, "quaternion"));
  }
  cleanProblem(problem.get());
}

TEST(BuiltInProblems, NullProblemsAreRefusedWithTheirBuildersMessage) {
  Example example;
  struct Case {
    int (*build)(ikProblem*, BVH_MotionCapture*, simpleRenderer*, MotionBuffer*, MotionBuffer*,
                 BVH_Transform*, int);
    const char* message;
  };
  const Case cases[] = {
      {prepareDefaultRightHandProblem,
       "prepareDefaultRightHandProblem called without an ikProblem structure\n"},
      {prepareDefaultLeftHandProblem,
       "prepareDefaultLeftHandProblem called without an ikProblem structure\n"},
      {prepareDefaultFaceProblem,
       "prepareDefaultFaceProblem called without an ikProblem structure\n"},
  };
  for (const Case& k : cases) {
    // Starts at 1, so the 0 expected below can only come from the builder.
    int result = 1;
    const Capture c = captured(
        [&] { result = k.build(nullptr, &example.mc, nullptr, nullptr, nullptr, nullptr, 0); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(c.err, k.message);
  }
  // The body builder takes one argument fewer, so it does not fit the table above.
  int result = 1;
  const Capture c = captured([&] {
    result = prepareDefaultBodyProblem(nullptr, &example.mc, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(c.err, "prepareDefaultBodyProblem called without an ikProblem structure\n");
}

TEST(BuiltInProblems, ASkeletonNamedWithTheAlternateNamesBuildsTheBodyProblem) {
  // Eyes, neck, head, hands, feet and toes keep the names of the body table. The root, shoulders,
  // elbows, hips, knees and ears are present only under their alternates.
  const std::vector<Node> children = {
      {"neck",
       {{"head",
         {{"eye.l", {}}, {"eye.r", {}}, {"__temporalis02.l", {}}, {"__temporalis02.r", {}}}}}},
      {"rShldr", {{"rForeArm", {{"rhand", {}}}}}},
      {"lShldr", {{"lForeArm", {{"lhand", {}}}}}},
      {"rThigh", {{"rShin", {{"rfoot", {{"toe1-2.r", {}}, {"toe5-3.r", {}}}}}}}},
      {"lThigh", {{"lShin", {{"lfoot", {{"toe1-2.l", {}}, {"toe5-3.l", {}}}}}}}},
  };
  std::string text = ik_fixtures::skeletonText(
      "Hips", 6, "Xposition Yposition Zposition Zrotation Xrotation Yrotation", children, 1);
  // A motion of zeros stays inside every limit of the table, so the limits
  // are declared (a motion that leaves them drops them).
  const std::size_t frameLine = text.find("Frame Time: 0.04\n") + 17;
  // Only the part after the frame time is rewritten, which keeps the hierarchy and the header as
  // they were. The pattern matches the numbers ending in .5 that the generated motion uses.
  text = text.substr(0, frameLine) +
         std::regex_replace(text.substr(frameLine), std::regex("[0-9]+\\.5"), "0");
  const std::vector<TextJoint> joints = ik_fixtures::jointsOfText(text);
  BVH_MotionCapture mc;
  ik_fixtures::loadText(text, &mc, false);
  auto problem = allocateEmptyIKProblem();
  int result = 0;
  const Capture c = captured([&] {
    result = prepareDefaultBodyProblem(problem.get(), &mc, nullptr, nullptr, nullptr, nullptr);
  });
  ASSERT_EQ(result, 1) << c.err;

  // The body table with each joint under the name this skeleton gives it; the
  // left shoulder of chain 1 is looked up as "lshoulder", then "lForeArm".
  const std::map<std::string, std::string> alternate = {{"hip", "Hips"},
                                                        {"rshoulder", "rShldr"},
                                                        {"lshoulder", "lShldr"},
                                                        {"relbow", "rForeArm"},
                                                        {"lelbow", "lForeArm"},
                                                        {"rhip", "rThigh"},
                                                        {"lhip", "lThigh"},
                                                        {"rknee", "rShin"},
                                                        {"lknee", "lShin"},
                                                        {"ear.l", "__temporalis02.l"},
                                                        {"ear.r", "__temporalis02.r"}};
  std::vector<ExpectedChain> chains = bodyChains();
  // Names without an entry in the map are the same in both skeletons and stay as they are.
  for (ExpectedChain& chain : chains)
    for (ExpectedPart& part : chain.parts)
      if (alternate.count(part.joint)) part.joint = alternate.at(part.joint);
  // Must come after the loop, which had just turned this part into lShldr. Chains 0 and 4 keep
  // lShldr for the same table name.
  chains[1].parts[2].joint = "lForeArm";
  expectProblem(*problem, {"Body", chains, 8}, joints);
  cleanProblem(problem.get());
  bvh_free(&mc);
}

TEST(BuiltInProblems, AMissingJointFailsItsChainAndLeavesNoChains) {
  // A skeleton with only Hips, Chest, LeftHand and Leg: chain 0 finds the two
  // root parts and none of its eight end effectors.
  const std::string text = ik_fixtures::skeletonText(
      "Hips", 6, "Xposition Yposition Zposition Zrotation Xrotation Yrotation",
      {{"Chest", {{"LeftHand", {}}}}, {"Leg", {}}}, 1);
  BVH_MotionCapture mc;
  ik_fixtures::loadText(text, &mc, false);
  auto problem = allocateEmptyIKProblem();
  int result = 1;
  Capture c = captured([&] {
    result = prepareDefaultBodyProblem(problem.get(), &mc, nullptr, nullptr, nullptr, nullptr);
  });
  // The body problem leaves out what a skeleton lacks, but without an arm or
  // a leg it has nothing to fit.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(c.err,
            "\033[31mThis skeleton cannot carry the body problem: no limbs (no arm with a shoulder "
            "and an elbow or a wrist, no leg with a hip and a knee or an ankle)\n\033[0m");
  // A failed build must report no chains, so that nothing goes on to use a half-built problem.
  EXPECT_EQ(problem->numberOfChains, 0u);

  struct Case {
    const char* name;
    int (*build)(ikProblem*, BVH_MotionCapture*, simpleRenderer*, MotionBuffer*, MotionBuffer*,
                 BVH_Transform*, int);
    int standalone;
    const char* failure;
  };
  const Case cases[] = {
      {"rhand", prepareDefaultRightHandProblem, 0,
       "Failed at non-standalone rHand chain 0 (0/3)\n"},
      {"rhand standalone", prepareDefaultRightHandProblem, 1,
       "Failed at standalone rHand chain 0 (0/2)\n"},
      {"lhand", prepareDefaultLeftHandProblem, 0, "Failed at non-standalone lHand chain 0 (0/3)\n"},
      {"lhand standalone", prepareDefaultLeftHandProblem, 1,
       "Failed at standalone lHand chain 0 (0/2)\n"},
      {"face", prepareDefaultFaceProblem, 1, "Failed at Chain 0 (0/4)\n"},
  };
  // The same record is used again after each failure, so a refused build must also leave it fit
  // for the next one.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c = captured([&] {
      result = k.build(problem.get(), &mc, nullptr, nullptr, nullptr, nullptr, k.standalone);
    });
    EXPECT_EQ(result, 0);
    const std::string failure = k.failure;
    // Without this check a shorter output would make the subtraction below wrap around.
    ASSERT_GE(c.err.size(), failure.size());
    // Only the end is compared, because the failed lookup prints the skeleton and the missing name
    // before the builder adds its own line.
    EXPECT_EQ(c.err.substr(c.err.size() - failure.size()), failure) << c.err;
    EXPECT_EQ(problem->numberOfChains, 0u);
  }
  cleanProblem(problem.get());
  bvh_free(&mc);
}

namespace {

// A hand that is the root of its own skeleton: every joint the hand problem
// of that side names, with a root of three positions and either Z X Y Euler
// angles or a W X Y Z quaternion.
std::string handOnlyText(const std::string& side, bool quaternion, unsigned int frames) {
  // Builds one finger as a chain of three nested joints. For "2" on the right these are
  // finger2-1.r, finger2-2.r and finger2-3.r.
  auto finger = [&](const std::string& n) {
    return Node{"finger" + n + "-1." + side,
                {{"finger" + n + "-2." + side, {{"finger" + n + "-3." + side, {}}}}}};
  };
  // The order of the children decides the joint numbers and value positions, but the tests read
  // both back from the text and do not depend on it.
  const std::vector<Node> children = {
      finger("2"),
      finger("3"),
      finger("4"),
      finger("5"),
      {side + "thumbBase",
       {{side + "thumb", {{"finger1-2." + side, {{"finger1-3." + side, {}}}}}}}}};
  // The quaternion root has seven values, positions 0 to 2 and W, X, Y, Z at 3 to 6. The Euler
  // root has six, with the rotation at 3 to 5.
  return quaternion
             ? ik_fixtures::skeletonText(side + "hand", 7,
                                         "Xposition Yposition Zposition Wrotation "
                                         "Xrotation Yrotation Zrotation",
                                         children, frames)
             : ik_fixtures::skeletonText(
                   side + "hand", 6, "Xposition Yposition Zposition Zrotation Xrotation Yrotation",
                   children, frames);
}

}  // namespace

TEST(BuiltInProblems, AQuaternionHandRootGetsTheExtraRotationPart) {
  for (const std::string side : {"r", "l"}) {
    for (bool quaternion : {false, true}) {
      SCOPED_TRACE(side + (quaternion ? " quaternion" : " euler"));
      const std::string text = handOnlyText(side, quaternion, 1);
      BVH_MotionCapture mc;
      ik_fixtures::loadText(text, &mc, false);
      // Makes sure the loader took the root for what the case intends. Otherwise both rounds could
      // run the same branch of the builder.
      ASSERT_EQ(mc.jointHierarchy[0].channelRotationOrder == BVH_ROTATION_ORDER_QWQXQYQZ,
                quaternion);
      auto problem = allocateEmptyIKProblem();
      int result = 0;
      const Capture c = captured([&] {
        result = side == "r" ? prepareDefaultRightHandProblem(problem.get(), &mc, nullptr, nullptr,
                                                              nullptr, nullptr, 1)
                             : prepareDefaultLeftHandProblem(problem.get(), &mc, nullptr, nullptr,
                                                             nullptr, nullptr, 1);
      });
      ASSERT_EQ(result, 1) << c.err;
      const std::string message = "Initialization of " + side + "hand uses quaternion..\n";
      // The message must appear for the quaternion root and stay away for the Euler one, so both
      // directions are tested by one comparison.
      EXPECT_EQ(contains(c.err, message), quaternion) << c.err;
      // The quaternion table has one more part in chain 0: eight on either hand instead of seven.
      expectProblem(*problem,
                    side == "r" ? rightHand(true, quaternion) : leftHand(true, quaternion),
                    ik_fixtures::jointsOfText(text));
      cleanProblem(problem.get());
      bvh_free(&mc);
    }
  }
}

// ---------------------------------------------------------------------------
// The randomizer.

namespace {

// The value interval of every value a hand problem's limits cover, keyed by
// mID: a joint's channel gets the limit of the axis it names; the forced
// quaternion parts cover their values in stored order Z, X, Y.
std::map<unsigned int, Range> limitedValues(const ExpectedProblem& problem,
                                            const std::vector<TextJoint>& joints) {
  std::map<unsigned int, Range> limited;
  for (const ExpectedChain& chain : problem.chains) {
    for (const ExpectedPart& part : chain.parts) {
      // End effectors may have limits too, as the attached hands do, but no values that those
      // limits could apply to.
      if (!part.hasLimits || part.kind == Kind::End) continue;
      const int index = ik_fixtures::indexOf(joints, part.joint);
      const TextJoint& joint = joints[static_cast<std::size_t>(index)];
      if (part.kind == Kind::Forced) {
        // For a quaternion root the two parts cover 3 to 5 and 4 to 6. Values 4 and 5 are entered
        // twice, with the same range of -1 to 1.
        const Range zxy[3] = {part.z, part.x, part.y};
        for (unsigned int k = 0; k < 3; k++) {
          const unsigned int m = part.forcedStart + k;
          // Only values of the hand's own joint (its first ones here).
          if (m < joint.firstValue + joint.channels.size()) limited[m] = zxy[k];
        }
        continue;
      }
      for (std::size_t i = 0; i < joint.channels.size(); i++) {
        // The first letter of the channel name is the axis. On finger2-2.l, Zrotation gets -90 to
        // 0, while Xrotation and Yrotation get 0 to 0.
        const char axis = joint.channels[i][0];
        limited[joint.firstValue + static_cast<unsigned int>(i)] = axis == 'X'   ? part.x
                                                                   : axis == 'Y' ? part.y
                                                                                 : part.z;
      }
    }
  }
  return limited;
}

void expectRandomizedWithin(const BVH_MotionCapture& mc, const std::vector<float>& before,
                            const std::map<unsigned int, Range>& limited) {
  const unsigned int perFrame = mc.numberOfValuesPerFrame;
  ASSERT_EQ(mc.motionValues.size(), before.size());
  unsigned int randomizedValues = 0;
  for (unsigned int m = 0; m < perFrame; m++) {
    const auto found = limited.find(m);
    // A value counts as randomized only if its limits leave room. One pinned to 0 to 0, or without
    // limits, must keep what it had.
    const bool wide =
        found != limited.end() && found->second.maximum - found->second.minimum > 0.0001f;
    randomizedValues += wide ? 1 : 0;
    unsigned int changedFrames = 0;
    for (unsigned int f = 0; f < mc.numberOfFrames; f++) {
      // Values are stored frame after frame, so value m of frame f lies at f times the frame size
      // plus m. The first factor is widened so that the product is computed as std::size_t.
      const std::size_t at = std::size_t{f} * perFrame + m;
      if (!wide) {
        ASSERT_EQ(mc.motionValues[at], before[at]) << "mID " << m << " frame " << f;
        continue;
      }
      ASSERT_GE(mc.motionValues[at], found->second.minimum) << "mID " << m << " frame " << f;
      ASSERT_LE(mc.motionValues[at], found->second.maximum) << "mID " << m << " frame " << f;
      changedFrames += mc.motionValues[at] != before[at] ? 1 : 0;
    }
    // Drawn anew in every frame: all but a freak frame or two differ.
    if (wide) {
      // Written as a sum because the counts are unsigned and subtracting 2 from a small number of
      // frames would wrap around. With 12 frames, at least 10 must differ.
      EXPECT_GE(changedFrames + 2, mc.numberOfFrames) << "mID " << m;
    }
  }
  // Guards against a run that passes because the table gave next to nothing to check.
  EXPECT_GT(randomizedValues, 10u);
}

}  // namespace

TEST(RandomizeBasedOnIKProblem, LeftHandOnTheExampleChangesOnlyWideLimitsInEveryFrame) {
  Example example;
  // A copy taken before the call, since the randomizer changes the capture in place.
  const std::vector<float> before = example.mc.motionValues;
  // The standalone table is used although the example's hand hangs on an arm: the position and
  // rotation parts of its root carry no limits, so only finger and thumb values are expected to
  // change.
  const std::map<unsigned int, Range> limited = limitedValues(leftHand(true), example.joints);
  // A finger's X value, limited to [0,0], is among those kept.
  const TextJoint& finger =
      example.joints[static_cast<std::size_t>(ik_fixtures::indexOf(example.joints, "finger2-2.l"))];
  // Confirms that the second channel is X, so that firstValue + 1 on the next line really is the X
  // value.
  ASSERT_EQ(finger.channels[1], "Xrotation");
  ASSERT_EQ(limited.at(finger.firstValue + 1).maximum, 0.0f);
  // A fixed seed, so that draws taken from std::rand are the same in each run.
  std::srand(11);
  int result = 0;
  const Capture c = captured([&] { result = bvh_RandomizeBasedOnIKProblem(&example.mc, "lhand"); });
  EXPECT_EQ(result, 1) << c.err;
  // rfind with position 0 can match only at the very start, so this checks how the output begins
  // and leaves the rest open.
  EXPECT_EQ(c.err.rfind(
                "bvh_RandomizeBasedOnIKProblem: starting..\nbvh_RandomizeBasedOnIKProblem(lhand)\n"
                "Trying to initalize LHand..  result = 1 !\n",
                0),
            0u)
      << c.err;
  const unsigned int fingerID =
      static_cast<unsigned int>(ik_fixtures::indexOf(example.joints, "finger2-2.l"));
  // In the standalone left hand chain 0 is the root, so chain 1 is finger 2, and its part 1 is
  // finger2-2.l. The limits are listed in channel order Z, X, Y.
  EXPECT_TRUE(contains(
      c.err, "Limits declared for => ChainID(1) / PartID(1) [jID=" + std::to_string(fingerID) +
                 "|finger2-2.l]\n"
                 "Channel #0(finger2-2.l/Zrotation)  => [-90.00,0.00]\n"
                 "Channel #1(finger2-2.l/Xrotation)  => [0.00,0.00]\n"
                 "Channel #2(finger2-2.l/Yrotation)  => [0.00,0.00]\n"))
      << c.err;
  expectRandomizedWithin(example.mc, before, limited);
}

TEST(RandomizeBasedOnIKProblem, AQuaternionHandRootIsDrawnInsideItsUnitLimits) {
  const std::string text = handOnlyText("r", true, 12);
  BVH_MotionCapture mc;
  ik_fixtures::loadText(text, &mc, false);
  const std::vector<float> before = mc.motionValues;
  const std::map<unsigned int, Range> limited =
      limitedValues(rightHand(true, true), ik_fixtures::jointsOfText(text));
  // The four quaternion values 3..6, not the position 0..2.
  for (unsigned int m = 3; m <= 6; m++) EXPECT_EQ(limited.count(m), 1u) << m;
  // Value 2 is the last of the three positions. Having no limits, it must come through the run
  // unchanged.
  EXPECT_EQ(limited.count(2), 0u);
  int result = 0;
  // The captured text is not needed here. The call only keeps the output out of the test log.
  captured([&] { result = bvh_RandomizeBasedOnIKProblem(&mc, "rhand"); });
  EXPECT_EQ(result, 1);
  expectRandomizedWithin(mc, before, limited);
  bvh_free(&mc);
}

TEST(RandomizeBasedOnIKProblem, RefusalsChangeNothing) {
  Example example;
  const std::vector<float> before = example.mc.motionValues;
  struct Case {
    BVH_MotionCapture* mc;
    const char* name;
    std::string err;
  };
  // "LHAND" is refused while "lhand" works, so the problem name is case-sensitive, unlike the
  // joint names. A missing capture or a missing name is reported before any name is printed.
  const Case cases[] = {
      {&example.mc, "body",
       "bvh_RandomizeBasedOnIKProblem: starting..\nbvh_RandomizeBasedOnIKProblem(body)\n"
       "bvh_RandomizeBasedOnIKProblem: Could not identify body ik problem!\n"},
      {&example.mc, "LHAND",
       "bvh_RandomizeBasedOnIKProblem: starting..\nbvh_RandomizeBasedOnIKProblem(LHAND)\n"
       "bvh_RandomizeBasedOnIKProblem: Could not identify LHAND ik problem!\n"},
      {nullptr, "lhand",
       "bvh_RandomizeBasedOnIKProblem: starting..\n"
       "bvh_RandomizeBasedOnIKProblem: cannot work without a motion capture file\n"},
      {&example.mc, nullptr,
       "bvh_RandomizeBasedOnIKProblem: starting..\n"
       "bvh_RandomizeBasedOnIKProblem: cannot work without the name of the IK problem\n"},
  };
  for (const Case& k : cases) {
    int result = 1;
    const Capture c = captured([&] { result = bvh_RandomizeBasedOnIKProblem(k.mc, k.name); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(c.err, k.err);
    // Compares all motion values after each refusal, not just those of the named hand.
    EXPECT_EQ(example.mc.motionValues, before);
  }
}

TEST(RandomizeBasedOnIKProblem, ASkeletonWithoutTheHandReportsZeroAndChangesNothing) {
  const std::string text = ik_fixtures::skeletonText(
      "Hips", 6, "Xposition Yposition Zposition Zrotation Xrotation Yrotation",
      {{"Chest", {{"LeftHand", {}}}}}, 3);
  BVH_MotionCapture mc;
  ik_fixtures::loadText(text, &mc, false);
  const std::vector<float> before = mc.motionValues;
  int result = 1;
  const Capture c = captured([&] { result = bvh_RandomizeBasedOnIKProblem(&mc, "lhand"); });
  // The failure of the builder reaches the caller as 0.
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(contains(c.err, " result = 0 !\n")) << c.err;
  // Shows that no value is drawn before the problem has been built in full.
  EXPECT_EQ(mc.motionValues, before);
  bvh_free(&mc);
}
