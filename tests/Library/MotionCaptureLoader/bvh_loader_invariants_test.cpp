// The invariant check of the motion capture: a loaded capture satisfies every
// rule, each rule broken on its own is the one named, and an edit that breaks
// a consistent capture is reported as a bug.
#include "MotionCaptureLoader/bvh_loader_invariants.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "Library/MotionCaptureLoader/motion_fixtures.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr unsigned int kFrames = 3;
constexpr unsigned int kValuesPerFrame = 15;

// The Euler fixture: joints Hips 0 (mIDs 0-5), Chest 1 (6-8), LeftHand 2
// (9-11), its End Site 3, Leg 4 (12-14), its End Site 5.
void loadEuler(BVH_MotionCapture* motion) {
  motion_fixtures::loadFixture(
      motion_fixtures::eulerHierarchy() + motion_fixtures::motionSection(kFrames, kValuesPerFrame),
      motion);
}

TEST(Invariants, ALoadedCaptureHoldsThemAll) {
  BVH_MotionCapture motion;
  loadEuler(&motion);
  ASSERT_EQ(motion.jointHierarchySize, 6u);
  ASSERT_EQ(motion.numberOfValuesPerFrame, kValuesPerFrame);
  const BVH_InvariantResult anyTime = bvh_checkInvariants(motion);
  EXPECT_TRUE(anyTime.holds()) << anyTime.invariant << ": " << anyTime.reason;
  const BVH_InvariantResult loaded =
      bvh_checkInvariants(motion, BVH_InvariantScope::afterCompleteLoad);
  EXPECT_TRUE(loaded.holds()) << loaded.invariant << ": " << loaded.reason;
  bvh_free(&motion);
  // A released capture is the empty one, which is consistent too.
  EXPECT_TRUE(bvh_checkInvariants(motion, BVH_InvariantScope::afterCompleteLoad).holds());
}

struct BrokenCase {
  const char* name;
  std::function<void(BVH_MotionCapture&)> breakIt;
  BVH_InvariantScope scope;
  const char* expected;
};

class BrokenInvariant : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenInvariant, IsTheOneNamed) {
  const BrokenCase& c = GetParam();
  BVH_MotionCapture motion;
  loadEuler(&motion);
  c.breakIt(motion);
  const BVH_InvariantResult result = bvh_checkInvariants(motion, c.scope);
  ASSERT_FALSE(result.holds());
  EXPECT_STREQ(result.invariant, c.expected) << result.reason;
  EXPECT_FALSE(result.reason.empty());
  // A rule of a complete load is no rule of the capture at any time: such a
  // capture still holds the rules that always apply.
  if (c.scope == BVH_InvariantScope::afterCompleteLoad) {
    const BVH_InvariantResult anyTime = bvh_checkInvariants(motion);
    EXPECT_TRUE(anyTime.holds()) << anyTime.invariant << ": " << anyTime.reason;
  }
  bvh_free(&motion);
}

constexpr BVH_InvariantScope kAnyTime = BVH_InvariantScope::anyTime;
constexpr BVH_InvariantScope kLoaded = BVH_InvariantScope::afterCompleteLoad;

