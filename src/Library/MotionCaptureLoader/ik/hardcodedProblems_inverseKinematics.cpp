// The built-in problems (body, right hand, left hand, face) and the randomizer
// that draws poses inside a hand problem's limits.
//
// Each builder declares its chains through a ProblemDeclaration, which keeps
// the group, job, chain and part counters of the declaration protocol and
// counts the adds of the open chain: before a chain is closed, a shortfall of
// successful adds ends the builder with the chain's failure message.
#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/edit/bvh_randomize.h"
#include "MotionCaptureLoader/keypoints/bodyStructure.h"
#include "MotionCaptureLoader/keypoints/keypointResolver.h"

namespace {

constexpr bool kEnd = true;      // an end effector
constexpr bool kValues = false;  // a part that owns the joint's values

struct Interval {
  float minimum;
  float maximum;
};

std::optional<BVHJointID> handJointByStructure(const BVH_MotionCapture* mc,
                                               const bvhBodyStructure& body, std::string_view name);

struct ProblemDeclaration {
  ikProblem* problem;
  BVH_MotionCapture* mc;
  // With a body structure, a joint of a hand that no name finds is taken
  // from the structure: the wrist and the fingers found below it; a part
  // whose joint the skeleton does not have at all is left out (and named in
  // `dropped`), and a chain left without parts is not declared.
  const bvhBodyStructure* body = nullptr;
  std::string dropped = {};

  // True when the part is to be left out: no name and no structure finds it.
  bool leftOut(const char* name, const char* alternate) {
    if (body == nullptr) return false;
    BVHJointID named = 0;
    if (bvh_getJointIDFromJointNameNocase(mc, name, &named)) return false;
    if (alternate != nullptr && bvh_getJointIDFromJointNameNocase(mc, alternate, &named))
      return false;
    if (handJointByStructure(mc, *body, name)) return false;
    // Each joint named once, however many chains it was asked for in.
    const std::string listed = ", " + dropped + ", ";
    if (listed.find(", " + std::string(name) + ", ") == std::string::npos) {
      if (!dropped.empty()) dropped += ", ";
      dropped += name;
    }
    lastAdded = false;
    return true;
  }
  unsigned int groupID = 0;
  unsigned int jobID = 0;
  unsigned int chainID = 0;
  unsigned int partID = 0;
  unsigned int correct = 0;   // successful adds of the open chain
  unsigned int expected = 0;  // add calls of the open chain
  bool lastAdded = false;     // the latest add succeeded

