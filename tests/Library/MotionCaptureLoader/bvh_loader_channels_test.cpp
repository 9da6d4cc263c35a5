// Channel access, the seven-value groups, whole-motion edits of the root,
// frame copies and motion buffers.
#include "MotionCaptureLoader/bvh_loader_channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Library/MotionCaptureLoader/motion_fixtures.h"
#include "MotionCaptureLoader/import/bvh_load.h"

namespace {

using motion_fixtures::fixtureValue;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Frames run from 0 to 3, so kFrames itself serves below as the first frame out of range.
constexpr unsigned int kFrames = 4;

// Every test starts from a newly loaded capture of 4 frames of 15 values, 60 in all. Each value is
// frame x 100 + mID, so a wrong read tells which frame and channel it came from: 307 is mID 7 of
// frame 3.
struct EulerCapture : testing::Test {
  BVH_MotionCapture motion;
  void SetUp() override {
    motion_fixtures::loadFixture(
        motion_fixtures::eulerHierarchy() + motion_fixtures::motionSection(kFrames, 15), &motion);
  }
  void TearDown() override { bvh_free(&motion); }
  // Reads the stored array directly, so the setters are checked without relying on the getters.
  float value(unsigned int frame, unsigned int mID) const {
    return motion.motionValues[frame * motion.numberOfValuesPerFrame + mID];
  }
};

// Hips own mIDs 0 to 5, chest 6 to 8 and the left hand 9 to 11, rotations in the order Z X Y. The
// hand's end is an End Site and owns none.
constexpr BVHJointID kHips = 0, kChest = 1, kLeftHand = 2, kHandEnd = 3;

// Getters look a channel up by its type, not by its place in the declaration, so the chest's X
// rotation in frame 3 is 307 and its Z rotation 306.
TEST_F(EulerCapture, FrameGettersReadTheChannelOfTheirType) {
  EXPECT_EQ(bvh_getJointPositionXAtFrame(&motion, kHips, 2), fixtureValue(2, 0));
  EXPECT_EQ(bvh_getJointPositionZAtFrame(&motion, kHips, 2), fixtureValue(2, 2));
  // Chest is declared Z X Y on mIDs 6, 7, 8.
  EXPECT_EQ(bvh_getJointRotationZAtFrame(&motion, kChest, 3), fixtureValue(3, 6));
  EXPECT_EQ(bvh_getJointRotationXAtFrame(&motion, kChest, 3), fixtureValue(3, 7));
  EXPECT_EQ(bvh_getJointRotationYAtFrame(&motion, kChest, 3), fixtureValue(3, 8));
  // A channel the joint lacks reads the frame's first value.
  EXPECT_EQ(bvh_getJointPositionYAtFrame(&motion, kLeftHand, 1), fixtureValue(1, 0));
  // An unknown joint and a null capture both answer 0 instead of reaching into the values.
  EXPECT_EQ(bvh_getJointChannelAtFrame(&motion, 99, 0, BVH_ROTATION_X), 0.0f);
  EXPECT_EQ(bvh_getJointChannelAtFrame(nullptr, 0, 0, BVH_ROTATION_X), 0.0f);
}

TEST_F(EulerCapture, FrameAccessBeyondTheValuesIsRefusedWithAMessage) {
  CaptureStderr();
  // Frame 4 of the chest's X rotation would be index 4 x 15 + 7 = 67, beyond the 60 values.
  EXPECT_EQ(bvh_getJointRotationXAtFrame(&motion, kChest, kFrames), 0.0f);
  EXPECT_EQ(GetCapturedStderr(), "\033[31mbvh_getJointChannelAtFrame overflowed..\n\033[0m");
  CaptureStderr();
  EXPECT_EQ(bvh_setJointRotationXAtFrame(&motion, kChest, kFrames, 5.0f), 0);
  EXPECT_EQ(GetCapturedStderr(), "\033[31mbvh_setJointChannelAtFrame overflowed..\n\033[0m");
  // An unknown channel type does not fall back on value 0 of frame 0.
  CaptureStderr();
  EXPECT_EQ(bvh_setJointChannelAtFrame(&motion, kChest, 1, 11, 5.0f), 0);
  GetCapturedStderr();
  // Value 0 of frame 0 starts as 0, so a stray write of the 5 would be seen here.
  EXPECT_EQ(value(0, 0), fixtureValue(0, 0));
}

TEST_F(EulerCapture, FrameSettersStoreIntoTheirChannelOnly) {
  // The whole array is kept, so the comparison after the write covers every other channel and
  // frame as well as the target.
  const std::vector<float> before = motion.motionValues;
  EXPECT_EQ(bvh_setJointRotationYAtFrame(&motion, kLeftHand, 2, -7.5f), 1);
  std::vector<float> expected = before;
  // Frame 2, mID 11 is the left hand's Y rotation, at index 2 x 15 + 11 = 41.
  expected[2 * 15 + 11] = -7.5f;
  EXPECT_EQ(motion.motionValues, expected);
  EXPECT_EQ(bvh_setJointChannelAtFrame(&motion, 99, 0, BVH_ROTATION_X, 1.0f), 0);
}

TEST_F(EulerCapture, MotionBufferGetterReadsThePoseAndChecksItsBounds) {
  std::vector<float> pose(15);
  // The pose starts at 1000, above every value of the capture (at most 314), so a getter that read
  // the capture instead of the pose would be caught.
  for (unsigned int m = 0; m < 15; m++) pose[m] = 1000.0f + static_cast<float>(m);
  EXPECT_EQ(bvh_getJointRotationXAtMotionBuffer(&motion, kLeftHand, pose), 1010.0f);
  EXPECT_EQ(bvh_getJointPositionXAtMotionBuffer(&motion, kHips, pose), 1000.0f);

  CaptureStderr();
  // The capture has six joints, so joint 6 is the first that does not exist.
  EXPECT_EQ(bvh_getJointRotationXAtMotionBuffer(&motion, 6, pose), 0.0f);
  EXPECT_EQ(GetCapturedStderr(),
            "\033[31mbvh_getJointChannelAtMotionBuffer error ( tried to access jID 6/6 )..\n\033[0m");
  // A pose shorter than the channel's mID is never read past its end.
  const std::vector<float> shortPose(5, 1.0f);
  CaptureStderr();
  // The chest's X rotation is mID 7 and the pose ends at mID 4. The 60 in the message is the value
  // count of the whole capture, not the length of the pose.
  EXPECT_EQ(bvh_getJointRotationXAtMotionBuffer(&motion, kChest, shortPose), 0.0f);
  EXPECT_EQ(GetCapturedStderr(),
            "\033[31mbvh_getJointChannelAtMotionBuffer error ( tried to access mID 7/60 )..\n\033[0m");
}

TEST_F(EulerCapture, MotionValueReadsTheAbsoluteIndex) {
  // The index counts across frames: 3 x 15 + 4 = 49 is mID 4 of frame 3, or 304. Index 60 is the
  // first past the end and reads 0.
  EXPECT_EQ(bvh_getMotionValue(&motion, 3 * 15 + 4), fixtureValue(3, 4));
  EXPECT_EQ(bvh_getMotionValue(&motion, kFrames * 15), 0.0f);
}

// A group holds the position X Y Z in slots 0 to 2, then the rotations W X Y Z in slots 3 to 6,
// whatever order the joint declares them in. Spans of fewer than seven values are refused.
TEST_F(EulerCapture, GroupsOfSevenValuesFromFramesAndPoses) {
  float data[7] = {};
  EXPECT_EQ(bhv_populatePosXYZRotXYZ(&motion, kHips, 1, std::span<float>(data, 6)), 0);
  ASSERT_EQ(bhv_populatePosXYZRotXYZ(&motion, kHips, 1, data), 1);
  // Hips: positions 0-2, Zrotation 3, Xrotation 4, Yrotation 5; no W, so mID 0.
  const float frameGroup[7] = {100, 101, 102, 100, 104, 105, 103};
  for (int k = 0; k < 7; k++) EXPECT_EQ(data[k], frameGroup[k]) << k;

  // The 99 stands in the W slot, which an Euler root has no channel for. It must be dropped: were
  // it stored through the fallback to mID 0, it would overwrite the X position of 1.
  const float stored[7] = {1, 2, 3, 99, 5, 6, 7};
  EXPECT_EQ(bhv_setPosXYZRotXYZ(&motion, kHips, 2, std::span<const float>(stored, 6)), 0);
  ASSERT_EQ(bhv_setPosXYZRotXYZ(&motion, kHips, 2, stored), 1);
  const float frameAfter[6] = {1, 2, 3, 7, 5, 6};  // Z X Y rotations at mIDs 3 4 5
  for (unsigned int m = 0; m < 6; m++) EXPECT_EQ(value(2, m), frameAfter[m]) << m;
  EXPECT_EQ(bhv_setPosXYZRotXYZ(&motion, kHips, kFrames, stored), 0);

  // These 15 values are frame 1, so the chest's channels hold 106 to 108.
  std::vector<float> pose(motion.motionValues.begin() + 15, motion.motionValues.begin() + 30);
  ASSERT_EQ(bhv_retrieveDataFromMotionBuffer(&motion, kChest, pose, data), 1);
  EXPECT_EQ(data[0], 0.0f);  // Chest has no position channels
  EXPECT_EQ(data[1], 0.0f);
  EXPECT_EQ(data[2], 0.0f);
  // Read from a pose, a missing W is marked by NaN, unlike the frame version above, which gives
  // the value of mID 0. NaN equals nothing, itself included, hence isnan in place of EXPECT_EQ.
  EXPECT_TRUE(std::isnan(data[3]));
  // X, Y and Z in the order of the group, taken from mIDs 7, 8 and 6.
  EXPECT_EQ(data[4], 107.0f);
  EXPECT_EQ(data[5], 108.0f);
  EXPECT_EQ(data[6], 106.0f);

  // An End Site has no rotation channels.
  ASSERT_EQ(bhv_retrieveDataFromMotionBuffer(&motion, kHandEnd, pose, data), 1);
  EXPECT_TRUE(std::isnan(data[3]));
  for (int k : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(data[k], 0.0f) << k;

  // An empty pose and a group of six values are both refused.
  EXPECT_EQ(bhv_retrieveDataFromMotionBuffer(&motion, kChest, {}, data), 0);
  EXPECT_EQ(bhv_retrieveDataFromMotionBuffer(&motion, kChest, pose, std::span<float>(data, 6)), 0);
}

// This root has a W channel, at mID 3, so slot 3 carries a real value (103) where Euler joints
// give NaN.
TEST(QuaternionCapture, PoseGroupCarriesTheWRotation) {
  BVH_MotionCapture motion;
  motion_fixtures::loadFixture(motion_fixtures::quaternionRootHierarchy() +
                                   motion_fixtures::motionSection(2, 10),
                               &motion);
  // Two frames of ten values were loaded, so everything from index 10 on is the second frame.
  std::vector<float> pose(motion.motionValues.begin() + 10, motion.motionValues.end());
  float data[7] = {};
  ASSERT_EQ(bhv_retrieveDataFromMotionBuffer(&motion, 0, pose, data), 1);
  const float expected[7] = {100, 101, 102, 103, 104, 105, 106};
  for (int k = 0; k < 7; k++) EXPECT_EQ(data[k], expected[k]) << k;
  bvh_free(&motion);
}

// Whole-motion edits of the root: the words of --setPositionRotation 100 0 0
// 0 90 0 as the driver hands them over, on three kinds of root.
struct RootEditCase {
  // Becomes the suffix of the test's name, which googletest limits to letters, digits and
  // underscores and wants unique within the suite.
  const char* name;
  std::string hierarchy;
  unsigned int valuesPerFrame;
  bool offset;  // bvh_OffsetPositionRotation instead of bvh_SetPositionRotation
  // The mIDs the edit changes, with the value they receive (set) or gain
  // (offset) in every frame; all other values keep frame x 100 + mID.
  std::vector<std::pair<unsigned int, float>> changed;
};

class RootEdit : public testing::TestWithParam<RootEditCase> {};

// Set replaces a root channel in every frame, and offset adds to what each frame holds. Channels
// the root lacks are skipped without failing the call.
TEST_P(RootEdit, TouchesOnlyTheRootChannelsItHas) {
  const RootEditCase& c = GetParam();
  BVH_MotionCapture motion;
  motion_fixtures::loadFixture(c.hierarchy + motion_fixtures::motionSection(3, c.valuesPerFrame),
                               &motion);
  // Only two fields are filled in. The others count as 0, which a set writes and an offset adds
  // without effect.
  motionTransactionData data;
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X] = -10.0f;
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y] = 90.0f;
  ASSERT_EQ(c.offset ? bvh_OffsetPositionRotation(&motion, data) : bvh_SetPositionRotation(&motion, data), 1);
  for (unsigned int f = 0; f < 3; f++) {
    for (unsigned int m = 0; m < c.valuesPerFrame; m++) {
      // Values not listed in the case must stay as loaded. For mID 5 of frame 2, holding 205, an
      // offset of 90 expects 295 and a set expects 90. These whole numbers are exact as floats, so
      // equality can be tested.
      float expected = fixtureValue(f, m);
      for (const auto& [mID, v] : c.changed)
        if (mID == m) expected = c.offset ? fixtureValue(f, m) + v : v;
      EXPECT_EQ(motion.motionValues[f * c.valuesPerFrame + m], expected) << "frame " << f << " mID " << m;
    }
  }
  bvh_free(&motion);
}

