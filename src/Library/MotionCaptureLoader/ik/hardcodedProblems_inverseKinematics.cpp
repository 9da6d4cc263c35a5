// The built-in problems (body, right hand, left hand, face) and the randomizer
// that draws poses inside a hand problem's limits.
//
// Each builder declares its chains through a ProblemDeclaration, which keeps
// the group, job, chain and part counters of the declaration protocol and
// counts the adds of the open chain: before a chain is closed, a shortfall of
// successful adds ends the builder with the chain's failure message.
#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/edit/bvh_randomize.h"

namespace {

constexpr bool kEnd = true;      // an end effector
constexpr bool kValues = false;  // a part that owns the joint's values

struct Interval {
  float minimum;
  float maximum;
};

struct ProblemDeclaration {
  ikProblem* problem;
  BVH_MotionCapture* mc;
  unsigned int groupID = 0;
  unsigned int jobID = 0;
  unsigned int chainID = 0;
  unsigned int partID = 0;
  unsigned int correct = 0;   // successful adds of the open chain
  unsigned int expected = 0;  // add calls of the open chain
  bool lastAdded = false;     // the latest add succeeded

  // A part whose values (if any) are taken from the joint itself.
  void add(const char* name, const char* alternate, float importance, bool endEffector) {
    record(addNewPartToChainProblem(problem, mc, name, alternate, importance, endEffector ? 1 : 0,
                                    &groupID, &jobID, &chainID, &partID, 0, 0, 0));
  }
  // A part that owns the values mIDStart to mIDEnd of the frame.
  void addForced(const char* name, const char* alternate, float importance,
                 BVHMotionChannelID mIDStart, BVHMotionChannelID mIDEnd) {
    record(addNewPartToChainProblem(problem, mc, name, alternate, importance, 0, &groupID, &jobID,
                                    &chainID, &partID, 1, mIDStart, mIDEnd));
  }
  void record(int result) {
    expected++;
    lastAdded = result != 0;
    if (lastAdded) correct++;
  }

  // Limits, MAE and flags go to the part just added. After a failed add there
  // is no such part (the builder fails at the end of the chain), so they are
  // not applied to whichever part came before it.
  void limits(Interval x, Interval y, Interval z) {
    if (!lastAdded) return;
    addLimitsToPartOfChain(problem, mc, chainID, partID - 1, x.minimum, x.maximum, y.minimum,
                           y.maximum, z.minimum, z.maximum);
  }
  void mae(float x, float y, float z) {
    if (!lastAdded) return;
    addEstimatedMAEToPartOfChain(problem, mc, chainID, partID - 1, x, y, z);
  }
  void bigChanges() {
    if (lastAdded) problem->chain[chainID].part[partID - 1].bigChanges = 1;
  }
  void smallChanges() {
    if (lastAdded) problem->chain[chainID].part[partID - 1].smallChanges = 1;
  }