  // A part whose values (if any) are taken from the joint itself.
  void add(const char* name, const char* alternate, float importance, bool endEffector) {
    if (leftOut(name, alternate)) return;
    if (body != nullptr) {
      BVHJointID named = 0;
      const bool found = bvh_getJointIDFromJointNameNocase(mc, name, &named) ||
                         (alternate != nullptr &&
                          bvh_getJointIDFromJointNameNocase(mc, alternate, &named));
      if (!found)
        if (const std::optional<BVHJointID> jID = handJointByStructure(mc, *body, name)) {
          addJoint(*jID, importance, endEffector);
          return;
        }
    }
    record(addNewPartToChainProblem(problem, mc, name, alternate, importance, endEffector ? 1 : 0,
                                    &groupID, &jobID, &chainID, &partID, 0, 0, 0));
  }
  // A part that owns the values mIDStart to mIDEnd of the frame.
  void addForced(const char* name, const char* alternate, float importance,
                 BVHMotionChannelID mIDStart, BVHMotionChannelID mIDEnd) {
    if (leftOut(name, alternate)) return;
    BVHJointID named = 0;
    if (body != nullptr && !bvh_getJointIDFromJointNameNocase(mc, name, &named))
      if (const std::optional<BVHJointID> jID = handJointByStructure(mc, *body, name)) {
        addJointForced(*jID, importance, mIDStart, mIDEnd);
        return;
      }
    record(addNewPartToChainProblem(problem, mc, name, alternate, importance, 0, &groupID, &jobID,
                                    &chainID, &partID, 1, mIDStart, mIDEnd));
  }
  // The same for a joint already found.
  void addJoint(BVHJointID jID, float importance, bool endEffector) {
    record(addJointToChainProblem(problem, mc, jID, importance, endEffector ? 1 : 0, &groupID,
                                  &jobID, &chainID, &partID, 0, 0, 0));
  }
  void addJointForced(BVHJointID jID, float importance, BVHMotionChannelID mIDStart,
                      BVHMotionChannelID mIDEnd) {
    record(addJointToChainProblem(problem, mc, jID, importance, 0, &groupID, &jobID, &chainID,
                                  &partID, 1, mIDStart, mIDEnd));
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
  // Limits per axis on the part just added, each stored at the value of its
  // axis: addLimitsToPartOfChain stores Z, X, Y, the channel order of the
  // skeletons the table was written for, and a joint whose channels come in
  // another order gets the same limits on the same axes.
  void limitsOnJointAxes(Interval x, Interval y, Interval z) {
    if (!lastAdded) return;
    const ikChainParts& part = problem->chain[chainID].part[partID - 1];
    Interval stored[3] = {z, x, y};
    for (unsigned int k = 0; k < 3; ++k) {
      const std::size_t mID = static_cast<std::size_t>(part.mIDStart) + k;
      if (mID >= mc->motionToJointLookup.size()) return limits(x, y, z);
      switch (static_cast<unsigned char>(mc->motionToJointLookup[mID].channelID)) {
        case BVH_ROTATION_X: stored[k] = x; break;
        case BVH_ROTATION_Y: stored[k] = y; break;
        case BVH_ROTATION_Z: stored[k] = z; break;
        default: return limits(x, y, z);  // not three rotations: as the table gives them
      }
    }
    // Slot 0 takes the Z argument, slot 1 the X argument, slot 2 the Y argument.
    limits(stored[1], stored[2], stored[0]);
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
    // Every part of the chain was left out: the chain is not declared.
    if (partID == 0 && body != nullptr) return true;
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

// The joint of a hand table name on a skeleton that calls its hand joints
// otherwise: "lhand"/"rhand" is the wrist of the body structure;
// "fingerN-K.l" joint K of finger N below the left wrist (N 2 to 5, K 1 to
// 3), the thumb's joints being "lthumbBase" (or "__lthumb"), "lthumb",
// "finger1-2.l" and "finger1-3.l"; "endsite_fingerN-3.l" the finger's joint
// after those, else the end site below its last joint.
std::optional<BVHJointID> handJointByStructure(const BVH_MotionCapture* mc,
                                               const bvhBodyStructure& body,
                                               std::string_view name) {
  if (name == "lhand") return body[bodyRole::lhand];
  if (name == "rhand") return body[bodyRole::rhand];
  if (name.size() < 2) return std::nullopt;
  // The side: ".l"/".r" at the end, or "l"/"r" before "thumb".
  char side = 0;
  unsigned int number = 0, index = 0;
  bool end = false;
  constexpr std::string_view kEndSitePrefix = "endsite_";
  if (name.substr(0, kEndSitePrefix.size()) == kEndSitePrefix) {
    end = true;
    name.remove_prefix(kEndSitePrefix.size());
  }
  if (name.substr(0, 2) == "__") name.remove_prefix(2);
  if (name == "lthumbBase" || name == "rthumbBase" || name == "lthumb" || name == "rthumb") {
    side = name[0];
    number = 1;
    index = name.size() > 6 ? 0 : 1;
  } else if (name.size() == 11 && name.substr(0, 6) == "finger" && name[7] == '-' &&
             name[9] == '.') {
    side = name[10];
    number = static_cast<unsigned int>(name[6] - '0');
    const unsigned int k = static_cast<unsigned int>(name[8] - '0');
    if (number < 1 || number > 5 || k < 1 || k > 3) return std::nullopt;
    // The thumb's table joints are base, thumb, 1-2, 1-3; a finger's are 1, 2, 3.
    index = number == 1 ? k : k - 1;
  } else {
    return std::nullopt;
  }
  const std::vector<bvhFinger>* fingers =
      side == 'l' ? &body.leftFingers : side == 'r' ? &body.rightFingers : nullptr;
  if (fingers == nullptr) return std::nullopt;
  for (const bvhFinger& finger : *fingers) {
    if (finger.number != number || finger.joints.empty()) continue;
    if (end) {
      const std::size_t after = (number == 1 ? 4u : 3u);
      if (finger.joints.size() > after) return finger.joints[after];
      const BVHJointID last = finger.joints.back();
      for (BVHJointID j = 0; j < mc->jointHierarchySize; ++j)
        if (mc->jointHierarchy[j].isEndSite && mc->jointHierarchy[j].parentJoint == last)
          return j;
      return std::nullopt;
    }
    if (index < finger.joints.size()) return finger.joints[index];
    return std::nullopt;
  }
  return std::nullopt;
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

// ---------------------------------------------------------------------------
// The body problem on the skeleton at hand. Its chains are planned first:
// every part is looked for on the skeleton, the parts the skeleton lacks are
// left out and a chain left with nothing to move is left out whole. Only then
// are the chains declared, so that the example's problem comes out as its
// table gives it, add for add.

constexpr std::size_t kMostWords = 4;

// A part of the body table: what it is called in messages, the words its
// joint is looked for with (in order; a body role is found from the
// skeleton's structure whatever the joints are called, any other word is a
// joint name; see findBodyJoint), and how the part is declared.
struct BodyPart {
  const char* label;
  std::array<const char*, kMostWords> words;
  float importance;
  bool endEffector;
  char forced = 0;  // 'p': the root's position values, 'r': its rotation values
  bool limited = false;
  Interval x{}, y{}, z{};
  bool bigChanges = false;
};

struct PlannedPart {
  const BodyPart* part;
  BVHJointID jID;
  bool limited = false;  // the part's limits are declared
};

struct PlannedChain {
  const char* label;
  bool parallel;
  bool jobAfter, groupAfter;  // the counters advance after the chain
  std::vector<PlannedPart> parts;
  bool kept = false;
};

struct BodyPlan {
  std::vector<PlannedChain> chains;
  std::string missing;   // what the skeleton lacks to carry a body problem at all
  std::string dropped;   // what was left out
};

// The joint of a body part: the first of its words that finds one. A word
// "role:R" is the joint the skeleton's structure gives the body role R
// (bodyStructure.h), whatever it is called; "endsite:R" is the end site below
// that joint; any other word is a joint name, looked up as the problem model
// looks names up.
std::optional<BVHJointID> findBodyJoint(BVH_MotionCapture* mc, const bvhBodyStructure& body,
                                        const BodyPart& part) {
  constexpr std::string_view kRole = "role:";
  constexpr std::string_view kEndSite = "endsite:";
  auto role = [&](std::string_view name) -> std::optional<BVHJointID> {
    const std::optional<bodyRole> r = bvh_bodyRoleFromName(name);
    return r ? body[*r] : std::nullopt;
  };
  for (const char* word : part.words) {
    if (word == nullptr) break;
    const std::string_view w(word);
    if (w.substr(0, kRole.size()) == kRole) {
      if (const std::optional<BVHJointID> joint = role(w.substr(kRole.size()))) return joint;
    } else if (w.substr(0, kEndSite.size()) == kEndSite) {
      const std::optional<BVHJointID> above = role(w.substr(kEndSite.size()));
      if (!above) continue;
      for (BVHJointID j = 0; j < mc->jointHierarchySize; ++j)
        if (mc->jointHierarchy[j].isEndSite && mc->jointHierarchy[j].parentJoint == *above &&
            j != *above)
          return j;
    } else {
      BVHJointID jID = 0;
      if (bvh_getJointIDFromJointNameNocase(mc, word, &jID)) return jID;
    }
  }
  return std::nullopt;
}

// The body table. The words of each part: the table's names first, so that
// skeletons of the table's vocabulary get the joints the table names, then
// the body role found from the structure.
const BodyPart kHipPosition{"hip", {"hip", "Hips", "role:hip"}, 2, false, 'p', false, {}, {}, {}, true};
const BodyPart kHipRotation{"hip", {"hip", "Hips", "role:hip"}, 1, false, 'r'};
const BodyPart kNeckEnd{"neck", {"neck", "role:neck"}, 1, true};
const BodyPart kHeadEnd{"head", {"head", "role:head"}, 1, true};
const BodyPart kRShoulderEnd{"rshoulder", {"rshoulder", "rShldr", "role:rshoulder"}, 1, true};
const BodyPart kLShoulderEnd{"lshoulder", {"lshoulder", "lShldr", "role:lshoulder"}, 1, true};
const BodyPart kRHipEnd{"rhip", {"rhip", "rThigh", "role:rhip"}, 1.5f, true};
const BodyPart kLHipEnd{"lhip", {"lhip", "lThigh", "role:lhip"}, 1.5f, true};
const BodyPart kLEyeEnd{"eye.l", {"eye.l", "role:leye"}, 2.5f, true};
const BodyPart kREyeEnd{"eye.r", {"eye.r", "role:reye"}, 2.5f, true};
const BodyPart kNeckEndLight{"neck", {"neck", "role:neck"}, 0.5f, true};
const BodyPart kLShoulderEndOfChain1{"lshoulder", {"lshoulder", "lForeArm", "role:lshoulder"}, 1, true};
const BodyPart kNeck{"neck", {"neck", "role:neck"}, 0.5f, false, 0, true, {-3, 11}, {-22, 22}, {-5, 5}};
const BodyPart kHead{"head", {"head", "role:head"}, 0.5f, false, 0, true, {-7, 22}, {-45, 45}, {-10, 10}};
const BodyPart kLEar{"ear.l", {"ear.l", "__temporalis02.l", "role:lear"}, 2.5f, true};
const BodyPart kREar{"ear.r", {"ear.r", "__temporalis02.r", "role:rear"}, 2.5f, true};
// Without eyes and ears the top of the head shows where the head points.
const BodyPart kHeadTop{"headtop", {"role:headtop"}, 2.5f, true};
const BodyPart kRShoulder{"rshoulder", {"rshoulder", "rShldr", "role:rshoulder"}, 0.5f, false};
const BodyPart kRElbow{"relbow", {"relbow", "rForeArm", "role:relbow"}, 1, false, 0, true, {-30, 30}, {-60, 60}, {-170, 0}};
const BodyPart kRHand{"rhand", {"rhand", "role:rhand"}, 1.5f, true};
const BodyPart kLShoulder{"lshoulder", {"lshoulder", "lShldr", "role:lshoulder"}, 0.5f, false};
const BodyPart kLElbow{"lelbow", {"lelbow", "lForeArm", "role:lelbow"}, 1, false, 0, true, {-30, 30}, {-60, 60}, {0, 170}};
const BodyPart kLHand{"lhand", {"lhand", "role:lhand"}, 1.5f, true};
const BodyPart kRHip{"rhip", {"rhip", "rThigh", "role:rhip"}, 0.5f, false, 0, true, {-135, 45}, {-40, 50}, {-10, 80}};
const BodyPart kRKnee{"rknee", {"rknee", "rShin", "role:rknee"}, 1, false, 0, true, {0, 135}, {0, 0}, {-10, 10}};
const BodyPart kRFoot{"rfoot", {"rfoot", "role:rfoot"}, 1, false, 0, true, {-10, 38}, {0, 0}, {-45, 45}};
const BodyPart kRToe12{"endsite_toe1-2.r", {"endsite_toe1-2.r", "role:rbigtoe", "role:rtoe", "endsite:rfoot"}, 1.5f, true};
const BodyPart kRToe53{"endsite_toe5-3.r", {"endsite_toe5-3.r", "role:rsmalltoe"}, 1.5f, true};
const BodyPart kLHip{"lhip", {"lhip", "lThigh", "role:lhip"}, 0.5f, false, 0, true, {-135, 45}, {-50, 40}, {-80, 10}};
const BodyPart kLKnee{"lknee", {"lknee", "lShin", "role:lknee"}, 1, false, 0, true, {0, 135}, {0, 0}, {-10, 10}};
const BodyPart kLFoot{"lfoot", {"lfoot", "role:lfoot"}, 1, false, 0, true, {-10, 38}, {0, 0}, {-45, 45}};
const BodyPart kLToe12{"endsite_toe1-2.l", {"endsite_toe1-2.l", "role:lbigtoe", "role:ltoe", "endsite:lfoot"}, 1.5f, true};
const BodyPart kLToe53{"endsite_toe5-3.l", {"endsite_toe5-3.l", "role:lsmalltoe"}, 1.5f, true};

// The table's limits describe the joint axes of the skeletons it was written
// for. They are kept for a joint whose three rotation values stay inside them
// in every frame of the loaded motion; a motion that leaves them shows that
// this skeleton's axes mean something else, and clamping to them would bend
// its joints the wrong way.
bool motionStaysInsideLimits(const BVH_MotionCapture* mc, BVHJointID jID, const BodyPart& part) {
  if (jID >= mc->jointToMotionLookup.size() || mc->jointHierarchy[jID].loadedChannels != 3)
    return false;
  const std::size_t first = mc->jointToMotionLookup[jID].jointMotionOffset;
  const std::size_t perFrame = mc->numberOfValuesPerFrame;
  if (first + 3 > perFrame || first + 3 > mc->motionToJointLookup.size()) return false;
  Interval window[3];
  for (std::size_t k = 0; k < 3; ++k) {
    switch (static_cast<unsigned char>(mc->motionToJointLookup[first + k].channelID)) {
      case BVH_ROTATION_X: window[k] = part.x; break;
      case BVH_ROTATION_Y: window[k] = part.y; break;
      case BVH_ROTATION_Z: window[k] = part.z; break;
      default: return false;
    }
  }
  const std::size_t frames = perFrame == 0 ? 0 : mc->motionValues.size() / perFrame;
  for (std::size_t f = 0; f < frames; ++f)
    for (std::size_t k = 0; k < 3; ++k) {
      const float value = mc->motionValues[f * perFrame + first + k];
      if (!(value >= window[k].minimum && value <= window[k].maximum)) return false;
    }
  return true;
}

// A chain is kept when some part that owns values has a part after it whose
// position it moves; the root's chain 1 holds end effectors only and is kept
// when any of them is there.
bool chainHasSomethingToMove(const PlannedChain& chain, bool endEffectorsOnly) {
  if (endEffectorsOnly) return !chain.parts.empty();
  for (std::size_t i = 0; i + 1 < chain.parts.size(); ++i)
    if (!chain.parts[i].part->endEffector) return true;
  return false;
}

void noteDropped(std::string& dropped, const std::string& what) {
  if (!dropped.empty()) dropped += ", ";
  dropped += what;
}

BodyPlan planBodyProblem(BVH_MotionCapture* mc) {
  BodyPlan plan;
  const bvhBodyStructure body = bvh_findBodyStructure(mc);
  auto chain = [&](const char* label, bool parallel, bool jobAfter, bool groupAfter,
                   std::initializer_list<const BodyPart*> parts, bool endEffectorsOnly = false,
                   const BodyPart* fallbackEnd = nullptr) {
    PlannedChain planned{label, parallel, jobAfter, groupAfter, {}};
    std::string lacking;
    bool anyEnd = false;
    for (const BodyPart* part : parts) {
      if (const std::optional<BVHJointID> jID = findBodyJoint(mc, body, *part)) {
        const bool limited = part->limited && motionStaysInsideLimits(mc, *jID, *part);
        if (part->limited && !limited)
          noteDropped(plan.dropped, std::string("the limits of ") + part->label + " in the " +
                                        label + " chain (the motion leaves them)");
        planned.parts.push_back({part, *jID, limited});
        anyEnd = anyEnd || part->endEffector;
      } else {
        noteDropped(lacking, part->label);
      }
    }
    if (!anyEnd && fallbackEnd != nullptr)
      if (const std::optional<BVHJointID> jID = findBodyJoint(mc, body, *fallbackEnd))
        planned.parts.push_back({fallbackEnd, *jID});
    planned.kept = chainHasSomethingToMove(planned, endEffectorsOnly);
    const std::string chainName = std::string("the ") + label + " chain";
    if (!planned.kept) {
      noteDropped(plan.dropped, chainName + (lacking.empty() ? "" : " without " + lacking));
    } else if (!lacking.empty()) {
      noteDropped(plan.dropped, lacking + " of " + chainName);
    }
    plan.chains.push_back(std::move(planned));
  };

  chain("root", false, false, false,
        {&kHipPosition, &kHipRotation, &kNeckEnd, &kHeadEnd, &kRShoulderEnd, &kLShoulderEnd,
         &kRHipEnd, &kLHipEnd, &kLEyeEnd, &kREyeEnd});
  chain("shoulders", false, true, true, {&kNeckEndLight, &kRShoulderEnd, &kLShoulderEndOfChain1},
        true);
  chain("head", true, true, false, {&kNeck, &kHead, &kLEyeEnd, &kREyeEnd, &kLEar, &kREar}, false,
        &kHeadTop);
  chain("right arm", true, true, false, {&kRShoulder, &kRElbow, &kRHand});
  chain("left arm", true, true, false, {&kLShoulder, &kLElbow, &kLHand});
  chain("right leg", true, true, false, {&kRHip, &kRKnee, &kRFoot, &kRToe12, &kRToe53});
  chain("right foot", true, true, false, {&kRFoot, &kRToe12, &kRToe53});
  chain("left leg", true, true, false, {&kLHip, &kLKnee, &kLFoot, &kLToe12, &kLToe53});
  chain("left foot", true, true, false, {&kLFoot, &kLToe12, &kLToe53});

  const PlannedChain& root = plan.chains[0];
  const bool hasHip = root.parts.size() >= 2 && root.parts[0].part == &kHipPosition &&
                      root.parts[1].part == &kHipRotation;
  bool hasLimb = false;
  for (std::size_t c = 3; c < plan.chains.size(); ++c) hasLimb = hasLimb || plan.chains[c].kept;
  if (!hasHip) noteDropped(plan.missing, "no hips (no joint where the legs and the spine meet)");
  if (!hasLimb)
    noteDropped(plan.missing,
                "no limbs (no arm with a shoulder and an elbow or a wrist, no leg with a hip and "
                "a knee or an ankle)");
  return plan;
}

// The value indices of a root part: the root's three position or three
// rotation channels, where its CHANNELS line puts them.
bool rootValues(const BVH_MotionCapture* mc, BVHJointID jID, char which,
                BVHMotionChannelID* mIDStart) {
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  const unsigned int first = which == 'p' ? BVH_POSITION_X : BVH_ROTATION_X;
  const unsigned int channels = std::min<unsigned int>(joint.loadedChannels, BVH_CHANNEL_SLOTS);
  for (unsigned int k = 0; k + 2 < channels; ++k) {
    const unsigned int type = static_cast<unsigned char>(joint.channelType[k]);
    const unsigned int next = static_cast<unsigned char>(joint.channelType[k + 1]);
    const unsigned int last = static_cast<unsigned char>(joint.channelType[k + 2]);
    const bool three = which == 'p'
                           ? type == first && next == first + 1 && last == first + 2
                           : type >= first && type <= first + 2 && next >= first &&
                                 next <= first + 2 && last >= first && last <= first + 2;
    if (three) {
      *mIDStart = mc->jointToMotionLookup[jID].jointMotionOffset + k;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string bvh_bodyProblemShortfall(BVH_MotionCapture* mc) {
  if (mc == nullptr || mc->jointHierarchySize == 0) return "no skeleton";
  return planBodyProblem(mc).missing;
}


int prepareDefaultBodyProblem(ikProblem* problem, BVH_MotionCapture* mc, simpleRenderer* renderer,
                              MotionBuffer* previousSolution, MotionBuffer* solution,
                              BVH_Transform* bvhTargetTransform) {
  if (problem == nullptr) {
    std::fprintf(stderr, "prepareDefaultBodyProblem called without an ikProblem structure\n");
    return 0;
  }
  // The history starts as a copy of the solution; the solver replaces it before each solve.
  startProblem(problem, mc, renderer, previousSolution, solution, bvhTargetTransform, "Body", true);
  const std::string missing = bvh_bodyProblemShortfall(mc);
  if (!missing.empty()) {
    std::fprintf(stderr, "\033[31mThis skeleton cannot carry the body problem: %s\n\033[0m",
                 missing.c_str());
    return 0;
  }
  const BodyPlan plan = planBodyProblem(mc);
  ProblemDeclaration d{problem, mc};
  for (const PlannedChain& chain : plan.chains) {
    if (chain.kept) {
      for (const PlannedPart& planned : chain.parts) {
        const BodyPart& part = *planned.part;
        if (part.forced != 0) {
          // The pelvis's own values, else those of the skeleton's root above it.
          BVHMotionChannelID first = 0;
          BVHJointID owner = planned.jID;
          if (!rootValues(mc, owner, part.forced, &first)) owner = 0;
          if (!rootValues(mc, owner, part.forced, &first)) {
            std::fprintf(stderr, "\033[31mThe root %s has no three %s values\n\033[0m",
                         mc->jointHierarchy[planned.jID].jointName.c_str(),
                         part.forced == 'p' ? "position" : "rotation");
            return 0;
          }
          d.addJointForced(owner, part.importance, first, first + 2);
        } else {
          d.addJoint(planned.jID, part.importance, part.endEffector);
        }
        if (planned.limited) d.limitsOnJointAxes(part.x, part.y, part.z);
        if (part.bigChanges) d.bigChanges();
      }
      if (!d.close(chain.parallel)) return 0;
    }
    if (chain.jobAfter) d.jobID++;
    if (chain.groupAfter) d.groupID++;
  }

  d.finish();
  ikSay(problem->messages, "Body Problem : \n");
  viewProblem(problem);
  if (!plan.dropped.empty())
    ikSay(problem->messages, "Body problem without what this skeleton lacks: %s\n",
          plan.dropped.c_str());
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
  // A skeleton that names its hand joints otherwise finds them by its structure.
  const bvhBodyStructure body = bvh_findBodyStructure(mc);
  if (body.found) d.body = &body;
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
  if (!d.dropped.empty())
    std::fprintf(stderr, "%s problem without what this skeleton lacks: %s\n",
                 problem->problemDescription, d.dropped.c_str());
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
  // A skeleton that names its hand joints otherwise finds them by its structure.
  const bvhBodyStructure body = bvh_findBodyStructure(mc);
  if (body.found) d.body = &body;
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
  if (!d.dropped.empty())
    std::fprintf(stderr, "%s problem without what this skeleton lacks: %s\n",
                 problem->problemDescription, d.dropped.c_str());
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