// The set cases list every root channel, since the zeros overwrite too, while the offset cases
// list only the channels with a gain other than 0.
INSTANTIATE_TEST_SUITE_P(
    Roots, RootEdit,
    testing::Values(
        // Positions 0-2, rotations Z X Y at 3-5: Yrotation is mID 5.
        RootEditCase{"SetEuler", motion_fixtures::eulerHierarchy(), 15, false,
                     {{0, -10.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}, {4, 0.0f}, {5, 90.0f}}},
        RootEditCase{"OffsetEuler", motion_fixtures::eulerHierarchy(), 15, true,
                     {{0, -10.0f}, {5, 90.0f}}},
        // No positions: only rotations Z X Y at 0-2 are written.
        RootEditCase{"SetRotationOnly", motion_fixtures::rotationOnlyRootHierarchy(), 6, false,
                     {{0, 0.0f}, {1, 0.0f}, {2, 90.0f}}},
        RootEditCase{"OffsetRotationOnly", motion_fixtures::rotationOnlyRootHierarchy(), 6, true,
                     {{2, 90.0f}}},
        // Quaternion root: W (mID 3) receives the record's W slot, 0.
        RootEditCase{"SetQuaternion", motion_fixtures::quaternionRootHierarchy(), 10, false,
                     {{0, -10.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}, {4, 0.0f}, {5, 90.0f}, {6, 0.0f}}},
        RootEditCase{"OffsetQuaternion", motion_fixtures::quaternionRootHierarchy(), 10, true,
                     {{0, -10.0f}, {5, 90.0f}}}),
    [](const testing::TestParamInfo<RootEditCase>& param) { return std::string(param.param.name); });