  // True when every add of the open chain so far succeeded; otherwise prints
  // the failure message with (chain, successes, calls).
  bool check(const char* failureMessage) const {
    if (correct == expected) return true;
    std::fprintf(stderr, failureMessage, chainID, correct, expected);
    return false;
  }
  bool close(bool parallel, const char* failureMessage = "Failed at Chain %u (%u/%u)\n") {
    if (!check(failureMessage)) return false;
    problem->chain[chainID].parallel = parallel ? 1 : 0;
    chainID++;
    partID = 0;
    correct = 0;
    expected = 0;
    return true;
  }
  void finish() {
    problem->numberOfChains = chainID;
    problem->numberOfJobs = jobID;
  }
};

// Common start of every builder: a clean problem with the caller's skeleton,
// renderer, target and copies of the solutions.
void startProblem(ikProblem* problem, BVH_MotionCapture* mc, simpleRenderer* renderer,
                  MotionBuffer* previousSolution, MotionBuffer* solution,
                  BVH_Transform* bvhTargetTransform, const char* description,
                  bool previousIsSolution) {
  resetIKProblem(problem);
  problem->mc = mc;
  problem->renderer = renderer;
  problem->bvhTarget2DProjectionTransform = bvhTargetTransform;
  // A missing source leaves its copy absent; nothing to copy from.
  if (solution != nullptr) {
    problem->initialSolution = mallocNewMotionBufferAndCopy(mc, solution);
    problem->currentSolution = mallocNewMotionBufferAndCopy(mc, solution);
  }
  MotionBuffer* history = previousIsSolution ? solution : previousSolution;
  if (history != nullptr) {
    problem->previousSolution = mallocNewMotionBufferAndCopy(mc, history);
  }
  std::snprintf(problem->problemDescription, sizeof(problem->problemDescription), "%s",
                description);
}

bool rootUsesQuaternion(const BVH_MotionCapture* mc) {
  return mc != nullptr && !mc->jointHierarchy.empty() && mc->jointHierarchySize > 0 &&
         mc->jointHierarchy[0].channelRotationOrder == BVH_ROTATION_ORDER_QWQXQYQZ;
}

// ---------------------------------------------------------------------------
// Fingers and thumbs of the right hand: one parallel chain each.
bool declareRightHandFingers(ProblemDeclaration& d) {
  struct Finger {
    const char* joints[3];
    const char* endSite;
    Interval firstY;
    float maeFirstY, maeFirstZ, maeSecondZ, maeThirdZ;
  };
  static constexpr Finger fingers[] = {
      {{"finger2-1.r", "finger2-2.r", "finger2-3.r"},
       "endsite_finger2-3.r",
       {-20, 20},
       2.3f,
       3.2f,
       13.2f,
       7.8f},
      {{"finger3-1.r", "finger3-2.r", "finger3-3.r"},
       "endsite_finger3-3.r",
       {-10, 10},
       1.3f,
       13.2f,
       13.6f,
       8.4f},
      {{"finger4-1.r", "finger4-2.r", "finger4-3.r"},
       "endsite_finger4-3.r",
       {-10, 10},
       1.7f,
       13.7f,
       13.1f,
       8.3f},
      {{"finger5-1.r", "finger5-2.r", "finger5-3.r"},
       "endsite_finger5-3.r",
       {-25, 8},
       2.0f,
       13.7f,
       13.9f,
       4.6f},
  };
  for (const Finger& f : fingers) {
    d.add(f.joints[0], nullptr, 1, kValues);
    d.limits({0, 0}, f.firstY, {-10, 90});
    d.mae(0, f.maeFirstY, f.maeFirstZ);
    d.add(f.joints[1], nullptr, 1, kValues);
    d.limits({0, 0}, {0, 0}, {0, 90});
    d.mae(0, 0, f.maeSecondZ);
    d.add(f.joints[2], nullptr, 1, kValues);
    d.limits({0, 0}, {0, 0}, {0, 45});
    d.mae(0, 0, f.maeThirdZ);
    d.add(f.endSite, nullptr, 1, kEnd);
    if (!d.close(true)) return false;
  }

  d.add("rthumbBase", "__rthumb", 1, kValues);
  d.add("rthumb", nullptr, 1, kEnd);
  d.add("endsite_finger1-3.r", nullptr, 3, kEnd);
  if (!d.close(true)) return false;

  d.add("rthumbBase", "__rthumb", 1, kValues);
  d.limits({0, 35}, {-60, 0}, {-60, 0});
  d.mae(3, 2.6f, 2.6f);
  d.add("rthumb", nullptr, 1, kValues);
  d.limits({-48, 30}, {-85, 0}, {-85, 85});
  d.mae(5.5f, 14.8f, 11.1f);
  d.add("finger1-2.r", nullptr, 1.5f, kValues);
  d.limits({-45, 45}, {-35, 70}, {0, 35});
  d.mae(6.7f, 6.1f, 2.8f);
  d.add("finger1-3.r", nullptr, 2, kValues);
  d.limits({-50, 0}, {0, 0}, {0, 50});
  d.mae(9, 0, 3.9f);
  d.add("endsite_finger1-3.r", nullptr, 5, kEnd);
  return d.close(true);
}

// Fingers and thumbs of the left hand: one parallel chain each.
bool declareLeftHandFingers(ProblemDeclaration& d) {
  struct Finger {
    const char* joints[3];
    const char* endSite;
    Interval firstY;
    float maeFirstY, maeFirstZ, maeSecondZ, maeThirdZ;
  };
  static constexpr Finger fingers[] = {
      {{"finger2-1.l", "finger2-2.l", "finger2-3.l"},
       "endsite_finger2-3.l",
       {-20, 20},
       2.3f,
       3.2f,
       13.2f,
       7.8f},
      {{"finger3-1.l", "finger3-2.l", "finger3-3.l"},
       "endsite_finger3-3.l",
       {-10, 10},
       1.3f,
       13.2f,
       13.6f,
       8.4f},
      {{"finger4-1.l", "finger4-2.l", "finger4-3.l"},
       "endsite_finger4-3.l",
       {-10, 10},
       1.7f,
       13.7f,
       13.1f,
       8.3f},
      {{"finger5-1.l", "finger5-2.l", "finger5-3.l"},
       "endsite_finger5-3.l",
       {-8, 25},
       2.0f,
       13.7f,
       13.9f,
       4.6f},
  };
  for (const Finger& f : fingers) {
    d.add(f.joints[0], nullptr, BASE_ENDPOINT_IMPORTANCE, kValues);
    d.limits({0, 0}, f.firstY, {-90, 10});
    d.mae(0, f.maeFirstY, f.maeFirstZ);
    d.add(f.joints[1], nullptr, CLOSEST_ENDPOINT_IMPORTANCE, kValues);
    d.limits({0, 0}, {0, 0}, {-90, 0});
    d.mae(0, 0, f.maeSecondZ);
    d.add(f.joints[2], nullptr, MEDIAN_ENDPOINT_IMPORTANCE, kValues);
    d.limits({0, 0}, {0, 0}, {-45, 0});
    d.mae(0, 0, f.maeThirdZ);
    d.add(f.endSite, nullptr, FURTHEST_ENDPOINT_IMPORTANCE, kEnd);
    if (!d.close(true)) return false;
  }

  d.add("lthumbBase", "__lthumb", BASE_ENDPOINT_IMPORTANCE, kValues);
  d.bigChanges();
  d.add("lthumb", nullptr, CLOSEST_ENDPOINT_IMPORTANCE, kEnd);
  d.add("endsite_finger1-3.l", nullptr, FURTHEST_ENDPOINT_IMPORTANCE, kEnd);
  if (!d.close(true)) return false;

  d.add("lthumbBase", "__lthumb", BASE_ENDPOINT_IMPORTANCE, kValues);
  d.limits({-35, 0}, {0, 60}, {0, 60});
  d.mae(13, 20, 20);
  d.add("lthumb", nullptr, CLOSEST_ENDPOINT_IMPORTANCE, kValues);
  d.limits({-30, 48}, {0, 85}, {-85, 85});
  d.mae(15.3f, 40, 40);
  d.add("finger1-2.l", nullptr, MEDIAN_ENDPOINT_IMPORTANCE, kValues);
  d.limits({-40, 45}, {-70, 35}, {-35, 0});
  d.mae(6.7f, 6.1f, 2.8f);
  d.add("finger1-3.l", nullptr, MEDIAN_ENDPOINT_IMPORTANCE, kValues);
  d.limits({0, 50}, {0, 0}, {-50, 0});
  d.mae(9, 0, 3.9f);
  d.add("endsite_finger1-3.l", nullptr, FURTHEST_ENDPOINT_IMPORTANCE, kEnd);
  return d.close(true);
}

// The root parts of a standalone hand: position, rotation and, for a
// quaternion root, the second rotation triple.
void declareStandaloneHandRoot(ProblemDeclaration& d, const char* hand, float positionImportance,
                               float rotationImportance) {
  d.addForced(hand, nullptr, positionImportance, 0, 2);
  d.bigChanges();
  d.addForced(hand, nullptr, rotationImportance, 3, 5);
  d.smallChanges();
  if (rootUsesQuaternion(d.mc)) {
    std::fprintf(stderr, "Initialization of %s uses quaternion..\n", hand);
    d.limits({-1, 1}, {-1, 1}, {-1, 1});
    d.mae(0.25f, 0.34f, 0.25f);
    d.addForced(hand, nullptr, rotationImportance, 4, 6);
    d.smallChanges();
    d.limits({-1, 1}, {-1, 1}, {-1, 1});
    d.mae(0.34f, 0.25f, 0.34f);
  }
}

}  // namespace