// Each case breaks one rule and leaves every rule checked before it intact.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenInvariant,
    testing::Values(
        BrokenCase{"MoreJointsInUseThanAllocated",
                   [](BVH_MotionCapture& m) { m.jointHierarchySize = 7; }, kAnyTime,
                   "joints-in-use"},
        BrokenCase{"JointCountAboveTheRecords",
                   [](BVH_MotionCapture& m) { m.MAX_jointHierarchySize = 7; }, kAnyTime,
                   "joint-records"},
        BrokenCase{"JointLookupShort", [](BVH_MotionCapture& m) { m.jointToMotionLookup.pop_back(); },
                   kAnyTime, "joint-lookup-size"},
        BrokenCase{"MotionLookupShort",
                   [](BVH_MotionCapture& m) { m.motionToJointLookup.pop_back(); }, kAnyTime,
                   "motion-lookup-size"},
        BrokenCase{"ValueCountAboveTheValues",
                   [](BVH_MotionCapture& m) { m.motionValuesSize += 1; }, kAnyTime,
                   "motion-values-size"},
        BrokenCase{"MoreFramesThanValues", [](BVH_MotionCapture& m) { m.numberOfFrames += 1; },
                   kAnyTime, "frames-held"},
        BrokenCase{"SelectionOfOtherSize", [](BVH_MotionCapture& m) { m.selectedJoints.assign(5, 1); },
                   kAnyTime, "selection-size"},
        BrokenCase{"HiddenOfOtherSize",
                   [](BVH_MotionCapture& m) { m.hideSelectedJoints.assign(7, 0); }, kAnyTime,
                   "hidden-size"},
        BrokenCase{"RootBeyondTheJoints", [](BVH_MotionCapture& m) { m.rootJointID = 6; }, kAnyTime,
                   "root-joint"},
        BrokenCase{"ParentBeyondTheJoints",
                   [](BVH_MotionCapture& m) { m.jointHierarchy[2].parentJoint = 6; }, kAnyTime,
                   "parent-joint"},
        // Chest (1) made a child of LeftHand (2), which comes after it.
        BrokenCase{"ParentAfterTheChild",
                   [](BVH_MotionCapture& m) { m.jointHierarchy[1].parentJoint = 2; }, kAnyTime,
                   "parent-order"},
        BrokenCase{"NameTooLong",
                   [](BVH_MotionCapture& m) {
                     m.jointHierarchy[4].jointName.assign(MAX_BVH_JOINT_NAME + 1, 'a');
                   },
                   kAnyTime, "joint-name-length"},
        BrokenCase{"TooManyChannelsOnOneJoint",
                   [](BVH_MotionCapture& m) {
                     m.jointHierarchy[0].loadedChannels = MAX_BVH_CHANNELS_PER_JOINT + 1;
                   },
                   kAnyTime, "joint-channels"},
        // Leg's channels start at 12: four of them end past the 15 of a frame.
        BrokenCase{"ChannelsBeyondTheFrame",
                   [](BVH_MotionCapture& m) { m.jointHierarchy[4].loadedChannels = 4; }, kAnyTime,
                   "channel-total"},
        // Two of Leg's three channels: the joints declare 14 of the 15 values.
        BrokenCase{"ChannelsShortOfTheFrame",
                   [](BVH_MotionCapture& m) { m.jointHierarchy[4].loadedChannels = 2; }, kAnyTime,
                   "channel-total"},
        BrokenCase{"FirstChannelBeyondTheFrame",
                   [](BVH_MotionCapture& m) { m.jointToMotionLookup[1].jointMotionOffset = 16; },
                   kAnyTime, "channel-range"},
        BrokenCase{"TypeOffsetBeyondTheFrame",
                   [](BVH_MotionCapture& m) {
                     m.jointToMotionLookup[1].channelIDMotionOffset[BVH_POSITION_X] = kValuesPerFrame;
                   },
                   kAnyTime, "channel-offset"},
        // mID 7 is Chest's X rotation; LeftHand is made its owner.
        BrokenCase{"ChannelOfAnotherJoint",
                   [](BVH_MotionCapture& m) { m.motionToJointLookup[7].jointID = 2; }, kAnyTime,
                   "channel-owner"},
        BrokenCase{"ChannelOfAnotherType",
                   [](BVH_MotionCapture& m) { m.motionToJointLookup[7].channelID = BVH_ROTATION_Y; },
                   kAnyTime, "channel-owner"},
        // Chest's X rotation looked up at mID 10, LeftHand's X rotation.
        BrokenCase{"TypeOffsetInAnotherJoint",
                   [](BVH_MotionCapture& m) {
                     m.jointToMotionLookup[1].channelIDMotionOffset[BVH_ROTATION_X] = 10;
                   },
                   kAnyTime, "channel-type-offset"},
        // Chest's X rotation looked up at mID 6, its own Z rotation.
        BrokenCase{"TypeOffsetAtAnotherType",
                   [](BVH_MotionCapture& m) {
                     m.jointToMotionLookup[1].channelIDMotionOffset[BVH_ROTATION_X] = 6;
                   },
                   kAnyTime, "channel-type-offset"},
        // The last End Site out of use: consistent, but not what a load leaves.
        BrokenCase{"FewerJointsInUseThanLoaded",
                   [](BVH_MotionCapture& m) { m.jointHierarchySize = 5; }, kLoaded,
                   "loaded-joint-count"},
        // A cut motion keeps its values: consistent, but not what a load leaves.
        BrokenCase{"FewerFramesThanValues", [](BVH_MotionCapture& m) { m.numberOfFrames = 2; },
                   kLoaded, "loaded-motion-size"}),
    [](const testing::TestParamInfo<BrokenCase>& param) { return std::string(param.param.name); });