// A capture without frames is a success with nothing to do, whereas a null capture is a failure.
TEST(RootEdit, EmptyCaptureIsLeftAlone) {
  BVH_MotionCapture motion;
  motionTransactionData data;
  EXPECT_EQ(bvh_SetPositionRotation(&motion, data), 1);
  EXPECT_EQ(bvh_OffsetPositionRotation(nullptr, data), 0);
  EXPECT_TRUE(motion.motionValues.empty());
}

// mID 14 is the last of a frame, so a step that is off by one would spill into the next frame or
// past the end.
TEST_F(EulerCapture, SetMIDValueWritesOneChannelOfEveryFrame) {
  ASSERT_EQ(bvh_setMIDValue(&motion, 14, 5.0f), 1);
  for (unsigned int f = 0; f < kFrames; f++)
    for (unsigned int m = 0; m < 15; m++)
      EXPECT_EQ(value(f, m), m == 14 ? 5.0f : fixtureValue(f, m)) << f << " " << m;
  EXPECT_EQ(bvh_setMIDValue(nullptr, 0, 1.0f), 0);
}

TEST_F(EulerCapture, SetMIDValueRefusesAnMIDBeyondTheFrame) {
  const std::vector<float> before = motion.motionValues;
  // Without the check, mID 15 of frame 0 would land on index 15, the first value of frame 1, and
  // damage the next frame unnoticed. The largest lies beyond the whole array as well.
  for (BVHMotionChannelID mID : {15u, 16u, 4000000000u}) {
    CaptureStderr();
    EXPECT_EQ(bvh_setMIDValue(&motion, mID, 5.0f), 0);
    EXPECT_EQ(GetCapturedStderr(), "\033[31mbvh_setMIDValue: mID " + std::to_string(mID) +
                                       " is not below the 15 values of a frame, nothing "
                                       "changed..\n\033[0m");
  }
  EXPECT_EQ(motion.motionValues, before);
}