int prepareDefaultBodyProblem(ikProblem* problem, BVH_MotionCapture* mc, simpleRenderer* renderer,
                              MotionBuffer* previousSolution, MotionBuffer* solution,
                              BVH_Transform* bvhTargetTransform) {
  if (problem == nullptr) {
    std::fprintf(stderr, "prepareDefaultBodyProblem called without an ikProblem structure\n");
    return 0;
  }
  // The history starts as a copy of the solution; the solver replaces it before each solve.
  startProblem(problem, mc, renderer, previousSolution, solution, bvhTargetTransform, "Body", true);
  ProblemDeclaration d{problem, mc};

  // Chain 0: the root's position and rotation against the torso and head.
  d.addForced("hip", "Hips", 2, 0, 2);
  d.bigChanges();
  d.addForced("hip", "Hips", 1, 3, 5);
  d.add("neck", nullptr, 1, kEnd);
  d.add("head", nullptr, 1, kEnd);
  d.add("rshoulder", "rShldr", 1, kEnd);
  d.add("lshoulder", "lShldr", 1, kEnd);
  d.add("rhip", "rThigh", 1.5f, kEnd);
  d.add("lhip", "lThigh", 1.5f, kEnd);
  d.add("eye.l", nullptr, 2.5f, kEnd);
  d.add("eye.r", nullptr, 2.5f, kEnd);
  if (!d.close(false)) return 0;

  // Chain 1, same job and group.
  d.add("neck", nullptr, 0.5f, kEnd);
  d.add("rshoulder", "rShldr", 1, kEnd);
  d.add("lshoulder", "lForeArm", 1, kEnd);
  if (!d.close(false)) return 0;
  d.jobID++;
  d.groupID++;

  // Chain 2: neck and head.
  d.add("neck", nullptr, 0.5f, kValues);
  d.limits({-3, 11}, {-22, 22}, {-5, 5});
  d.add("head", nullptr, 0.5f, kValues);
  d.limits({-7, 22}, {-45, 45}, {-10, 10});
  d.add("eye.l", nullptr, 2.5f, kEnd);
  d.add("eye.r", nullptr, 2.5f, kEnd);
  d.add("ear.l", "__temporalis02.l", 2.5f, kEnd);
  d.add("ear.r", "__temporalis02.r", 2.5f, kEnd);
  if (!d.close(true)) return 0;
  d.jobID++;

  // Chains 3 and 4: the arms.
  d.add("rshoulder", "rShldr", 0.5f, kValues);
  d.add("relbow", "rForeArm", 1, kValues);
  d.limits({-30, 30}, {-60, 60}, {-170, 0});
  d.add("rhand", nullptr, 1.5f, kEnd);
  if (!d.close(true)) return 0;
  d.jobID++;

  d.add("lshoulder", "lShldr", 0.5f, kValues);
  d.add("lelbow", "lForeArm", 1, kValues);
  d.limits({-30, 30}, {-60, 60}, {0, 170});
  d.add("lhand", nullptr, 1.5f, kEnd);
  if (!d.close(true)) return 0;
  d.jobID++;

  // Chains 5 to 8: each leg, then its foot alone.
  struct Leg {
    const char* hip;
    const char* hipAlternate;
    Interval hipY;
    Interval hipZ;
    const char* knee;
    const char* kneeAlternate;
    const char* foot;
    const char* toe12;
    const char* toe53;
  };
  static constexpr Leg legs[] = {
      {"rhip",
       "rThigh",
       {-40, 50},
       {-10, 80},
       "rknee",
       "rShin",
       "rfoot",
       "endsite_toe1-2.r",
       "endsite_toe5-3.r"},
      {"lhip",
       "lThigh",
       {-50, 40},
       {-80, 10},
       "lknee",
       "lShin",
       "lfoot",
       "endsite_toe1-2.l",
       "endsite_toe5-3.l"},
  };
  for (const Leg& leg : legs) {
    d.add(leg.hip, leg.hipAlternate, 0.5f, kValues);
    d.limits({-135, 45}, leg.hipY, leg.hipZ);
    d.add(leg.knee, leg.kneeAlternate, 1, kValues);
    d.limits({0, 135}, {0, 0}, {-10, 10});
    d.add(leg.foot, nullptr, 1, kValues);
    d.limits({-10, 38}, {0, 0}, {-45, 45});
    d.add(leg.toe12, nullptr, 1.5f, kEnd);
    d.add(leg.toe53, nullptr, 1.5f, kEnd);
    if (!d.close(true)) return 0;
    d.jobID++;

    d.add(leg.foot, nullptr, 1, kValues);
    d.limits({-10, 38}, {0, 0}, {-45, 45});
    d.add(leg.toe12, nullptr, 1.5f, kEnd);
    d.add(leg.toe53, nullptr, 1.5f, kEnd);
    if (!d.close(true)) return 0;
    d.jobID++;
  }

  d.finish();
  std::fprintf(stderr, "Body Problem : \n");
  viewProblem(problem);
  return 1;
}

