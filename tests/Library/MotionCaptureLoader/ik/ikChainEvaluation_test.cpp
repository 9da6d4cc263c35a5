#include "MotionCaptureLoader/ik/ikChainEvaluation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ik_solve_fixtures.h"

using ik_solve_fixtures::sameBits;
using ik_solve_fixtures::Scene;

namespace {

// The example with the test camera, frame 37 as the pose, and a transform
// whose skip marks select a few joints on both sides of the body and their
// ancestors, loaded by a whole evaluation.
struct ChainScene {
  Scene scene;
  BVH_MotionCapture* mc = nullptr;
  std::vector<float> values;
  std::vector<BVHJointID> joints;  // the joints projected, in list order
  std::unique_ptr<BVH_Transform> transform = std::make_unique<BVH_Transform>();
  ikChainEvaluation evaluation;

  explicit ChainScene(const std::vector<std::string>& names) {
    scene.mc = ik_solve_fixtures::loadExample();
    mc = scene.mc.get();
    ikTestCamera(&scene.renderer);
    values = ik_solve_fixtures::framePose(mc, 37)->motion;
    bvh_allocateTransform(mc, transform.get());
    bvh_markAllJointsAsUselessInTransform(mc, transform.get());
    for (const std::string& name : names) {
      BVHJointID jID = 0;
      EXPECT_EQ(bvh_getJointIDFromJointName(mc, name.c_str(), &jID), 1) << name;
      joints.push_back(jID);
      bvh_markJointAndParentsAsUsefulInTransform(mc, transform.get(), jID);
    }
    ikReserveChainEvaluation(&evaluation, values.size(), mc->jointHierarchySize);
    EXPECT_EQ(ikLoadChainTransform(mc, &scene.renderer, values.data(), values.size(),
                                   transform.get(), &evaluation),
              1);
  }

  BVHJointID id(const char* name) const {
    BVHJointID jID = 0;
    EXPECT_EQ(bvh_getJointIDFromJointName(mc, name, &jID), 1) << name;
    return jID;
  }

  int project(unsigned int first = 0) {
    return ikProjectChainJoints(mc, transform.get(), &scene.renderer, &evaluation, joints.data(),
                                first, static_cast<unsigned int>(joints.size()));
  }

  // Every joint loaded and projected the plain way: all joints, no marks.
  std::unique_ptr<BVH_Transform> plain() const {
    auto reference = std::make_unique<BVH_Transform>();
    bvh_markAllJointsAsUsefullInTransform(mc, reference.get());
    EXPECT_EQ(bvh_loadTransformForMotionBuffer(mc, values.data(), reference.get(), 0), 1);
    EXPECT_EQ(bvh_projectTo2D(mc, reference.get(), &scene.renderer, 0, 0), 1);
    return reference;
  }
};

void expectSameProjection(const BVH_TransformedJoint& actual, const BVH_TransformedJoint& expected,
                          const std::string& what) {
  EXPECT_TRUE(sameBits(actual.pos2D[0], expected.pos2D[0]))
      << what << ": x " << actual.pos2D[0] << ", expected " << expected.pos2D[0];
  EXPECT_TRUE(sameBits(actual.pos2D[1], expected.pos2D[1]))
      << what << ": y " << actual.pos2D[1] << ", expected " << expected.pos2D[1];
  EXPECT_EQ(actual.pos2DCalculated, expected.pos2DCalculated) << what;
  EXPECT_EQ(actual.isBehindCamera, expected.isBehindCamera) << what;
}

void expectSameChain(const BVH_TransformedJoint& actual, const BVH_TransformedJoint& expected,
                     const std::string& what) {
  for (int i = 0; i < 16; ++i)
    ASSERT_TRUE(sameBits(actual.chainTransformation.m[i], expected.chainTransformation.m[i]))
        << what << ": chain element " << i;
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(sameBits(actual.pos3D[i], expected.pos3D[i])) << what << ": position " << i;
}

const std::vector<std::string> kSevenJoints = {"rhand", "lhand", "head", "rfoot",
                                               "lfoot", "neck",  "rhand"};

}  // namespace