TEST_F(EulerCapture, CopyMotionFrameChecksBothFrames) {
  const std::vector<float> before = motion.motionValues;
  EXPECT_EQ(bvh_copyMotionFrame(&motion, 0, kFrames), 0);
  EXPECT_EQ(bvh_copyMotionFrame(&motion, kFrames, 0), 0);
  EXPECT_EQ(motion.motionValues, before);
  // The destination comes before the source: frame 3 is copied over frame 0.
  ASSERT_EQ(bvh_copyMotionFrame(&motion, 0, 3), 1);
  for (unsigned int m = 0; m < 15; m++) {
    EXPECT_EQ(value(0, m), fixtureValue(3, m));
    // A frame that is neither source nor destination keeps its values.
    EXPECT_EQ(value(1, m), fixtureValue(1, m));
  }
}

TEST_F(EulerCapture, CopyMotionFrameToMotionBufferChecksTheBuffer) {
  auto buffer = mallocNewMotionBuffer(&motion);
  ASSERT_NE(buffer, nullptr);
  // A missing buffer and a frame out of range are each refused, before the good copy below.
  EXPECT_EQ(bvh_copyMotionFrameToMotionBuffer(&motion, nullptr, 0), 0);
  EXPECT_EQ(bvh_copyMotionFrameToMotionBuffer(&motion, buffer.get(), kFrames), 0);
  ASSERT_EQ(bvh_copyMotionFrameToMotionBuffer(&motion, buffer.get(), 2), 1);
  for (unsigned int m = 0; m < 15; m++) EXPECT_EQ(buffer->motion[m], fixtureValue(2, m));

  MotionBuffer small;
  // One value short of a frame: the copy is refused, not cut to 14 values.
  small.bufferSize = 14;
  small.motion.assign(14, 0.0f);
  EXPECT_EQ(bvh_copyMotionFrameToMotionBuffer(&motion, &small, 0), 0);
  MotionBuffer empty;
  // The size claims a full frame while the vector holds nothing, so the claim alone must not let
  // the copy through.
  empty.bufferSize = 15;
  EXPECT_EQ(bvh_copyMotionFrameToMotionBuffer(&motion, &empty, 0), 0);
}

