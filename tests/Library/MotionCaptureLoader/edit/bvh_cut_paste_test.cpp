// Repeating, turning, swapping limbs and reallocating the motion.
#include "MotionCaptureLoader/edit/bvh_cut_paste.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Library/MotionCaptureLoader/edit/edit_fixtures.h"

namespace {

using edit_fixtures::fixtureValue;
using edit_fixtures::kArmsValues;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Exercises the operations that rewrite a motion's frame table in place: repeating it, turning one
// pose, swapping two limbs, copying a limb's values through a buffer, and reallocating. A test
// loads the arms capture with the number of frames it needs, runs an operation with stderr
// captured, then compares the counts and the stored values with what fixtureValue gives for the
// source frame and index. The tests rely on the order of the 24 values in a frame: the left arm
// holds 9 to 14, the right arm 15 to 20 and the neck starts at 21. Refused operations are checked
// for their message as well as for what they leave behind.
struct Arms : testing::Test {
  BVH_MotionCapture motion;
  void load(unsigned int frames) {
    edit_fixtures::loadFixture(
        edit_fixtures::armsHierarchy() + edit_fixtures::motionSection(frames, kArmsValues),
        &motion);
  }
  // Frames lie one after another, so value 7 of frame 2 is element 2 * 24 + 7 = 55. The index is
  // not range-checked, so call expectCounts or an equivalent check before reading frames that an
  // operation should have added.
  float value(unsigned int frame, unsigned int mID) const {
    return motion.motionValues[frame * motion.numberOfValuesPerFrame + mID];
  }
  void expectCounts(unsigned int frames) const {
    // The frame counts, the stored size and the vector's real length are separate fields that an
    // operation must update together. Checking them side by side catches one that grows the vector
    // but forgets a count.
    EXPECT_EQ(motion.numberOfFrames, frames);
    EXPECT_EQ(motion.numberOfFramesEncountered, frames);
    EXPECT_EQ(motion.motionValuesSize, frames * kArmsValues);
    EXPECT_EQ(motion.motionValues.size(), std::size_t{frames} * kArmsValues);
  }
};

TEST_F(Arms, RepeatTwiceGivesTheMotionThreeTimesInARow) {
  load(100);
  CaptureStderr();
  // The argument counts the extra copies, not the total: 2 turns 100 frames into 300.
  ASSERT_EQ(bvh_GrowMocapFileByCopyingExistingMotions(&motion, 2), 1);
  // 100 frames x 24 values x 3 copies x 4 bytes / 1024 = 28 KB.
  EXPECT_EQ(GetCapturedStderr(),
            "Asked to repeat 2 times the 100 existing motion records\n"
            "Will now try to allocate 28 KB of memory\n"
            "Copying : . Done\n");
  expectCounts(300);
  // Frame f must equal original frame f % 100, so frame 250 is compared with frame 50. This also
  // proves that the first copy stays untouched.
  for (unsigned int f = 0; f < 300; f++)
    for (unsigned int m = 0; m < kArmsValues; m++)
      ASSERT_EQ(value(f, m), fixtureValue(f % 100, m)) << f << " " << m;
}

TEST_F(Arms, RepeatRefusesNothingToDoWithItsMessages) {
  CaptureStderr();
  // Nothing has been loaded yet, so the refusal comes from the empty motion although the repeat
  // count is valid. The second half reverses this, with data present and a count of zero.
  EXPECT_EQ(bvh_GrowMocapFileByCopyingExistingMotions(&motion, 2), 0);
  EXPECT_EQ(GetCapturedStderr(), "No data to repeat\n");
  load(4);
  CaptureStderr();
  EXPECT_EQ(bvh_GrowMocapFileByCopyingExistingMotions(&motion, 0), 0);
  EXPECT_EQ(GetCapturedStderr(), "No times to repeat\n");
  expectCounts(4);
}

TEST_F(Arms, RepeatThatWouldOverflowTheCountsChangesNothing) {
  load(100);
  CaptureStderr();
  // The largest 32-bit count plus the original makes 2^32 copies, one more than 32 bits can hold.
  // The expected message shows the size worked out without wrapping, and the refusal must come
  // before any field is changed.
  EXPECT_EQ(bvh_GrowMocapFileByCopyingExistingMotions(&motion, 0xffffffffu), 0);
  // 2400 values x 2^32 copies / 256 values per KB.
  EXPECT_EQ(GetCapturedStderr(),
            "Asked to repeat 4294967295 times the 100 existing motion records\n"
            "Will now try to allocate 40265318400 KB of memory\n"
            "Could not allocate new motion values\n");
  expectCounts(100);
  EXPECT_EQ(value(99, 23), fixtureValue(99, 23));
}

TEST_F(Arms, RepeatCopiesOnlyTheFramesThatAreKept) {
  load(10);
  // The vector still holds ten frames while the count says four. A repeat that copied the whole
  // vector would put old frame 4 where the second copy of frame 0 belongs.
  motion.numberOfFrames = 4;  // as a smaller frame count leaves it
  CaptureStderr();
  ASSERT_EQ(bvh_GrowMocapFileByCopyingExistingMotions(&motion, 1), 1);
  GetCapturedStderr();
  expectCounts(8);
  // With four kept frames, new frame 5 must be old frame 5 % 4 = 1. One value index is enough
  // here, since the point is which frame was copied.
  for (unsigned int f = 0; f < 8; f++) EXPECT_EQ(value(f, 7), fixtureValue(f % 4, 7)) << f;
}

TEST_F(Arms, FullTurnOfOnePoseOfALongMotion) {
  load(1000);
  CaptureStderr();
  ASSERT_EQ(bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(&motion, 5), 1);
  EXPECT_EQ(GetCapturedStderr(), "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(mc,5)\n");
  // The result has 360 frames, one per degree, whatever the length before: here a motion of 1000
  // frames shrinks to it.
  expectCounts(360);
  for (unsigned int f = 0; f < 360; f++) {
    for (unsigned int m = 0; m < kArmsValues; m++) {
      float expected = fixtureValue(5, m);
      // The turn zeroes values 0 and 1, writes the frame number as an angle into value 4, and
      // copies the other values from the chosen pose. Frame 90 therefore differs from pose 5 in
      // those three places at most.
      if (m == 0 || m == 1) expected = 0.0f;
      if (m == 4) expected = static_cast<float>(f);
      ASSERT_EQ(value(f, m), expected) << f << " " << m;
    }
  }
}

TEST_F(Arms, FullTurnGrowsAShortMotionTo360Frames) {
  load(3);
  CaptureStderr();
  // Pose 2 is the last of the three loaded frames, the highest index that can be accepted. It lies
  // inside the range being rewritten, so its values must survive until the last of the 360 frames
  // is filled, which the check of frame 359 covers.
  ASSERT_EQ(bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(&motion, 2), 1);
  GetCapturedStderr();
  expectCounts(360);
  EXPECT_EQ(value(359, 4), 359.0f);
  EXPECT_EQ(value(359, 23), fixtureValue(2, 23));
}

TEST_F(Arms, FullTurnOfAPosePastTheEndChangesNothingAndSaysWhy) {
  load(6);
  CaptureStderr();
  // Poses count from 0, so with six frames the index 6 is the first one out of range.
  EXPECT_EQ(bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(&motion, 6), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles: pose 6 is not one of the 6 "
            "frames of the motion (0 to 5)\n");
  expectCounts(6);
  EXPECT_EQ(value(5, 4), fixtureValue(5, 4));
  BVH_MotionCapture empty;
  CaptureStderr();
  // An empty motion has no valid pose range to print, so it gets a message of its own instead of
  // the one that names the range.
  EXPECT_EQ(bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(&empty, 0), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles: there is no motion to turn\n");
}

// A smaller frame count leaves the values of the frames it cut off in place;
// the poses that can be turned are those below the frame count as it stands.
TEST_F(Arms, FullTurnTakesItsPoseFromTheFramesTheMotionHoldsNow) {
  load(10);
  motion.numberOfFrames = 4;  // as a smaller frame count leaves it
  CaptureStderr();
  EXPECT_EQ(bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(&motion, 7), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles: pose 7 is not one of the 4 "
            "frames of the motion (0 to 3)\n");
  EXPECT_EQ(motion.numberOfFrames, 4u);
  // The refusal must not trim the vector to the four counted frames either: all ten stay stored.
  EXPECT_EQ(motion.motionValues.size(), std::size_t{10} * kArmsValues);

  // Frames counted as read can lag behind the frames held (a file cut short
  // keeps its declared frames, zero-filled): the frames held decide.
  motion.numberOfFramesEncountered = 2;
  CaptureStderr();
  // Pose 3 is below the frame count of 4 but above the encountered count of 2, so accepting it
  // shows which of the two counts sets the limit.
  ASSERT_EQ(bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(&motion, 3), 1);
  GetCapturedStderr();
  expectCounts(360);
  EXPECT_EQ(value(200, 23), fixtureValue(3, 23));
  EXPECT_EQ(value(200, 4), 200.0f);
}

TEST(FullTurn, FramesTooShortToHoldTheTurnAngleAreRefused) {
  BVH_MotionCapture motion;
  // The turn writes its angle into value 4, so a frame needs at least five values. These frames
  // have three, and writing anyway would land in the next frame or past the end.
  edit_fixtures::loadFixture(
      edit_fixtures::rotationOnlyHierarchy() + edit_fixtures::motionSection(2, 3), &motion);
  CaptureStderr();
  EXPECT_EQ(bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(&motion, 0), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles: frames of 3 values have no "
            "rotation to turn\n");
  EXPECT_EQ(motion.numberOfFrames, 2u);
}

TEST_F(Arms, GroupScanEndsAtTheFirstJointThatIsNotDeeper) {
  load(1);
  BVHJointID end = 0;
  unsigned int channels = 0;
  CaptureStderr();
  // The scan starts at joint 2 and stops at joint 5, the right shoulder, which is at the same
  // depth. The end is exclusive, and the 6 channels are the shoulder's own 3 plus the elbow's 3,
  // although the message lists just the joints below the start.
  ASSERT_EQ(scanJointHierarchyUntilThisGroupEnds(&motion, 2, &end, &channels), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "scanJointHierarchyUntilThisGroupEnds(lshoulder): contains (lelbow-3) "
            "(EndSite_lelbow-0) all of them are 6 \n");
  EXPECT_EQ(end, 5u);
  EXPECT_EQ(channels, 6u);
  // The neck's group runs to the last joint and cannot be scanned.
  CaptureStderr();
  EXPECT_EQ(scanJointHierarchyUntilThisGroupEnds(&motion, 8, &end, &channels), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "scanJointHierarchyUntilThisGroupEnds(neck): contains (EndSite_neck-0) \n");
  // Joints run from 0 to 9, so 10 is no joint at all and must be refused before the hierarchy is
  // read.
  EXPECT_EQ(scanJointHierarchyUntilThisGroupEnds(&motion, 10, &end, &channels), 0);
}

TEST_F(Arms, SwapExchangesTheValuesOfTheTwoArmGroupsInEveryFrame) {
  load(3);
  CaptureStderr();
  // The left name is given in mixed case and still resolves to joint 2, while the message repeats
  // it as it was typed.
  ASSERT_EQ(bvh_GrowMocapFileBySwappingJointAndItsChildren(&motion, "LShoulder", "rshoulder", 0),
            1);
  const std::string scanLeft =
      "scanJointHierarchyUntilThisGroupEnds(lshoulder): contains (lelbow-3) (EndSite_lelbow-0) "
      "all of them are 6 \n";
  const std::string scanRight =
      "scanJointHierarchyUntilThisGroupEnds(rshoulder): contains (relbow-3) (EndSite_relbow-0) "
      "all of them are 6 \n";
  EXPECT_EQ(GetCapturedStderr(), "We have resolved LShoulder to 2 and rshoulder to 5\n" + scanLeft +
                                     scanRight +
                                     "bvh_GrowMocapFileBySwappingJointAndItsChildrenInitially had "
                                     "3 frames\nWe now have 3 frames\n" +
                                     scanLeft + scanRight);
  expectCounts(3);
  for (unsigned int f = 0; f < 3; f++) {
    for (unsigned int m = 0; m < kArmsValues; m++) {
      unsigned int source = m;
      // The arms are six values each and lie side by side, so the partner of a value is six places
      // away: 9 must now hold what 15 held, and 20 what 14 held. Values outside 9 to 20 keep their
      // place.
      if (m >= 9 && m < 15) source = m + 6;
      if (m >= 15 && m < 21) source = m - 6;
      ASSERT_EQ(value(f, m), fixtureValue(f, source)) << f << " " << m;
    }
  }
}

TEST_F(Arms, SwapWithTheOriginalKeptSwapsOnlyTheFirstCopy) {
  load(2);
  CaptureStderr();
  ASSERT_EQ(bvh_GrowMocapFileBySwappingJointAndItsChildren(&motion, "rshoulder", "lshoulder", 1),
            1);
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("Initially had 2 frames\nAnd we where asked to double them\n"),
            std::string::npos);
  EXPECT_NE(err.find("We now have 4 frames\n"), std::string::npos);
  expectCounts(4);
  // With doubling, frames 0 and 1 are the swapped copy and frames 2 and 3 the original. Frame 1
  // and frame 3 both come from loaded frame 1, so they must show the two arms exchanged and
  // unexchanged.
  EXPECT_EQ(value(1, 9), fixtureValue(1, 15));
  EXPECT_EQ(value(1, 15), fixtureValue(1, 9));
  EXPECT_EQ(value(3, 9), fixtureValue(1, 9));
  EXPECT_EQ(value(3, 15), fixtureValue(1, 15));
}

TEST_F(Arms, SwapRefusesDifferentOutlinesAndGroupsRunningToTheEnd) {
  load(2);
  const std::vector<float> before = motion.motionValues;
  struct Case {
    const char* a;
    const char* b;
  };
  // The first pair differs in size, 6 values against 3. The second pair matches in size, but the
  // neck's group runs to the last joint and cannot be scanned, so it ends in the same refusal.
  for (const Case& c : {Case{"lshoulder", "lelbow"}, Case{"lelbow", "neck"}}) {
    CaptureStderr();
    EXPECT_EQ(bvh_GrowMocapFileBySwappingJointAndItsChildren(&motion, c.a, c.b, 0), 0);
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find(std::string("Joints ") + c.a + " and " + c.b +
                       " do not have the same hierarchy graph outline and therefore cannot be "
                       "swapped\nErrors occured during "
                       "bvh_GrowMocapFileByMirroringJointAndItsChildren\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(motion.motionValues, before);
  }
}

TEST_F(Arms, SwapOfAnUnknownJointListsTheJoints) {
  load(1);
  CaptureStderr();
  // One resolvable name is not enough. The message names both words, and the joint list lets a
  // user find the spelling the capture uses.
  EXPECT_EQ(bvh_GrowMocapFileBySwappingJointAndItsChildren(&motion, "lshoulder", "tail", 0), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Could not resolve lshoulder and tail , maybe they got internally renamed?\n"
            "Full list of joints is : \n"
            "   joint 0 = hip\n   joint 1 = chest\n   joint 2 = lshoulder\n   joint 3 = lelbow\n"
            "   joint 4 = EndSite_lelbow\n   joint 5 = rshoulder\n   joint 6 = relbow\n"
            "   joint 7 = EndSite_relbow\n   joint 8 = neck\n   joint 9 = EndSite_neck\n"
            "Errors occured during bvh_GrowMocapFileByMirroringJointAndItsChildren\n");
}

TEST_F(Arms, GroupBuffersCopyOneFramesRunBothWays) {
  load(3);
  CaptureStderr();
  std::optional<std::vector<float>> buffer =
      allocateBufferThatCanContainJointAndChildren(&motion, 5);
  // The neck's group has no joint after it to end the scan, so no size can be worked out and an
  // empty optional comes back instead of a buffer.
  EXPECT_FALSE(allocateBufferThatCanContainJointAndChildren(&motion, 8));
  GetCapturedStderr();
  ASSERT_TRUE(buffer);
  ASSERT_EQ(buffer->size(), 6u);
  ASSERT_EQ(copyJointAndChildrenToBuffer(&motion, *buffer, 5, 6, 2), 1);
  for (unsigned int k = 0; k < 6; k++) EXPECT_EQ((*buffer)[k], fixtureValue(2, 15 + k));
  // Reading the right arm of frame 2 and writing it to the left arm of frame 0 proves that the
  // buffer carries neither the joint nor the frame it came from: the destination is set by the
  // arguments alone.
  ASSERT_EQ(copyBufferToJointAndChildren(&motion, *buffer, 2, 6, 0), 1);
  for (unsigned int k = 0; k < 6; k++) EXPECT_EQ(value(0, 9 + k), fixtureValue(2, 15 + k));
  // A run past the frame or a frame past the values is refused.
  EXPECT_EQ(copyJointAndChildrenToBuffer(&motion, *buffer, 8, 6, 0), 0);
  // The neck starts at value 21, so a run of 6 would end at 27 in a frame of 24. Here the run
  // fits, but frame 3 is one past the last. The call after this offers a buffer of 3 values for a
  // run of 6.
  EXPECT_EQ(copyJointAndChildrenToBuffer(&motion, *buffer, 5, 6, 3), 0);
  EXPECT_EQ(
      copyBufferToJointAndChildren(&motion, std::span<const float>(*buffer).first(3), 2, 6, 0), 0);
}

TEST_F(Arms, EraseAndAllocateLeavesClearedFramesToFill) {
  load(3);
  ASSERT_EQ(bvh_EraseAndAllocateSpaceForNumberOfFrames(&motion, 5), 1);
  EXPECT_EQ(motion.numberOfFrames, 5u);
  // The frames exist but nothing has been read into them, so the encountered count restarts at 0
  // while the frame count is already 5.
  EXPECT_EQ(motion.numberOfFramesEncountered, 0u);
  EXPECT_EQ(motion.motionValuesSize, 5 * kArmsValues);
  EXPECT_EQ(motion.motionValues, std::vector<float>(5 * kArmsValues, 0.0f));
  // A size beyond the value count leaves the motion empty.
  EXPECT_EQ(bvh_EraseAndAllocateSpaceForNumberOfFrames(&motion, 0xffffffffu), 0);
  EXPECT_EQ(motion.numberOfFrames, 0u);
  EXPECT_EQ(motion.motionValuesSize, 0u);
  EXPECT_TRUE(motion.motionValues.empty());
}

}  // namespace