int prepareDefaultRightHandProblem(ikProblem* problem, BVH_MotionCapture* mc,
                                   simpleRenderer* renderer, MotionBuffer* previousSolution,
                                   MotionBuffer* solution, BVH_Transform* bvhTargetTransform,
                                   int standalone) {
  if (problem == nullptr) {
    std::fprintf(stderr, "prepareDefaultRightHandProblem called without an ikProblem structure\n");
    return 0;
  }
  startProblem(problem, mc, renderer, previousSolution, solution, bvhTargetTransform, "Right Hand",
               false);
  ProblemDeclaration d{problem, mc};
  static constexpr const char* wristEndEffectors[] = {"finger2-1.r", "finger3-1.r", "finger4-1.r",
                                                      "finger5-1.r", "rthumb"};

  if (standalone) {
    declareStandaloneHandRoot(d, "rhand", 2, 1);
    if (!d.check("Failed at standalone rHand chain %u (%u/%u)\n")) return 0;
    for (const char* joint : wristEndEffectors) d.add(joint, nullptr, 1, kEnd);
    if (!d.close(false, "Failed at standalone/non-standalone common rHand chain %u (%u/%u)\n")) {
      return 0;
    }
    d.jobID++;
  } else {
    d.add("rshoulder", "rShldr", 0.5f, kValues);
    d.add("relbow", "rForeArm", 1, kValues);
    d.add("rhand", nullptr, 1.5f, kEnd);
    d.limits({-180, 10}, {-20, 20}, {-60, 60});
    if (!d.close(false, "Failed at non-standalone rHand chain %u (%u/%u)\n")) return 0;
    d.jobID++;

    d.add("rhand", nullptr, 1.5f, kValues);
    d.limits({-180, 180}, {-20, 20}, {-60, 60});
    for (const char* joint : wristEndEffectors) d.add(joint, nullptr, 1, kEnd);
    if (!d.close(false, "Failed at common non-standalone rHand wrist chain %u (%u/%u)\n")) {
      return 0;
    }
    d.jobID++;
  }

  // The finger bases and the thumb alone, on the main thread.
  for (const char* joint : wristEndEffectors) d.add(joint, nullptr, 1, kEnd);
  if (!d.close(false)) return 0;

  if (!declareRightHandFingers(d)) return 0;
  d.finish();
  return 1;
}