TEST_F(EulerCapture, NewMotionBuffersHoldOnePose) {
  auto zeros = mallocNewMotionBuffer(&motion);
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(zeros->bufferSize, 15u);
  EXPECT_EQ(zeros->motion, std::vector<float>(15, 0.0f));
  EXPECT_EQ(mallocNewMotionBuffer(nullptr), nullptr);

  // The buffer is filled with frame 1 first, because a copy that was never filled would equal a
  // buffer of zeros.
  bvh_copyMotionFrameToMotionBuffer(&motion, zeros.get(), 1);
  auto copy = mallocNewMotionBufferAndCopy(&motion, zeros.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->bufferSize, 15u);
  EXPECT_EQ(copy->motion, zeros->motion);
  // Freeing also resets the caller's pointer, so a second call finds nothing to free and returns 0
  // rather than freeing twice.
  EXPECT_EQ(freeMotionBuffer(copy), 1);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(freeMotionBuffer(copy), 0);
}

// The two messages tell a missing buffer from one whose vector is empty, even though the latter
// claims 15 values.
TEST_F(EulerCapture, CopyingFromAnAbsentOrEmptyBufferGivesNone) {
  CaptureStderr();
  EXPECT_EQ(mallocNewMotionBufferAndCopy(&motion, nullptr), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "mallocNewMotionBufferAndCopy: Unable to copy from empty\n");
  MotionBuffer empty;
  empty.bufferSize = 15;
  CaptureStderr();
  EXPECT_EQ(mallocNewMotionBufferAndCopy(&motion, &empty), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "mallocNewMotionBufferAndCopy: Unable to copy from empty motion\n");
  EXPECT_EQ(mallocNewMotionBufferAndCopy(nullptr, &empty), nullptr);
}

// The new buffer takes its size from the capture, not from the source. The values the source has
// go first and the rest stay 0, so four values give 1 2 3 4 and eleven zeros, with a warning.
TEST_F(EulerCapture, CopyingFromASmallerBufferReadsOnlyItsValues) {
  MotionBuffer small;
  small.bufferSize = 4;
  small.motion = {1, 2, 3, 4};
  CaptureStderr();
  auto copy = mallocNewMotionBufferAndCopy(&motion, &small);
  EXPECT_EQ(GetCapturedStderr(), "\033[31mmallocNewMotionBufferAndCopy: Mismatching sizes 15 vs 4\n\033[0m");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->bufferSize, 15u);
  std::vector<float> expected(15, 0.0f);
  for (int k = 0; k < 4; k++) expected[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
  EXPECT_EQ(copy->motion, expected);

  // A size that claims more values than the buffer holds is not trusted.
  small.bufferSize = 15;
  CaptureStderr();
  copy = mallocNewMotionBufferAndCopy(&motion, &small);
  // Ends the capture of stderr and drops its text; only the copied values matter here.
  GetCapturedStderr();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->motion, expected);
}