// An edit that breaks a consistent capture is a bug: it is reported with the
// edit's name and the rule, and the program stops (checking builds) or goes
// on without the broken capture.
TEST(CheckedEdit, ReportsAnEditThatBreaksTheCapture) {
  BVH_MotionCapture motion;
  loadEuler(&motion);
  auto breakingEdit = [&] {
    motion.motionToJointLookup.pop_back();
    return 1;
  };
#if !defined(NDEBUG) || defined(OSSIFORM_ABORT_ON_BROKEN_MODEL)
  EXPECT_DEATH(bvh_checkedEdit(&motion, "breakingEdit", breakingEdit),
               "BUG: breakingEdit left the motion capture broken \\(motion-lookup-size: ");
#else
  CaptureStderr();
  EXPECT_EQ(bvh_checkedEdit(&motion, "breakingEdit", breakingEdit), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("BUG: breakingEdit left the motion capture broken (motion-lookup-size: "),
            std::string::npos)
      << err;
  EXPECT_EQ(motion.jointHierarchySize, 0u);
  EXPECT_TRUE(motion.motionValues.empty());
#endif
  bvh_free(&motion);
}

TEST(CheckedEdit, PassesOnTheResultOfAnEditThatKeepsTheCaptureConsistent) {
  BVH_MotionCapture motion;
  loadEuler(&motion);
  EXPECT_EQ(bvh_checkedEdit(&motion, "refusingEdit", [] { return 0; }), 0);
  EXPECT_EQ(bvh_checkedEdit(&motion, "valueEdit",
                            [&] {
                              motion.motionValues[4] = 1.5f;
                              return 1;
                            }),
            1);
  EXPECT_EQ(motion.motionValues[4], 1.5f);
  // A capture broken before the edit is not the edit's fault.
  motion.motionToJointLookup.pop_back();
  EXPECT_EQ(bvh_checkedEdit(&motion, "anyEdit", [] { return 1; }), 1);
  bvh_free(&motion);
}

// The checked accessors answer from the smallest of the counts that must
// agree, so that a count that ran ahead of its storage is never trusted.
TEST(CheckedAccessors, AnswerWithinWhatTheCaptureHolds) {
  BVH_MotionCapture motion;
  loadEuler(&motion);
  EXPECT_EQ(bvh_jointsInUse(&motion), 6u);
  EXPECT_TRUE(bvh_isValidJoint(&motion, 5));
  EXPECT_FALSE(bvh_isValidJoint(&motion, 6));
  EXPECT_EQ(bvh_framesHeld(&motion), kFrames);
  // Frame f holds the values f * 100 + m, m = 0 .. 14.
  const std::span<const float> pose = bvh_pose(&motion, 2);
  ASSERT_EQ(pose.size(), kValuesPerFrame);
  EXPECT_EQ(pose.front(), 200.0f);
  EXPECT_EQ(pose.back(), 214.0f);
  EXPECT_TRUE(bvh_pose(&motion, kFrames).empty());
  const std::span<float> writable = bvh_mutablePose(&motion, 1);
  ASSERT_EQ(writable.size(), kValuesPerFrame);
  writable[3] = -7.5f;
  EXPECT_EQ(motion.motionValues[kValuesPerFrame + 3], -7.5f);

  // A frame count larger than the values stored, and a joint count larger
  // than the lookup table, are bounded by what is there.
  motion.numberOfFrames = kFrames + 5;
  EXPECT_EQ(bvh_framesHeld(&motion), kFrames);
  motion.numberOfFrames = 1;
  EXPECT_EQ(bvh_framesHeld(&motion), 1u);
  EXPECT_TRUE(bvh_pose(&motion, 1).empty());
  motion.jointToMotionLookup.resize(4);
  EXPECT_EQ(bvh_jointsInUse(&motion), 4u);
  EXPECT_FALSE(bvh_isValidJoint(&motion, 4));
  motion.numberOfValuesPerFrame = 0;
  EXPECT_EQ(bvh_framesHeld(&motion), 0u);

  EXPECT_EQ(bvh_jointsInUse(nullptr), 0u);
  EXPECT_FALSE(bvh_isValidJoint(nullptr, 0));
  EXPECT_EQ(bvh_framesHeld(nullptr), 0u);
  EXPECT_TRUE(bvh_pose(nullptr, 0).empty());
  bvh_free(&motion);
}

}  // namespace