int prepareDefaultLeftHandProblem(ikProblem* problem, BVH_MotionCapture* mc,
                                  simpleRenderer* renderer, MotionBuffer* previousSolution,
                                  MotionBuffer* solution, BVH_Transform* bvhTargetTransform,
                                  int standalone) {
  if (problem == nullptr) {
    std::fprintf(stderr, "prepareDefaultLeftHandProblem called without an ikProblem structure\n");
    return 0;
  }
  startProblem(problem, mc, renderer, previousSolution, solution, bvhTargetTransform, "Left Hand",
               false);
  ProblemDeclaration d{problem, mc};
  struct EndEffector {
    const char* joint;
    float importance;
  };
  static constexpr EndEffector wristEndEffectors[] = {{"finger2-1.l", 1},
                                                      {"finger3-1.l", 0.9f},
                                                      {"finger4-1.l", 0.9f},
                                                      {"finger5-1.l", 1},
                                                      {"lthumb", 1}};

  if (standalone) {
    declareStandaloneHandRoot(d, "lhand", 1, BASE_ENDPOINT_IMPORTANCE);
    if (!d.check("Failed at standalone lHand chain %u (%u/%u)\n")) return 0;
  } else {
    d.add("lshoulder", "lShldr", 0.5f, kValues);
    d.add("lelbow", "lForeArm", 1, kValues);
    d.add("lhand", nullptr, 1.5f, kEnd);
    d.limits({-10, 180}, {-20, 20}, {-60, 60});
    if (!d.close(false, "Failed at non-standalone lHand chain %u (%u/%u)\n")) return 0;
    d.jobID++;

    d.add("lhand", nullptr, BASE_ENDPOINT_IMPORTANCE, kValues);
    d.limits({-180, 180}, {-20, 20}, {-60, 60});
  }
  for (const EndEffector& e : wristEndEffectors) d.add(e.joint, nullptr, e.importance, kEnd);
  if (!d.close(false, "Failed at common standalone/non-standalone lHand chain %u (%u/%u)\n")) {
    return 0;
  }
  d.jobID++;

  if (!declareLeftHandFingers(d)) return 0;
  d.finish();
  return 1;
}