TEST(CopyMotionBuffer, CopiesOnlyBetweenBuffersOfOneSize) {
  // Values first, then the size: the initialisers follow the order of the members.
  MotionBuffer ten{std::vector<float>(10, 1.0f), 10};
  MotionBuffer twelve{std::vector<float>(12, 2.0f), 12};
  CaptureStderr();
  // The destination comes first, so the message names 12 as the source and 10 as the destination.
  EXPECT_EQ(copyMotionBuffer(&ten, &twelve), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "\033[31mcopyMotionBuffer: Buffer Size mismatch (Source 12/Destination 10)..\n\033[0m");
  // A refused copy leaves the destination as it was; the part that would fit is not copied.
  EXPECT_EQ(ten.motion, std::vector<float>(10, 1.0f));

  MotionBuffer empty;
  CaptureStderr();
  EXPECT_EQ(copyMotionBuffer(&ten, &empty), 0);
  EXPECT_EQ(copyMotionBuffer(nullptr, &ten), 0);
  // One message for each of the two refused calls, the empty source and the null destination.
  EXPECT_EQ(GetCapturedStderr(),
            "\033[31mcopyMotionBuffer: Failed due to incorrect allocations..\n\033[0m"
            "\033[31mcopyMotionBuffer: Failed due to incorrect allocations..\n\033[0m");

  MotionBuffer otherTen{std::vector<float>(10, 3.0f), 10};
  EXPECT_EQ(copyMotionBuffer(&ten, &otherTen), 1);
  EXPECT_EQ(ten.motion, otherTen.motion);
}

}  // namespace

namespace {

// Values as written in a real capture's frame lines, read through the
// channel getters.
TEST(RealCapture, ChannelGettersReadTheValuesOfTheFile) {
  // Declares dataDirectory, the folder of real captures that the path below is built from.
  OSSIFORM_REQUIRE_REAL_DATA(dataDirectory);
  BVH_MotionCapture motion;
  // What the loader prints is captured and dropped, to keep it out of the test's own output.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int loaded = bvh_loadBVH((dataDirectory / "mocapbank_455f.bvh").c_str(), &motion, 1.0f);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(loaded, 1);
  ASSERT_EQ(motion.numberOfFrames, 455u);

  // Looks joints up without regard to case. A name that is not found is recorded as a failure and
  // then yields joint 0, so the remaining checks still run.
  auto joint = [&](const char* name) {
    BVHJointID jID = 0;
    EXPECT_EQ(bvh_getJointIDFromJointNameNocase(&motion, name, &jID), 1) << name;
    return jID;
  };
  // The expected values have two decimals, so the tolerance is half a unit of the last one.
  EXPECT_NEAR(bvh_getJointRotationXAtFrame(&motion, joint("hips"), 22), -20.98f, 0.005f);
  EXPECT_NEAR(bvh_getJointRotationXAtFrame(&motion, joint("chest"), 22), 17.65f, 0.005f);
  EXPECT_NEAR(bvh_getJointRotationXAtFrame(&motion, joint("neck"), 22), -6.77f, 0.005f);
  EXPECT_NEAR(bvh_getJointRotationYAtFrame(&motion, joint("head"), 22), 8.47f, 0.005f);

  // Summed in double, so that adding 455 floats does not build up rounding error near the
  // tolerance of 0.01. The sum covers every frame, where the checks above look at frame 22 alone.
  double sum = 0;
  for (BVHFrameID f = 0; f < motion.numberOfFrames; f++)
    sum += bvh_getJointPositionXAtFrame(&motion, joint("hips"), f);
  EXPECT_NEAR(sum, -19735.9027, 0.01);

  // A detached pose answers as the frame it was copied from.
  auto pose = mallocNewMotionBuffer(&motion);
  ASSERT_EQ(bvh_copyMotionFrameToMotionBuffer(&motion, pose.get(), 22), 1);
  // Both getters return the same stored float, so the comparison is exact, with no tolerance.
  EXPECT_EQ(bvh_getJointRotationYAtMotionBuffer(&motion, joint("head"), pose->motion),
            bvh_getJointRotationYAtFrame(&motion, joint("head"), 22));
  bvh_free(&motion);
}

}  // namespace
