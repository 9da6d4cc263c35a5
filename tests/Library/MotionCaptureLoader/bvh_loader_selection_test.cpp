// Joint selection, hidden 2D positions, frame removal, freezing joints and
// bone-length edits.
#include "MotionCaptureLoader/bvh_loader_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Library/MotionCaptureLoader/motion_fixtures.h"

namespace {

using motion_fixtures::fixtureValue;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The flag lists in the removal test are written for four frames: a shorter list leaves the last
// frames unflagged, a longer one flags a frame that does not exist.
constexpr unsigned int kFrames = 4;
// The sum of the fixture's channels: six on Hips and three each on Chest, LeftHand and Leg, while
// the End Sites have none. A frame starts at a multiple of this number, so it has to change
// together with the hierarchy.
constexpr unsigned int kValues = 15;

// Hips 0, Chest 1, LeftHand 2, EndSite_LeftHand 3, Leg 4, EndSite_Leg 5.
struct Skeleton : testing::Test {
  // GoogleTest builds a new fixture object for each test, so a selection, a frozen joint or a
  // scaled offset made by one test does not reach the next.
  BVH_MotionCapture motion;
  void SetUp() override {
    motion_fixtures::loadFixture(
        motion_fixtures::eulerHierarchy() + motion_fixtures::motionSection(kFrames, kValues),
        &motion);
  }
  void TearDown() override { bvh_free(&motion); }
  // Values lie frame after frame: mID 7 of frame 2 is at 2 * 15 + 7 = 37. Nothing is
  // bounds-checked here, so callers stay below kFrames and kValues.
  float value(unsigned int frame, unsigned int mID) const {
    return motion.motionValues[frame * kValues + mID];
  }
  // Words as the driver hands them over: the option at 1, then the include
  // End Sites word, the count word at 3 and the names.
  int select(std::vector<const char*> names, unsigned int includeEndSites,
             int (*operation)(BVH_MotionCapture*, unsigned int, unsigned int,
                              std::span<const char* const>, unsigned int)) {
    // Four words come before the names, which puts the count word at position 3 and the first name
    // at 4. The count word is a mere "N" because the count travels as an argument of its own.
    std::vector<const char*> words = {"ossiform", "--option", "0", "N"};
    words.insert(words.end(), names.begin(), names.end());
    return operation(&motion, static_cast<unsigned int>(names.size()), includeEndSites, words, 3);
  }
};

TEST_F(Skeleton, SelectionsAccumulateAndReportWhatTheyFound) {
  CaptureStderr();
  // The names differ from the file's spelling in case only, and both are found, which gives the
  // result 1. The messages repeat a name as the caller wrote it, followed by its joint index.
  EXPECT_EQ(select({"chest", "leg"}, 0, bvh_selectJoints), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "Asked to select 2 Joints\n"
            "Selecting : \033[32mchest \033[0m1 \033[32mleg \033[0m4 \n");
  // One flag per joint, in joint order: chest sets index 1 and leg index 4. Leg's End Site at 5
  // stays 0.
  EXPECT_EQ(motion.selectedJoints, (std::vector<unsigned int>{0, 1, 0, 0, 1, 0}));
  // The first selection also creates the hidden list, one zero per joint, which is what hiding
  // relies on later.
  EXPECT_EQ(motion.hideSelectedJoints, std::vector<unsigned int>(6, 0));

  CaptureStderr();
  // One unknown name turns the result to 0 but does not undo the call: LEFTHAND is still selected,
  // on top of the joints of the first call.
  EXPECT_EQ(select({"LEFTHAND", "nope"}, 1, bvh_selectJoints), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Asked to select 2 Joints\n"
            "\033[33mMultiple selection of joints taking place..\n\033[0m"
            "\033[33mMultiple selection of hidden joints taking place..\n\033[0m"
            "Selecting : \033[32mLEFTHAND \033[0m2 \033[32mEndSite_LEFTHAND  \033[0m"
            "\033[31mnope(not found) \033[0m\n");
  // Indices 1 and 4 come from the first call, 2 from this one. The End Site's own flag at 3 stays
  // 0; the wish to include End Sites is kept in selectionIncludesEndSites instead.
  EXPECT_EQ(motion.selectedJoints, (std::vector<unsigned int>{0, 1, 1, 0, 1, 0}));
  EXPECT_EQ(motion.selectionIncludesEndSites, 1u);
  // This counts the names of the latest call, found or not: two here, although three joints are
  // now selected.
  EXPECT_EQ(motion.numberOfJointsWeWantToSelect, 2u);
}

TEST_F(Skeleton, ANameListPastTheWordsChangesNothing) {
  // Only position 4 holds a name, while a count of 3 would need positions 4 to 6.
  const std::vector<const char*> words = {"ossiform", "--selectJoints", "0", "3", "chest"};
  EXPECT_EQ(bvh_selectJoints(&motion, 3, 0, words, 3), 0);
  // A count too large for a signed int has to be refused too, not turned into a small or negative
  // one.
  EXPECT_EQ(bvh_selectJoints(&motion, 4000000000u, 0, words, 3), 0);
  EXPECT_TRUE(motion.selectedJoints.empty());
}

TEST_F(Skeleton, TheNamedFormsTakeTheNamesThemselves) {
  const std::vector<const char*> names = {"chest", "leg", "lefthand"};
  // Fewer names than the count, or a missing name, is refused before any change.
  EXPECT_EQ(bvh_selectJointsNamed(&motion, 4, 0, names), 0);
  EXPECT_EQ(bvh_selectJointsNamed(&motion, 1, 0, std::vector<const char*>{nullptr}), 0);
  EXPECT_TRUE(motion.selectedJoints.empty());
  // The count takes the first names only.
  CaptureStderr();
  // Of the three names the first two are taken, so lefthand's flag at index 2 stays 0 below.
  EXPECT_EQ(bvh_selectJointsNamed(&motion, 2, 0, names), 1);
  // The span starts at the second name, so a count of 1 means leg. The call has to come after the
  // selection, without which hiding is refused.
  EXPECT_EQ(bvh_selectJointsToHide2DNamed(&motion, 1, 1, std::span(names).subspan(1)), 1);
  GetCapturedStderr();
  EXPECT_EQ(motion.selectedJoints, (std::vector<unsigned int>{0, 1, 0, 0, 1, 0}));
  EXPECT_EQ(motion.hideSelectedJoints, (std::vector<unsigned int>{0, 0, 0, 0, 1, 0}));
  // The command-line form hands over the names after its position, as far as
  // the words go.
  const std::vector<const char*> words = {"ossiform", "--selectJoints", "0", "2", "a", "b"};
  // Comparing the pointers shows that the result is a view into the words and not a copy, so it
  // lasts no longer than they do. It begins one past the count word: 3 + 1 = 4.
  EXPECT_EQ(bvh_listedNames(words, 3, 2).data(), words.data() + 4);
  EXPECT_EQ(bvh_listedNames(words, 3, 2).size(), 2u);
  // Five names are asked for but two words are left, so the view is cut to two. A caller that
  // needs all of them has to compare the size with its count.
  EXPECT_EQ(bvh_listedNames(words, 3, 5).size(), 2u);
  // Position 5 is the last word, so no name can follow it.
  EXPECT_TRUE(bvh_listedNames(words, 5, 1).empty());
  EXPECT_TRUE(bvh_listedNames(words, 4000000000u, 1).empty());
}

TEST_F(Skeleton, HidingNeedsASelectionFirst) {
  CaptureStderr();
  EXPECT_EQ(select({"chest"}, 0, bvh_selectJointsToHide2D), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "\033[31mbvh_selectJointsToHide2D cannot work without a prior bvh_selectJoints "
            "call..\n\033[0m");
  // The refusal comes before the hidden list is created, so the capture is as it was loaded.
  EXPECT_TRUE(motion.hideSelectedJoints.empty());
}

TEST_F(Skeleton, HidingProtectsEndSitesUnlessAskedToIncludeThem) {
  CaptureStderr();
  // All three joints are selected first, since hiding works on an existing selection.
  select({"chest", "lefthand", "leg"}, 1, bvh_selectJoints);
  GetCapturedStderr();

  CaptureStderr();
  EXPECT_EQ(select({"lefthand", "chest"}, 0, bvh_selectJointsToHide2D), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "Hiding 2D Coordinates : \033[32mlefthand \033[0m2 "
            "\033[33mEndSite_lefthand(protected) \033[0m\033[32mchest \033[0m1 \n");
  // The entries are not plain flags: 1 marks a hidden joint, 2 a hidden joint whose End Site is
  // protected. LeftHand has an End Site and gets 2; Chest, whose child is LeftHand, gets 1.
  EXPECT_EQ(motion.hideSelectedJoints, (std::vector<unsigned int>{0, 1, 2, 0, 0, 0}));

  CaptureStderr();
  // With End Sites included leg gets 1 and not 2. The unknown name makes the result 0, yet leg is
  // hidden and the earlier entries at 1 and 2 remain.
  EXPECT_EQ(select({"leg", "nope"}, 1, bvh_selectJointsToHide2D), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Hiding 2D Coordinates : \033[32mleg \033[0m4 \033[32mEndSite_leg  \033[0m"
            "\033[31mnope(not found) \033[0m\n");
  EXPECT_EQ(motion.hideSelectedJoints, (std::vector<unsigned int>{0, 1, 2, 0, 1, 0}));

  // Selecting a joint again shows it again.
  CaptureStderr();
  // Only the joints named in the new selection are shown again: entry 4 returns to 0, while chest
  // and lefthand stay hidden.
  select({"leg"}, 1, bvh_selectJoints);
  GetCapturedStderr();
  EXPECT_EQ(motion.hideSelectedJoints, (std::vector<unsigned int>{0, 1, 2, 0, 0, 0}));
}

TEST_F(Skeleton, SelectingChildrenReplacesTheSelection) {
  // The named joint counts as part of its own subtree, and the search goes deeper than direct
  // children: Chest 1, LeftHand 2 and its End Site 3.
  EXPECT_EQ(bvh_selectChildrenOfJoint(&motion, "CHEST"), 1);
  EXPECT_EQ(motion.selectedJoints, (std::vector<unsigned int>{0, 1, 1, 1, 0, 0}));

  CaptureStderr();
  // Chest's subtree is dropped here, unlike with bvh_selectJoints, which adds to what was
  // selected. The message about multiple selection appears all the same.
  EXPECT_EQ(bvh_selectChildrenOfJoint(&motion, "leg"), 1);
  EXPECT_EQ(GetCapturedStderr(), "\033[33mMultiple selection of joints taking place..\n\033[0m");
  EXPECT_EQ(motion.selectedJoints, (std::vector<unsigned int>{0, 0, 0, 0, 1, 1}));

  // The joint at index 0 is nobody's ancestor.
  CaptureStderr();
  // The name is found, so the result is 1 although no joint ends up selected. Not even the root
  // itself is flagged.
  EXPECT_EQ(bvh_selectChildrenOfJoint(&motion, "hips"), 1);
  GetCapturedStderr();
  EXPECT_EQ(motion.selectedJoints, std::vector<unsigned int>(6, 0));

  CaptureStderr();
  EXPECT_EQ(bvh_selectChildrenOfJoint(&motion, "nope"), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "\033[31mbvh_selectChildrenOfJoint: Could not resolve joint nope..\n\033[0m");
  EXPECT_EQ(bvh_selectChildrenOfJoint(&motion, nullptr), 0);
}

TEST_F(Skeleton, RemovingFramesKeepsTheOthersInOrder) {
  // A flag of 1 removes the frame at that index. The kept frames are given by their original
  // numbers, in the order they must have afterwards.
  struct Case {
    std::vector<int> flags;
    std::vector<unsigned int> keptFrames;
  };
  // In the first case frames 1 and 2 go, so frame 3 moves to slot 1 and its values land at 15 to
  // 29. In the last case the flag belongs to a frame 4 that does not exist, and nothing is
  // removed.
  const Case cases[] = {
      {{0, 1, 1, 0}, {0, 3}},
      {{0, 0, 0, 1}, {0, 1, 2}},
      {{1, 0}, {1, 2, 3}},  // flags beyond the list count as 0
      {{0, 0, 0, 0, 1}, {0, 1, 2, 3}},
  };
  // Each case loads its own capture, because removal changes the capture in place.
  for (const Case& c : cases) {
    BVH_MotionCapture capture;
    motion_fixtures::loadFixture(
        motion_fixtures::eulerHierarchy() + motion_fixtures::motionSection(kFrames, kValues),
        &capture);
    ASSERT_EQ(bvh_removeSelectedFrames(&capture, c.flags), 1);
    const auto kept = static_cast<unsigned int>(c.keptFrames.size());
    EXPECT_EQ(capture.numberOfFrames, kept);
    EXPECT_EQ(capture.numberOfFramesEncountered, kept);
    // The values in use are moved forward but the stored size stays at 60. Code that walks the
    // motion after a removal must therefore go by numberOfFrames.
    EXPECT_EQ(capture.motionValuesSize, kFrames * kValues);
    for (unsigned int f = 0; f < kept; f++)
      for (unsigned int m = 0; m < kValues; m++)
        EXPECT_EQ(capture.motionValues[f * kValues + m], fixtureValue(c.keptFrames[f], m));
    bvh_free(&capture);
  }
  // An empty list is refused, not taken as "remove nothing".
  EXPECT_EQ(bvh_removeSelectedFrames(&motion, {}), 0);
  EXPECT_EQ(bvh_removeSelectedFrames(nullptr, std::vector<int>{1}), 0);
}

TEST_F(Skeleton, OnlyTheGivenJointsKeepTheirMotion) {
  const std::vector<const char*> names = {"CHEST", "nope"};
  CaptureStdout();
  CaptureStderr();
  // One name that is found is enough for the result 1 here, while bvh_selectJoints returns 0 as
  // soon as one is missing.
  EXPECT_EQ(bvh_onlyAnimateGivenJoints(&motion, 2, names), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "bvh_onlyAnimateGivenJoints with 2 arguments\n"
            "\033[32mJoint Activated 0 = CHEST -> jID=1\n\033[0m"
            "\033[31mJoint Failed to Activate 1 = nope\n\033[0m"
            "\033[31mCheck the list above to find correct joint names..\n\033[0m");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: the call also prints the capture's report to stdout.
  EXPECT_EQ(GetCapturedStdout().rfind("\n\n\nPrinting BVH dataset..\n", 0), 0u);
  for (unsigned int f = 0; f < kFrames; f++)
    for (unsigned int m = 0; m < kValues; m++) {
      // Chest owns mIDs 6 to 8 and keeps its values. Any other channel repeats frame 0, so mID 12
      // of frame 3 holds what it held in frame 0.
      const bool chest = m >= 6 && m <= 8;
      EXPECT_EQ(value(f, m), fixtureValue(chest ? f : 0, m)) << f << " " << m;
    }
}

TEST_F(Skeleton, FreezingWithFewerNamesThanCountedChangesNothing) {
  const std::vector<float> before = motion.motionValues;
  const std::vector<const char*> names = {"chest"};
  // The count promises two names and the span holds one, so the call is refused before a value is
  // frozen.
  EXPECT_EQ(bvh_onlyAnimateGivenJoints(&motion, 2, names), 0);
  EXPECT_EQ(motion.motionValues, before);
}

TEST_F(Skeleton, JointDimensionsFollowTheRotationChannels) {
  struct Case {
    const char* joint;
    BVHJointID jID;
    float offset[3];  // after scaling x 2, y 3, z 4
  };
  // A factor follows its rotation axis, not the offset's index. Chest starts at 1, 2, 3 and
  // rotates Z X Y, so its offset becomes 1 * 4, 2 * 2, 3 * 3 = 4, 4, 9.
  const Case cases[] = {
      {"chest", 1, {1 * 4, 2 * 2, 3 * 3}},  // Z X Y: x -> [1], y -> [2], z -> [0]
      {"Leg", 4, {7 * 2, 8 * 3, 9 * 4}},    // X Y Z: plain
      {"HIPS", 0, {10 * 2, 20 * 3, 30 * 4}},  // positions first: plain
  };
  for (const Case& c : cases) {
    ASSERT_EQ(bvh_changeJointDimensions(&motion, c.joint, 2.0f, 3.0f, 4.0f), 1) << c.joint;
    const BVH_Joint& joint = motion.jointHierarchy[c.jID];
    for (int k = 0; k < 3; k++) EXPECT_EQ(joint.offset[static_cast<std::size_t>(k)], c.offset[k]) << c.joint;
    // The offset is held twice, in the joint and in the translation column of its row-major 4x4
    // matrix (elements 3, 7 and 11). An edit has to update both, or the two disagree.
    EXPECT_EQ(joint.staticTransformation.m[3], c.offset[0]);
    EXPECT_EQ(joint.staticTransformation.m[7], c.offset[1]);
    EXPECT_EQ(joint.staticTransformation.m[11], c.offset[2]);
    EXPECT_EQ(joint.staticTransformation.m[0], 1.0f);
    EXPECT_EQ(joint.staticTransformation.m[15], 1.0f);
  }
  float x = 0, y = 0, z = 0;
  // Reading uses the same axis mapping as writing: from Chest's 4, 4, 9 it takes x at [1], y at
  // [2] and z at [0], which gives 4, 9, 4.
  ASSERT_EQ(bvh_getJointDimensions(&motion, "CHEST", &x, &y, &z), 1);
  EXPECT_EQ(x, 4.0f);
  EXPECT_EQ(y, 9.0f);
  EXPECT_EQ(z, 4.0f);
  // Outputs the caller does not want may be null. Leg's y is 8 * 3 = 24.
  ASSERT_EQ(bvh_getJointDimensions(&motion, "leg", nullptr, &y, nullptr), 1);
  EXPECT_EQ(y, 24.0f);
  EXPECT_EQ(bvh_getJointDimensions(&motion, "nope", &x, &y, &z), 0);
}

TEST_F(Skeleton, ChangingAnUnknownJointListsTheNames) {
  CaptureStderr();
  EXPECT_EQ(bvh_changeJointDimensions(&motion, "nope", 2.0f, 2.0f, 2.0f), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "bvh_changeJointDimensions: Unable to locate joint nope \n"
            "Joint List : hips(or. Hips),chest(or. Chest),lefthand(or. LeftHand),"
            "endsite_lefthand(or. EndSite_LeftHand),leg(or. Leg),endsite_leg(or. EndSite_Leg)\n");
}

TEST_F(Skeleton, ScalingAllOffsetsLeavesTheMotionAlone) {
  const std::vector<float> values = motion.motionValues;
  std::vector<std::array<float, 3>> offsets;
  for (const BVH_Joint& joint : motion.jointHierarchy) offsets.push_back(joint.offset);

  // A factor of 1 changes nothing and succeeds even without a capture; with any other factor a
  // capture is needed.
  EXPECT_EQ(bvh_scaleAllOffsets(nullptr, 1.0f), 1);
  EXPECT_EQ(bvh_scaleAllOffsets(nullptr, 2.0f), 0);
  ASSERT_EQ(bvh_scaleAllOffsets(&motion, 1.0f), 1);
  for (std::size_t j = 0; j < offsets.size(); j++) EXPECT_EQ(motion.jointHierarchy[j].offset, offsets[j]);

  ASSERT_EQ(bvh_scaleAllOffsets(&motion, 2.0f), 1);
  for (std::size_t j = 0; j < offsets.size(); j++) {
    const BVH_Joint& joint = motion.jointHierarchy[j];
    // Doubling is exact in floating point, so the comparison needs no tolerance.
    for (std::size_t k = 0; k < 3; k++) EXPECT_EQ(joint.offset[k], 2.0f * offsets[j][k]);
    EXPECT_EQ(joint.staticTransformation.m[3], 2.0f * offsets[j][0]);
    EXPECT_EQ(joint.staticTransformation.m[7], 2.0f * offsets[j][1]);
    EXPECT_EQ(joint.staticTransformation.m[11], 2.0f * offsets[j][2]);
  }
  // The root's position channels are among these values, and they are not scaled along with the
  // offsets.
  EXPECT_EQ(motion.motionValues, values);
}

}  // namespace