int prepareDefaultFaceProblem(ikProblem* problem, BVH_MotionCapture* mc, simpleRenderer* renderer,
                              MotionBuffer* previousSolution, MotionBuffer* solution,
                              BVH_Transform* bvhTargetTransform, int standalone) {
  if (problem == nullptr) {
    std::fprintf(stderr, "prepareDefaultFaceProblem called without an ikProblem structure\n");
    return 0;
  }
  startProblem(problem, mc, renderer, previousSolution, solution, bvhTargetTransform, "Face",
               false);
  ProblemDeclaration d{problem, mc};

  if (!standalone) {
    d.add("neck", nullptr, 0.5f, kValues);
    d.add("neck1", nullptr, 0.5f, kValues);
  }
  d.add("head", nullptr, 0.5f, kValues);
  d.add("special04", nullptr, 1, kEnd);
  d.add("eye.l", nullptr, 2.5f, kEnd);
  d.add("eye.r", nullptr, 2.5f, kEnd);
  if (!d.close(false)) return 0;
  d.jobID++;

  d.add("orbicularis03.r", nullptr, 1, kValues);
  d.add("endsite_orbicularis03.r", nullptr, 1, kEnd);
  d.add("orbicularis04.r", nullptr, 1, kValues);
  d.add("endsite_orbicularis04.r", nullptr, 1, kEnd);
  if (!d.close(true)) return 0;
  d.jobID++;

  d.add("orbicularis03.l", nullptr, 1, kValues);
  d.add("endsite_orbicularis03.l", nullptr, 1, kEnd);
  d.add("orbicularis04.l", nullptr, 1, kValues);
  d.add("endsite_orbicularis04.l", nullptr, 1, kEnd);
  if (!d.close(true)) return 0;
  d.jobID++;

  d.add("eye.r", nullptr, 1, kValues);
  d.add("endsite_eye.r", nullptr, 1, kEnd);
  if (!d.close(true)) return 0;
  d.jobID++;

  d.add("eye.l", nullptr, 1, kValues);
  d.add("endsite_eye.l", nullptr, 1, kEnd);
  if (!d.close(true)) return 0;
  d.jobID++;

  for (const char* joint :
       {"jaw", "oris01", "oris07.r", "oris07.l", "oris05", "oris03.r", "oris03.l"}) {
    d.add(joint, nullptr, 1, kValues);
  }
  if (!d.close(true)) return 0;
  d.jobID++;

  for (const char* joint : {"risorius03.l", "levator05.l", "risorius03.r", "levator05.r"}) {
    d.add(joint, nullptr, 1, kValues);
  }
  if (!d.close(true)) return 0;
  d.jobID++;

  d.finish();
  return 1;
}