// Seven joints (a repeated one among them) fill one block of four and part of
// another: each gets the pixels and flags of its own single projection.
TEST(IKChainEvaluation, AListOfJointsIsProjectedAsEachJointAlone) {
  for (const unsigned int first : {0u, 3u, 6u}) {
    ChainScene s(kSevenJoints);
    auto reference = std::make_unique<BVH_Transform>(*s.transform);
    for (const BVHJointID jID : s.joints)
      ASSERT_EQ(bvh_projectJIDTo2D(s.mc, reference.get(), &s.scene.renderer, jID, 0, 0), 1);
    ASSERT_EQ(s.project(first), 1);
    for (unsigned int i = first; i < s.joints.size(); ++i)
      expectSameProjection(s.transform->joint[s.joints[i]], reference->joint[s.joints[i]],
                           "joint " + std::to_string(i) + " from " + std::to_string(first));
    for (unsigned int i = 0; i < first; ++i) {
      if (s.joints[i] == s.joints.back()) continue;  // projected again at the end
      EXPECT_EQ(s.transform->joint[s.joints[i]].pos2DCalculated, 0) << "joint " << i;
    }
  }
}

// A joint the skip marks exclude ends the projection as a single projection
// would refuse it: the joints before it are projected, the ones after it keep
// their state, and the answer is 0.
TEST(IKChainEvaluation, AProjectionStopsAtTheFirstJointTheMarksExclude) {
  ChainScene s({"rhand", "head", "lfoot"});
  const BVHJointID excluded = s.id("lhand");
  ASSERT_EQ(bvh_shouldJointBeTransformedGivenOurOptimizations(s.transform.get(), excluded), 0);
  s.joints = {s.id("rhand"), s.id("head"), excluded, s.id("lfoot")};
  auto reference = s.plain();
  EXPECT_EQ(s.project(), 0);
  expectSameProjection(s.transform->joint[s.joints[0]], reference->joint[s.joints[0]], "rhand");
  expectSameProjection(s.transform->joint[s.joints[1]], reference->joint[s.joints[1]], "head");
  EXPECT_EQ(s.transform->joint[s.joints[3]].pos2DCalculated, 0);
  EXPECT_TRUE(sameBits(s.transform->joint[s.joints[3]].pos2D[0], 0.0f));
  // Too long a list is refused before anything is projected.
  std::vector<BVHJointID> many(IK_EVALUATION_PROJECTION_SLOTS + 1, s.id("head"));
  EXPECT_EQ(ikProjectChainJoints(s.mc, s.transform.get(), &s.scene.renderer, &s.evaluation,
                                 many.data(), 0, static_cast<unsigned int>(many.size())),
            0);
}

// Economic evaluations after changes of the root's position (every joint and
// the centre move), of the root's rotation, of a shoulder's rotation (only
// the arm moves, under an unchanged parent) and of nothing at all give the
// chains and projections of the plain load of the same values, also when a
// projection was overwritten in between.
TEST(IKChainEvaluation, EconomicEvaluationsAndKeptProjectionsFollowEveryChange) {
  ChainScene s(kSevenJoints);
  ASSERT_EQ(s.project(), 1);
  const BVHJointID shoulder = s.id("rshoulder");
  const auto& rootOffsets = s.mc->jointToMotionLookup[s.mc->rootJointID].channelIDMotionOffset;
  const auto& shoulderOffsets = s.mc->jointToMotionLookup[shoulder].channelIDMotionOffset;
  struct Change {
    const char* what;
    unsigned int value;
    float by;
    bool overwrite;
  };
  const Change changes[] = {
      {"root X position", rootOffsets[BVH_POSITION_X], 3.5f, false},
      {"root Y rotation", rootOffsets[BVH_ROTATION_Y], -12.0f, false},
      {"shoulder Z rotation", shoulderOffsets[BVH_ROTATION_Z], 20.0f, false},
      {"shoulder X rotation", shoulderOffsets[BVH_ROTATION_X], -0.125f, true},
      {"nothing", shoulderOffsets[BVH_ROTATION_X], 0.0f, true},
  };
  for (const Change& change : changes) {
    s.values[change.value] += change.by;
    if (change.overwrite) {
      s.transform->joint[s.joints[0]].pos2D[0] = 1.0f;
      s.transform->joint[s.joints[2]].pos2DCalculated = 0;
    }
    ASSERT_EQ(ikLoadChainTransformEconomically(s.mc, &s.scene.renderer, s.values.data(),
                                               s.values.size(), s.transform.get(), &s.evaluation),
              1)
        << change.what;
    ASSERT_EQ(s.project(), 1) << change.what;
    auto reference = s.plain();
    for (unsigned int i = 0; i < s.transform->lengthOfListOfJointIDsToTransform; ++i) {
      const BVHJointID jID = s.transform->listOfJointIDsToTransform[i];
      expectSameChain(s.transform->joint[jID], reference->joint[jID],
                      std::string(change.what) + ", joint " + std::to_string(jID));
    }
    for (const BVHJointID jID : s.joints)
      expectSameProjection(s.transform->joint[jID], reference->joint[jID],
                           std::string(change.what) + ", joint " + std::to_string(jID));
  }
}
