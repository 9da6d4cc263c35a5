// The motion capture model: joint queries, the name hash and case helpers,
// the rotation-order derivation, both reports, release and reload.
#include "MotionCaptureLoader/bvh_loader.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Joints: 0 Hips, 1 Chest, 2 Neck, 3 EndSite_Neck, 4 LeftUpLeg, 5 EndSite_LeftUpLeg.
// mIDs: Hips 0-5, Chest 6-8, Neck 9-14, LeftUpLeg 15-17.
const char* const kQueryBVH =
    "HIERARCHY\n"
    "ROOT Hips\n{\n"
    "OFFSET 0 0 0\n"
    "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "JOINT Chest\n{\n"
    "OFFSET 0 5 0\n"
    "CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "JOINT Neck\n{\n"
    "OFFSET 0 2 0\n"
    "CHANNELS 6 Xrotation Yrotation Zrotation Xposition Yposition Zposition\n"
    "End Site\n{\nOFFSET 0 1 0\n}\n"
    "}\n"
    "}\n"
    "JOINT LeftUpLeg\n{\n"
    "OFFSET 1 -1 0\n"
    "CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "End Site\n{\nOFFSET 0 -4 0\n}\n"
    "}\n"
    "}\n"
    "MOTION\n"
    "Frames: 3\n"
    "Frame Time: 0.1\n"
    "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n"
    "18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35\n"
    "36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53\n";

// A root with six channels and its End Site.
const char* const kTinyBVH =
    "HIERARCHY\n"
    "ROOT Hips\n{\n"
    "OFFSET 3 4 0\n"
    "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "End Site\n{\nOFFSET 0 2 0\n}\n"
    "}\n"
    "MOTION\n"
    "Frames: 2\n"
    "Frame Time: 0.04\n"
    "1 2 3 4 5 6.25\n"
    "7 8 9 10 11 12\n";

// Loads a capture from text by way of a real file, since bvh_loadBVH takes a path. The scale is 1,
// so offsets and positions keep the numbers written in the text. Returns the loader's own result,
// which the callers check.
int loadText(const std::string& content, BVH_MotionCapture* capture) {
  const fs::path dir = ossiform_test::makeScratchDirectory("bvh_loader");
  const fs::path path = dir / "capture.bvh";
  ossiform_test::writeFile(path, content);
  // The loader's messages are swallowed so that they do not mix with the test output. GoogleTest
  // allows one stderr capture at a time, so loadText must not be called while a test is capturing.
  testing::internal::CaptureStderr();
  const int result = bvh_loadBVH(path.c_str(), capture, 1.0f);
  testing::internal::GetCapturedStderr();
  // The file is gone before the capture is used, so whatever the tests read afterwards comes from
  // memory.
  fs::remove_all(dir);
  return result;
}

class QueryCapture : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests below can index the
  // six joints without checking the load again.
  void SetUp() override { ASSERT_EQ(loadText(kQueryBVH, &capture), 1); }
  BVH_MotionCapture capture;
};

TEST_F(QueryCapture, ParentsEndSitesAndRotations) {
  // The root and an index past the last joint (6) both answer 0.
  EXPECT_EQ(bhv_jointHasParent(&capture, 0), 0);
  EXPECT_EQ(bhv_jointHasParent(&capture, 1), 1);
  EXPECT_EQ(bhv_jointHasParent(&capture, 5), 1);
  EXPECT_EQ(bhv_jointHasParent(&capture, 6), 0);
  // The parent query has no error value: 0 is the true parent of joint 4, but also the answer for
  // joint 6 and for a null capture. bhv_jointHasParent tells the first two apart.
  EXPECT_EQ(bhv_getJointParent(&capture, 3), 2u);
  EXPECT_EQ(bhv_getJointParent(&capture, 4), 0u);
  EXPECT_EQ(bhv_getJointParent(&capture, 6), 0u);
  EXPECT_EQ(bhv_getJointParent(nullptr, 3), 0u);

  // 99 is no joint of this capture, so it shows whether a call wrote its output.
  BVHJointID child = 99;
  EXPECT_EQ(bhv_jointGetEndSiteChild(&capture, 2, &child), 1);
  EXPECT_EQ(child, 3u);
  EXPECT_EQ(bhv_jointGetEndSiteChild(&capture, 4, &child), 1);
  EXPECT_EQ(child, 5u);
  child = 99;
  // Chest's child is Neck, an ordinary joint, so there is no End Site to report. The refused calls
  // leave the output alone, which the check for 99 after them confirms.
  EXPECT_EQ(bhv_jointGetEndSiteChild(&capture, 1, &child), 0);
  EXPECT_EQ(bhv_jointGetEndSiteChild(&capture, 40, &child), 0);
  EXPECT_EQ(bhv_jointGetEndSiteChild(&capture, 2, nullptr), 0);
  EXPECT_EQ(child, 99u);

  EXPECT_EQ(bhv_jointHasRotation(&capture, 1), 1);
  // An End Site has no channels and so no rotation.
  EXPECT_EQ(bhv_jointHasRotation(&capture, 3), 0);
  EXPECT_EQ(bhv_jointHasRotation(&capture, 6), 0);

  BVHJointID root = 99;
  EXPECT_EQ(bvh_getRootJointID(&capture, &root), 1);
  EXPECT_EQ(root, 0u);
  EXPECT_EQ(bvh_getRootJointID(nullptr, &root), 0);
  EXPECT_EQ(bvh_getRootJointID(&capture, nullptr), 0);
}

TEST_F(QueryCapture, RotationsFirstGiveTheirOrderAndThePositionsThatFollow) {
  // Neck declares Xrotation Yrotation Zrotation Xposition Yposition Zposition:
  // its positions are read where it declares them.
  const BVH_Joint& neck = capture.jointHierarchy[2];
  // The order comes from the three rotation channels alone. The positions declared after them
  // neither disturb it nor go unnoticed.
  EXPECT_EQ(neck.channelRotationOrder, BVH_ROTATION_ORDER_XYZ);
  EXPECT_EQ(neck.hasPositionalChannels, 1);
  EXPECT_EQ(neck.hasRotationalChannels, 1);
  // Neck's channels begin at mID 9 and Zposition is its sixth, hence 9 + 5 = 14.
  EXPECT_EQ(capture.jointToMotionLookup[2].channelIDMotionOffset[BVH_POSITION_Z], 14u);
}

TEST_F(QueryCapture, ResolvingAFrameJointAndChannelToAnAbsoluteIndex) {
  // The joint is passed before the frame, whatever the function's name suggests: joint 1, frame 2.
  // With 18 values per frame and Chest's X rotation at mID 7 that is 2 * 18 + 7 = 43.
  EXPECT_EQ(bvh_resolveFrameAndJointAndChannelToMotionID(&capture, 1, 2, BVH_ROTATION_X), 43u);
  // The motion in kQueryBVH counts up from 0, so a value equals its absolute index and a wrong
  // index shows at once.
  EXPECT_EQ(capture.motionValues[43], 43.0f);
  // Index 0 is a proper answer here, and it is also what refused calls return, so a caller cannot
  // recognise a failure by the result alone.
  EXPECT_EQ(bvh_resolveFrameAndJointAndChannelToMotionID(&capture, 0, 0, BVH_POSITION_X), 0u);
  // Joint 4 in frame 1: 18 + 17 = 35, the last value of that frame.
  EXPECT_EQ(bvh_resolveFrameAndJointAndChannelToMotionID(&capture, 4, 1, BVH_ROTATION_Y), 35u);
  // A channel the joint does not have resolves to channel 0 of that frame.
  EXPECT_EQ(bvh_resolveFrameAndJointAndChannelToMotionID(&capture, 1, 2, BVH_POSITION_X), 36u);
  // Type above 10 or a joint out of range: 0.
  EXPECT_EQ(bvh_resolveFrameAndJointAndChannelToMotionID(&capture, 1, 2, 11), 0u);
  EXPECT_EQ(bvh_resolveFrameAndJointAndChannelToMotionID(&capture, 6, 2, BVH_ROTATION_X), 0u);
  EXPECT_EQ(bvh_resolveFrameAndJointAndChannelToMotionID(nullptr, 1, 2, BVH_ROTATION_X), 0u);
}

TEST_F(QueryCapture, AncestorsAreFoundAlongTheParentChain) {
  // The answer is 1 when the chain of parents from child upwards meets parent. The pair is given
  // in the order of the call's arguments.
  struct Case {
    BVHJointID parent, child;
    int answer;
  };
  // {1, 3} needs two steps, from the End Site 3 to Neck 2 to Chest 1. {2, 5} compares two branches
  // that meet only at the root. Index 7 lies past the last joint and is refused on either side.
  const Case cases[] = {
      {1, 2, 1}, {1, 3, 1}, {2, 3, 1}, {4, 5, 1},
      {1, 4, 0}, {4, 1, 0}, {3, 2, 0}, {2, 5, 0},
      {2, 2, 1},                        // a joint asked about itself
      {0, 1, 0}, {0, 3, 0}, {0, 5, 0},  // the root at index 0 is never an ancestor
      {1, 0, 0}, {7, 3, 0}, {1, 7, 0},
  };
  // The cases do not change the capture, so they can share one. A failure names the pair that
  // caused it.
  for (const Case& c : cases)
    EXPECT_EQ(bvh_isJointAChildrenID(&capture, c.parent, c.child), c.answer)
        << c.parent << " of " << c.child;
}

TEST_F(QueryCapture, JointLookupByNameExactAndWithoutCase) {
  BVHJointID jID = 99;
  EXPECT_EQ(bvh_getJointIDFromJointName(&capture, "Chest", &jID), 1);
  EXPECT_EQ(jID, 1u);
  EXPECT_EQ(bvh_getJointIDFromJointName(&capture, "EndSite_Neck", &jID), 1);
  EXPECT_EQ(jID, 3u);
  // The same spelling succeeds with the Nocase lookup below: case is what separates the two
  // functions.
  EXPECT_EQ(bvh_getJointIDFromJointName(&capture, "HIPS", &jID), 0);
  EXPECT_EQ(bvh_getJointIDFromJointName(&capture, "", &jID), 0);
  EXPECT_EQ(bvh_getJointIDFromJointNameNocase(&capture, "HIPS", &jID), 1);
  EXPECT_EQ(jID, 0u);
  EXPECT_EQ(bvh_getJointIDFromJointNameNocase(&capture, "leftUPleg", &jID), 1);
  EXPECT_EQ(jID, 4u);
  EXPECT_EQ(bvh_getJointIDFromJointNameNocase(&capture, "Pelvis", &jID), 0);
  EXPECT_EQ(bvh_getJointIDFromJointName(nullptr, "Chest", &jID), 0);
  EXPECT_EQ(bvh_getJointIDFromJointName(&capture, nullptr, &jID), 0);
  // The name exists, so it is the missing output that makes the call fail.
  EXPECT_EQ(bvh_getJointIDFromJointNameNocase(&capture, "Chest", nullptr), 0);

  testing::internal::CaptureStderr();
  // 31 characters is the longest name searched for without complaint: no joint has it, so the
  // result is a quiet 0. One character more is refused with a message, though the result is the
  // same.
  EXPECT_EQ(bvh_getJointIDFromJointNameNocase(&capture, std::string(31, 'a').c_str(), &jID), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_getJointIDFromJointNameNocase(&capture, std::string(32, 'a').c_str(), &jID), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bvh_getJointIDFromJointNameNocase failed because of very long joint names..");
}

TEST_F(QueryCapture, MotionChannelNames) {
  char name[64];
  // A channel name is the owning joint's name, an underscore and the channel type. mID 7 is the
  // second of Chest's channels, which start at 6.
  EXPECT_EQ(bvh_getMotionChannelName(&capture, 7, name, sizeof(name)), 1);
  EXPECT_STREQ(name, "Chest_Xrotation");
  EXPECT_EQ(bvh_getMotionChannelName(&capture, 0, name, sizeof(name)), 1);
  EXPECT_STREQ(name, "Hips_Xposition");
  EXPECT_EQ(bvh_getMotionChannelName(&capture, 17, name, sizeof(name)), 1);
  EXPECT_STREQ(name, "LeftUpLeg_Yrotation");
  // Cut to the buffer.
  char small[6];
  // Six bytes hold five characters and the terminating zero, so "Chest_Xrotation" is cut after
  // "Chest" and stays a valid string.
  bvh_getMotionChannelName(&capture, 7, small, sizeof(small));
  EXPECT_STREQ(small, "Chest");
  // mIDs count within one frame, 0 to 17 here, so 18 is refused even though the motion holds more
  // values than that.
  EXPECT_EQ(bvh_getMotionChannelName(&capture, 18, name, sizeof(name)), 0);
  EXPECT_EQ(bvh_getMotionChannelName(&capture, 7, nullptr, 10), 0);
}

TEST(JointNames, HashOfTheLowerCaseName) {
  // From 5381 each byte gives h * 33 + byte, and the terminating zero counts as one more byte.
  // "abc" reaches 193485963 and then 6385036779, whose low 32 bits are 2090069483.
  EXPECT_EQ(hashFunctionJoints("abc"), 2090069483u);
  // Empty text is a special case: the rule alone would give 5381 * 33 = 177573 for the terminating
  // zero.
  EXPECT_EQ(hashFunctionJoints(""), 0u);
  EXPECT_EQ(hashFunctionJoints(nullptr), 0u);
  // Bytes count as signed: 5381 x 33 - 1, then x 33 for the terminating zero.
  EXPECT_EQ(hashFunctionJoints("\xff"), 5859876u);
  // The running value is 64 bits wide; only the low 32 bits are kept.
  std::uint64_t h = 5381;
  const std::string longName = "a_rather_long_joint_name_for_wrapping";
  // The expected value is worked out here independently of the function. The cast to signed char
  // is needed because the signedness of plain char differs between platforms.
  for (char c : longName) h = h * 33 + static_cast<std::uint64_t>(static_cast<signed char>(c));
  // The extra step for the terminating zero; without it the two results would differ.
  h = h * 33;
  EXPECT_EQ(hashFunctionJoints(longName.c_str()), static_cast<unsigned int>(h & 0xFFFFFFFFu));
}

TEST(JointNames, CaseHelpersTouchOnlyASCIILetters) {
  // The last two bytes are one UTF-8 letter outside ASCII. Changing either of them on its own
  // would damage the character, so both helpers have to pass them through, as they do digits,
  // underscore and colon.
  char text[] = "Hips_01:Left\xc3\x9c";
  lowercase(text);
  EXPECT_STREQ(text, "hips_01:left\xc3\x9c");
  uppercase(text);
  EXPECT_STREQ(text, "HIPS_01:LEFT\xc3\x9c");
  // Null is accepted and does nothing. The cast gives the argument the type char*, which a bare
  // nullptr does not have.
  lowercase(static_cast<char*>(nullptr));
  uppercase(static_cast<char*>(nullptr));
}

TEST(JointNames, UpdatingHashesAndRenamingToLowerCase) {
  BVH_MotionCapture capture;
  ASSERT_EQ(loadText(kQueryBVH, &capture), 1);
  // Assigning the name directly leaves the lower-case copy and the hash of the old name in place.
  // bvh_updateJointNameHashes has to run after such a change to bring them back in line.
  capture.jointHierarchy[1].jointName = "UpperChest";
  // The result is the number of joints handled, End Sites included.
  EXPECT_EQ(bvh_updateJointNameHashes(&capture), 6u);
  EXPECT_EQ(capture.jointHierarchy[1].jointNameLowercase, "upperchest");
  EXPECT_EQ(capture.jointHierarchy[1].jointNameHash, hashFunctionJoints("upperchest"));
  // This changes the names themselves, not just their lower-case copies, and it reaches the End
  // Sites too.
  EXPECT_EQ(bvh_renameJointsToLowercase(&capture), 1);
  EXPECT_EQ(capture.jointHierarchy[4].jointName, "leftupleg");
  EXPECT_EQ(capture.jointHierarchy[5].jointName, "endsite_leftupleg");
  // The hash is that of the lower-case name, so a change of case alone does not alter it.
  EXPECT_EQ(capture.jointHierarchy[4].jointNameHash, hashFunctionJoints("leftupleg"));
  EXPECT_EQ(bvh_updateJointNameHashes(nullptr), 0u);
}

TEST(RotationOrder, FromThreeChannelTypes) {
  struct Case {
    char a, b, c;
    int order;
  };
  // The six orderings of X, Y and Z each have an order of their own, and the Rodrigues triple has
  // one as well. A repeated axis, a mix of the two kinds, positions and empty channels give no
  // order.
  const Case cases[] = {
      {BVH_RODRIGUES_X, BVH_RODRIGUES_Y, BVH_RODRIGUES_Z, BVH_ROTATION_ORDER_RODRIGUES},
      {BVH_ROTATION_X, BVH_ROTATION_Y, BVH_ROTATION_Z, BVH_ROTATION_ORDER_XYZ},
      {BVH_ROTATION_X, BVH_ROTATION_Z, BVH_ROTATION_Y, BVH_ROTATION_ORDER_XZY},
      {BVH_ROTATION_Y, BVH_ROTATION_X, BVH_ROTATION_Z, BVH_ROTATION_ORDER_YXZ},
      {BVH_ROTATION_Y, BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_ORDER_YZX},
      {BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_Y, BVH_ROTATION_ORDER_ZXY},
      {BVH_ROTATION_Z, BVH_ROTATION_Y, BVH_ROTATION_X, BVH_ROTATION_ORDER_ZYX},
      {BVH_ROTATION_X, BVH_ROTATION_X, BVH_ROTATION_Z, BVH_ROTATION_ORDER_NONE},
      {BVH_RODRIGUES_X, BVH_ROTATION_Y, BVH_ROTATION_Z, BVH_ROTATION_ORDER_NONE},
      {BVH_POSITION_X, BVH_POSITION_Y, BVH_POSITION_Z, BVH_ROTATION_ORDER_NONE},
      {0, 0, 0, BVH_ROTATION_ORDER_NONE},
  };
  // The types are chars with small values, so they are converted to int to appear as numbers in a
  // failure message.
  for (const Case& c : cases)
    EXPECT_EQ(enumerateRotationChannelOrderFromTypes(c.a, c.b, c.c), c.order)
        << int(c.a) << " " << int(c.b) << " " << int(c.c);
}

TEST(RotationOrder, AJointWithoutAnOrderWritesBothLinesAndKeepsItsFlags) {
  BVH_MotionCapture capture;
  // The joint is built by hand so that the test controls its channels and flags directly. The
  // record and the count in use are set together, since the count decides which joint indices are
  // accepted.
  capture.jointHierarchy.resize(1);
  capture.jointHierarchySize = 1;
  BVH_Joint& joint = capture.jointHierarchy[0];
  joint.loadedChannels = 2;
  joint.channelType[0] = BVH_POSITION_X;
  joint.channelType[1] = BVH_POSITION_Y;
  joint.hasRotationalChannels = 1;  // left as it was
  testing::internal::CaptureStderr();
  // Two position channels leave nothing to derive an order from. The first line reports that no
  // order was resolved, the second that the joint ends up without one.
  EXPECT_EQ(enumerateChannelOrder(&capture, 0), BVH_ROTATION_ORDER_NONE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed to resolve rotation order.. :(\n"
            "\033[31mBUG: Channel order still wrong, TODO smarter channel order "
            "enumeration..\n\033[0m");
  EXPECT_EQ(joint.hasRotationalChannels, 1);
  // The flag stays 0 although both channels are positions: without an order the flags are not
  // updated at all.
  EXPECT_EQ(joint.hasPositionalChannels, 0);
  // A W channel anywhere else than in a quaternion block: order 0, flags untouched.
  joint.loadedChannels = 4;
  // W stands second, between X and Y. This time only the second of the two lines is written.
  joint.channelType = {BVH_ROTATION_X, BVH_ROTATION_W, BVH_ROTATION_Y, BVH_ROTATION_Z};
  testing::internal::CaptureStderr();
  EXPECT_EQ(enumerateChannelOrder(&capture, 0), BVH_ROTATION_ORDER_NONE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\033[31mBUG: Channel order still wrong, TODO smarter channel order "
            "enumeration..\n\033[0m");
  // The capture has one joint, so index 1 is out of range and gives the same answer as a missing
  // capture.
  EXPECT_EQ(enumerateChannelOrder(&capture, 1), BVH_ROTATION_ORDER_NONE);
  EXPECT_EQ(enumerateChannelOrder(nullptr, 0), BVH_ROTATION_ORDER_NONE);
}

TEST(NameTables, ChannelAndOrderNames) {
  EXPECT_STREQ(channelNames[BVH_CHANNEL_NONE], "no rotation channel");
  EXPECT_STREQ(channelNames[BVH_RODRIGUES_Z], "RodriguesZ");
  // The functions take any number: 11 is the table's closing entry, and a value past it gives
  // "Unknown". Indexing the arrays directly has no such guard.
  EXPECT_STREQ(bvh_channelName(BVH_ROTATION_W), "Wrotation");
  EXPECT_STREQ(bvh_channelName(11), "End of Channel Names");
  EXPECT_STREQ(bvh_channelName(200), "Unknown");
  EXPECT_STREQ(rotationOrderNames[BVH_ROTATION_ORDER_QWQXQYQZ], "QXQYQZQW");
  EXPECT_STREQ(bvh_rotationOrderName(BVH_ROTATION_ORDER_RODRIGUES), "RODRIGUES");
  EXPECT_STREQ(bvh_rotationOrderName(9), "End of Channel Rotation Orders");
  // The largest unsigned value must not wrap round to a valid entry.
  EXPECT_STREQ(bvh_rotationOrderName(UINT_MAX), "Unknown");
}

// ---------------------------------------------------------------------------
// Reports

const char* const kEmptyReport =
    "\n\n\nPrinting BVH dataset..\n"
    "Motion data\n"
    "___________________________________\n"
    "Number of values per frame : 0 \n"
    "Loaded motion frames : 0 \n"
    "Frame time : 0.00000000 \n"
    "___________________________________\n";

TEST(PrintReport, TheEmptyCaptureAndAnAbsentOne) {
  BVH_MotionCapture capture;
  testing::internal::CaptureStdout();
  bvh_printBVH(&capture);
  // A capture without joints still gets the heading and the motion section, with zeros; just the
  // joint blocks are absent. A null capture gets a different message.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kEmptyReport);
  testing::internal::CaptureStdout();
  bvh_printBVH(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\nCan't print empty BVH dataset..\n");
}

TEST(PrintReport, EveryJointWithItsChannelsOffsetsAndFlags) {
  BVH_MotionCapture capture;
  ASSERT_EQ(loadText(kTinyBVH, &capture), 1);
  testing::internal::CaptureStdout();
  bvh_printBVH(&capture);
  // The length is that of the offset: the square root of 3 * 3 + 4 * 4 is 5. The root is shown as
  // its own parent, and the End Site, which has no name in the file, is named after its parent.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\n\nPrinting BVH dataset..\n"
            "___________________________________\n"
            "\033[32mJoint 0 - Hips/hips \033[0m | Parent 0 - Hips \n"
            "Has 6 channels - Rotation Order: ZXY \n\033[0m"
            "Xposition Yposition Zposition Zrotation Xrotation Yrotation \n"
            "Length : 5.00\n"
            "Offset : 3.00000 4.00000 0.00000 \n"
            "isRoot 1 - isEndSite 0 - hasEndSite 1\n"
            "hasQuaternion 0 - hasRodrigues 0 - hasPosition 1\n"
            "level 0\n"
            "----------------------------------\n"
            "___________________________________\n"
            "\033[32mJoint 1 - EndSite_Hips/endsite_hips \033[0m | Parent 0 - Hips \n"
            "Has no channels\n"
            "Length : 2.00\n"
            "Offset : 0.00000 2.00000 0.00000 \n"
            "isRoot 0 - isEndSite 1 - hasEndSite 0\n"
            "hasQuaternion 0 - hasRodrigues 0 - hasPosition 0\n"
            "level 1\n"
            "----------------------------------\n"
            "Motion data\n"
            "___________________________________\n"
            "Number of values per frame : 6 \n"
            "Loaded motion frames : 2 \n"
            "Frame time : 0.04000000 \n"
            "___________________________________\n");
}

TEST(PrintReport, AJointWithoutRotationOrderIsMarked) {
  BVH_MotionCapture capture;
  // A root with a single position channel and no OFFSET line loads successfully, so a joint
  // without a rotation order is a legal capture and the report has to cope with it.
  ASSERT_EQ(loadText("HIERARCHY\nROOT p\n{\nCHANNELS 1 Yposition\n}\nMOTION\nFrames: 1\n"
                     "Frame Time: 1\n3\n",
                     &capture),
            1);
  testing::internal::CaptureStdout();
  bvh_printBVH(&capture);
  const std::string report = testing::internal::GetCapturedStdout();
  // Only the marked line is compared; the rest of the report is covered by the test above.
  EXPECT_NE(report.find("Has 1 channels - \033[31m!Rotation Order: no rotation order \n\033[0m"
                        "Yposition \n"),
            std::string::npos)
      << report;
}

TEST(PrintReport, LookupTableReportListsEveryValueOfEveryFrame) {
  BVH_MotionCapture capture;
  ASSERT_EQ(loadText(kTinyBVH, &capture), 1);
  testing::internal::CaptureStdout();
  bvh_printBVHJointToMotionLookupTable(&capture);
  // The number in brackets is the absolute index, frame * 6 + mID, so frame 1 starts at 6. The End
  // Site has no channels and therefore no entries.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\n\nPrinting BVH JointToMotion lookup table..\n"
            "_______________________________________________\n"
            "f[0].Hips.Xposition(0)=1.00 f[0].Hips.Yposition(1)=2.00 f[0].Hips.Zposition(2)=3.00 "
            "f[0].Hips.Zrotation(3)=4.00 f[0].Hips.Xrotation(4)=5.00 f[0].Hips.Yrotation(5)=6.25 "
            "\n\n"
            "f[1].Hips.Xposition(6)=7.00 f[1].Hips.Yposition(7)=8.00 f[1].Hips.Zposition(8)=9.00 "
            "f[1].Hips.Zrotation(9)=10.00 f[1].Hips.Xrotation(10)=11.00 "
            "f[1].Hips.Yrotation(11)=12.00 "
            "\n\n"
            "_______________________________________________\n");
}

// ---------------------------------------------------------------------------
// Release and reload

TEST(FreeAndReload, FreeEmptiesEverythingAndAReloadGivesTheSameCapture) {
  BVH_MotionCapture capture;
  ASSERT_EQ(loadText(kQueryBVH, &capture), 1);
  // A copy, because the release empties the original and the reloaded values are compared with it
  // at the end.
  const std::vector<float> values = capture.motionValues;
  // Loading does not select anything, so the selection lists are filled by hand to give the
  // release something to clear.
  capture.selectedJoints.assign(6, 1);
  capture.hideSelectedJoints.assign(6, 1);
  EXPECT_EQ(bvh_free(&capture), 1);
  EXPECT_EQ(capture.jointHierarchySize, 0u);
  EXPECT_EQ(capture.numberOfFrames, 0u);
  EXPECT_EQ(capture.numberOfValuesPerFrame, 0u);
  EXPECT_EQ(capture.scaleWorld, 0.0f);
  EXPECT_TRUE(capture.jointHierarchy.empty());
  EXPECT_TRUE(capture.motionValues.empty());
  EXPECT_TRUE(capture.selectedJoints.empty());
  EXPECT_TRUE(capture.hideSelectedJoints.empty());
  EXPECT_TRUE(capture.jointToMotionLookup.empty());
  EXPECT_TRUE(capture.motionToJointLookup.empty());
  EXPECT_TRUE(capture.fileName.empty());
  // Releasing nothing is refused with 0 and does no harm.
  EXPECT_EQ(bvh_free(nullptr), 0);

  // The same object is loaded again, so a released capture needs no further preparation.
  ASSERT_EQ(loadText(kQueryBVH, &capture), 1);
  EXPECT_EQ(capture.jointHierarchySize, 6u);
  // Three and not six: the count of frames met starts anew and does not carry on from the first
  // load.
  EXPECT_EQ(capture.numberOfFramesEncountered, 3u);
  EXPECT_EQ(capture.motionValues, values);
}

TEST(FreeAndReload, ASecondLoadReplacesTheFirstFilesTables) {
  BVH_MotionCapture capture;
  ASSERT_EQ(loadText(kQueryBVH, &capture), 1);
  // There is no bvh_free between the two loads, so the second has to discard the larger first
  // capture itself.
  ASSERT_EQ(loadText(kTinyBVH, &capture), 1);
  // The sizes must shrink to those of the second file, from six joints to two and from 18 values
  // per frame to 6. An entry left over would describe a joint or channel that no longer exists.
  EXPECT_EQ(capture.jointHierarchySize, 2u);
  EXPECT_EQ(capture.jointHierarchy.size(), 2u);
  EXPECT_EQ(capture.jointToMotionLookup.size(), 2u);
  EXPECT_EQ(capture.motionToJointLookup.size(), 6u);
  EXPECT_EQ(capture.numberOfFrames, 2u);
  EXPECT_EQ(capture.numberOfFramesEncountered, 2u);
  // Two frames of six values; nothing is appended to the 54 values of the first file.
  EXPECT_EQ(capture.motionValues.size(), 12u);
  EXPECT_EQ(capture.jointHierarchy[1].jointName, "EndSite_Hips");
  EXPECT_EQ(capture.jointHierarchy[1].hasEndSite, 0);
}

}  // namespace