int bvh_RandomizeBasedOnIKProblem(BVH_MotionCapture* mc, const char* ikProblemName) {
  std::fprintf(stderr, "bvh_RandomizeBasedOnIKProblem: starting..\n");
  if (mc == nullptr) {
    std::fprintf(stderr,
                 "bvh_RandomizeBasedOnIKProblem: cannot work without a motion capture file\n");
    return 0;
  }
  if (ikProblemName == nullptr) {
    std::fprintf(stderr,
                 "bvh_RandomizeBasedOnIKProblem: cannot work without the name of the IK problem\n");
    return 0;
  }
  std::unique_ptr<ikProblem> problem = allocateEmptyIKProblem();
  if (problem == nullptr) {
    std::fprintf(stderr, "bvh_RandomizeBasedOnIKProblem: cannot allocateEmptyIKProblem\n");
    return 0;
  }
  std::fprintf(stderr, "bvh_RandomizeBasedOnIKProblem(%s)\n", ikProblemName);

  int result = 0;
  const std::string_view name(ikProblemName);
  if (name == "lhand") {
    std::fprintf(stderr, "Trying to initalize LHand.. ");
    result =
        prepareDefaultLeftHandProblem(problem.get(), mc, nullptr, nullptr, nullptr, nullptr, 1);
  } else if (name == "rhand") {
    std::fprintf(stderr, "Trying to initalize RHand.. ");
    result =
        prepareDefaultRightHandProblem(problem.get(), mc, nullptr, nullptr, nullptr, nullptr, 1);
  } else {
    std::fprintf(stderr, "bvh_RandomizeBasedOnIKProblem: Could not identify %s ik problem!\n",
                 ikProblemName);
    cleanProblem(problem.get());
    return 0;
  }
  std::fprintf(stderr, " result = %d !\n", result);

  const unsigned int valuesPerFrame = mc->numberOfValuesPerFrame;
  std::vector<float> lower;
  std::vector<float> upper;
  std::vector<char> randomize;
  try {
    lower.assign(valuesPerFrame, 0.0f);
    upper.assign(valuesPerFrame, 0.0f);
    randomize.assign(valuesPerFrame, 0);
  } catch (const std::bad_alloc&) {
    cleanProblem(problem.get());
    return result;
  }

  const unsigned int chains =
      problem->numberOfChains < IK_MAXIMUM_CHAINS ? problem->numberOfChains : IK_MAXIMUM_CHAINS;
  for (unsigned int chainID = 0; chainID < chains; chainID++) {
    const ikChain& chain = problem->chain[chainID];
    const unsigned int parts =
        chain.numberOfParts < IK_MAXIMUM_PARTS ? chain.numberOfParts : IK_MAXIMUM_PARTS;
    for (unsigned int partID = 0; partID < parts; partID++) {
      const ikChainParts& part = chain.part[partID];
      if (!part.limits) continue;
      const char* jointName = bvh_isValidJoint(mc, part.jID)
                                  ? mc->jointHierarchy[part.jID].jointName.c_str()
                                  : "?";
      std::fprintf(stderr, "Limits declared for => ChainID(%u) / PartID(%u) [jID=%u|%s]\n", chainID,
                   partID, part.jID, jointName);
      const BVHMotionChannelID mIDs[3] = {part.mIDStart, part.mIDStart + 1, part.mIDEnd};
      for (unsigned int k = 0; k < 3; k++) {
        const BVHMotionChannelID m = mIDs[k];
        // Only values that exist and belong to the part's own joint.
        if (m >= valuesPerFrame || m >= mc->motionToJointLookup.size()) continue;
        if (mc->motionToJointLookup[m].jointID != part.jID) continue;
        float minimum = part.minimumLimitMID[k];
        float maximum = part.maximumLimitMID[k];
        if (minimum > maximum) {
          const float swap = minimum;
          minimum = maximum;
          maximum = swap;
        }
        lower[m] = minimum;
        upper[m] = maximum;
        if (maximum - minimum > 0.0001f) randomize[m] = 1;
        std::fprintf(
            stderr, "Channel #%u(%s/%s)  => [%0.2f,%0.2f]\n", k, jointName,
            bvh_channelName(static_cast<unsigned char>(mc->motionToJointLookup[m].channelID)),
            static_cast<double>(minimum), static_cast<double>(maximum));
      }
    }
  }

  if (valuesPerFrame > 0) {
    const std::size_t heldFrames = mc->motionValues.size() / valuesPerFrame;
    const std::size_t frames = mc->numberOfFrames < heldFrames ? mc->numberOfFrames : heldFrames;
    for (std::size_t frame = 0; frame < frames; frame++) {
      float* values = mc->motionValues.data() + frame * valuesPerFrame;
      for (unsigned int m = 0; m < valuesPerFrame; m++) {
        if (randomize[m]) values[m] = randomFloatA(lower[m], upper[m]);
      }
    }
  }

  cleanProblem(problem.get());
  return result;
}
