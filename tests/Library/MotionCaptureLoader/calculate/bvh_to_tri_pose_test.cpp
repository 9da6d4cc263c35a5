/*
 * Tests how a text file of joint association rules becomes a bvhToTRI table, and how that table's
 * signs and offsets change the rotations read from a capture. The fixture writes a small skeleton
 * to a scratch directory, loads it and renames its joints; tests then pass rule text through
 * load() and compare the entries and the stderr log. Rules name joints by their renamed names, so
 * the renaming has to come before a rule file is loaded. The log is compared as exact text, so a
 * reworded message breaks these tests.
 */
#include "MotionCaptureLoader/calculate/bvh_to_tri_pose.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// Hips (ZXY, six channels) -> Spine (ZXY) -> Neck (XYZ) -> End Site.
const char* const skeleton =
    "HIERARCHY\n"
    "ROOT Hips\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT Spine\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    JOINT neck\n    {\n      OFFSET 0 10 0\n      CHANNELS 3 Xrotation Yrotation Zrotation\n"
    "      End Site\n      {\n        OFFSET 0 5 0\n      }\n    }\n  }\n}\n"
    "MOTION\nFrames: 1\nFrame Time: 0.04\n"
    "1 2 3 10 20 30 40 50 60 70 80 90\n";

class AssociationFile : public testing::Test {
 protected:
  // The steps depend on each other: the file must exist before it is loaded, and renaming needs a
  // loaded capture. A failed ASSERT here makes GoogleTest skip the test body, so no test runs on a
  // half-loaded capture.
  void SetUp() override {
    dir = makeScratchDirectory("association");
    writeFile(dir / "skeleton.bvh", skeleton);
    ASSERT_EQ(bvh_loadBVH((dir / "skeleton.bvh").c_str(), &mc, 1.0f), 1);
    bvh_renameJointsForCompatibility(&mc);  // Hips -> hip, Spine -> abdomen
  }
  void TearDown() override { fs::remove_all(dir); }

  // Loads `text` as an association file into a fresh table.
  std::unique_ptr<bvhToTRI> load(const std::string& text) {
    writeFile(dir / "rules.txt", text);
    auto table = std::make_unique<bvhToTRI>();
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A result of 1 means the file was read, not that its rules took effect: the test with an
    // unknown joint name passes through here too.
    EXPECT_EQ(bvh_loadBVHToTRIAssociationFile((dir / "rules.txt").c_str(), table.get(), &mc), 1);
    return table;
  }

  fs::path dir;
  BVH_MotionCapture mc;
};

// Checks an entry that only an association rule has touched. The last three parameters are the
// first, second and third rotation slot, not fixed axes: the hip declares Z, X, Y, so its rotX
// argument is BVH_ROTATION_Z.
void expectEntry(const BVH_JointAssocation& entry, const char* bvhName, const char* triName,
                 unsigned char rotX, unsigned char rotY, unsigned char rotZ) {
  EXPECT_STREQ(entry.bvhJointName.data(), bvhName);
  EXPECT_STREQ(entry.triJointName.data(), triName);
  EXPECT_EQ(entry.useJoint, 1);
  // An association rule leaves the sign -1 in all three slots. JOINT_SIGN and JOINT_ROTATION_ORDER
  // replace it, so entries changed by those rules are checked field by field in their tests.
  for (const BVH_RotationOrder& order : entry.rotationOrder) EXPECT_EQ(order.sign, -1.0f);
  EXPECT_EQ(entry.offset, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(entry.rotationOrder[0].rotID, rotX);
  EXPECT_EQ(entry.rotationOrder[1].rotID, rotY);
  EXPECT_EQ(entry.rotationOrder[2].rotID, rotZ);
}

// The SAME form uses one name for both sides of the rule. The rotation slots are filled from the
// joint's CHANNELS line in the skeleton, which is why hip and neck end with different axis orders.
TEST_F(AssociationFile, AssociationAndSameGiveTwoEntriesFollowingTheRotationOrders) {
  // Capturing has to start before the load that writes the log. GoogleTest allows one stderr
  // capture at a time, so each CaptureStderr needs its GetCapturedStderr before the next one
  // starts.
  testing::internal::CaptureStderr();
  const auto table = load("JOINT_ASSOCIATION(hip,Hips)\nJOINT_ASSOCIATION_SAME(neck)\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Associating #0 `hip` => `Hips` \n"
            "Associating #1 `neck` => `neck` \n"
            "2 Associations\n");
  // ASSERT, because the lines below index entries 0 and 1.
  ASSERT_EQ(table->numberOfJointAssociations, 2u);
  expectEntry(table->jointAssociation[0], "hip", "Hips", BVH_ROTATION_Z, BVH_ROTATION_X,
              BVH_ROTATION_Y);
  expectEntry(table->jointAssociation[1], "neck", "neck", BVH_ROTATION_X, BVH_ROTATION_Y,
              BVH_ROTATION_Z);
}

// Each label is split into a sign and an axis: "-z" gives -1 and Z, "+x" gives 1 and X, and "y"
// without a sign also gives 1. The label itself is kept as written. The hip is entry 1 here, so
// the rule has to find its entry by name rather than take the first.
TEST_F(AssociationFile, RotationOrderLabelsGiveSignsAndAxes) {
  testing::internal::CaptureStderr();
  const auto table =
      load("JOINT_ASSOCIATION_SAME(neck)\nJOINT_ASSOCIATION(hip,Hips)\n"
           "JOINT_ROTATION_ORDER(hip,-z,+x,y)\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Associating #0 `neck` => `neck` \n"
            "Associating #1 `hip` => `Hips` \n"
            "RotationOrderWithSign hip(-z,+x,y)\n"
            "RotationSign hip(-1.00,1.00,1.00)\n"
            "RotationOrder hip(z,x,y)\n"
            "2 Associations\n");
  const BVH_JointAssocation& hip = table->jointAssociation[1];
  const float signs[3] = {-1.0f, 1.0f, 1.0f};
  const unsigned char axes[3] = {BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_Y};
  const char* labels[3] = {"-z", "+x", "y"};
  for (int axis = 0; axis < 3; axis++) {
    EXPECT_EQ(hip.rotationOrder[axis].sign, signs[axis]);
    EXPECT_EQ(hip.rotationOrder[axis].rotID, axes[axis]);
    EXPECT_STREQ(hip.rotationOrder[axis].label.data(), labels[axis]);
  }
  // The other entry keeps what the association gave it.
  expectEntry(table->jointAssociation[0], "neck", "neck", BVH_ROTATION_X, BVH_ROTATION_Y,
              BVH_ROTATION_Z);
}

// No rule associates chest, and both later rules are logged and stored under #0, the hip entry.
// The offset rule also shows that values may be separated by spaces instead of parentheses and
// commas.
TEST_F(AssociationFile, SignAndOffsetOfAJointWithoutAnEntryChangeEntryZero) {
  testing::internal::CaptureStderr();
  const auto table = load(
      "JOINT_ASSOCIATION(hip,Hips)\nJOINT_ASSOCIATION_SAME(neck)\n"
      "JOINT_SIGN(chest,1,2,3)\nJOINT_OFFSET chest 0 90 -45\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Associating #0 `hip` => `Hips` \n"
            "Associating #1 `neck` => `neck` \n"
            "Sign chest #0 (1.00,2.00,3.00)\n"
            "Offset chest #0 (0.00,90.00,-45.00)\n"
            "2 Associations\n");
  const BVH_JointAssocation& first = table->jointAssociation[0];
  EXPECT_EQ(first.rotationOrder[0].sign, 1.0f);
  EXPECT_EQ(first.rotationOrder[1].sign, 2.0f);
  EXPECT_EQ(first.rotationOrder[2].sign, 3.0f);
  EXPECT_EQ(first.offset, (std::array<float, 3>{0.0f, 90.0f, -45.0f}));
  expectEntry(table->jointAssociation[1], "neck", "neck", BVH_ROTATION_X, BVH_ROTATION_Y,
              BVH_ROTATION_Z);
}

// A rule whose joint is not in the capture does not advance the count, so the next valid rule is
// again #0. The lower-case keyword line leaves neither a log line nor an entry, while the joint
// name HIP still matches hip and is stored in the case the rule used.
TEST_F(AssociationFile, AMissingJointIsReportedAndItsEntryReused) {
  testing::internal::CaptureStderr();
  const auto table = load(
      "# comment line\n\nJOINT_ASSOCIATION(nosuchjoint,Foot)\njoint_association(hip,Hips)\n"
      "JOINT_ASSOCIATION(HIP,Pelvis)\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\033[31mFailed creating association rule #0 `nosuchjoint` => `Foot` \n\033[0m"
            "Associating #0 `HIP` => `Pelvis` \n"
            "1 Associations\n");
  ASSERT_EQ(table->numberOfJointAssociations, 1u);
  expectEntry(table->jointAssociation[0], "HIP", "Pelvis", BVH_ROTATION_Z, BVH_ROTATION_X,
              BVH_ROTATION_Y);
}

// The rule still counts as an association; only the 40-character name is dropped, leaving an empty
// string instead of a cut-off name.
TEST_F(AssociationFile, NamesTooLongForTheirFieldAreNotStored) {
  const std::string longName(40, 'n');
  const auto table = load("JOINT_ASSOCIATION(hip," + longName + ")\n");
  ASSERT_EQ(table->numberOfJointAssociations, 1u);
  EXPECT_STREQ(table->jointAssociation[0].triJointName.data(), "");
}

TEST_F(AssociationFile, TheTableRefusesAssociationsBeyondItsSize) {
  std::string text;
  // Two rules more than the table holds: m0 to m1549 fill it, m1550 and m1551 are each reported
  // and ignored. They all name hip, so repeated joints take new entries instead of replacing the
  // old one. The expected texts spell out 1550 and must follow a change of the constant.
  for (unsigned int i = 0; i < BVH_MAX_JOINT_ASSOCIATIONS + 2; i++)
    text += "JOINT_ASSOCIATION(hip,m" + std::to_string(i) + ")\n";
  testing::internal::CaptureStderr();
  const auto table = load(text);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(table->numberOfJointAssociations, BVH_MAX_JOINT_ASSOCIATIONS);
  EXPECT_STREQ(table->jointAssociation[BVH_MAX_JOINT_ASSOCIATIONS - 1].triJointName.data(),
               "m1549");
  EXPECT_NE(err.find("\033[31mJoint association table is full (1550 entries), ignoring "
                     "association `hip` => `m1550`\n\033[0m"),
            std::string::npos);
  EXPECT_NE(err.find("ignoring association `hip` => `m1551`"), std::string::npos);
  EXPECT_NE(err.find("1550 Associations\n"), std::string::npos);
}

TEST_F(AssociationFile, MissingFileGivesZeroAndAnEmptyTable) {
  auto table = std::make_unique<bvhToTRI>();
  EXPECT_EQ(bvh_loadBVHToTRIAssociationFile((dir / "absent.txt").c_str(), table.get(), &mc), 0);
  EXPECT_EQ(table->numberOfJointAssociations, 0u);
}

// Each rotation comes back as sign * value + offset. For neck this gives 70 + 5 = 75, -80 + 6 =
// -74 and 45 + 7 = 52.
TEST_F(AssociationFile, AssociatedValuesApplySignsAndOffsets) {
  const auto table = load(
      "JOINT_ASSOCIATION(hip,Hips)\nJOINT_ASSOCIATION_SAME(neck)\n"
      "JOINT_SIGN(neck,1,-1,0.5)\nJOINT_OFFSET(neck,5,6,7)\n");
  BVHJointID neck = 0;
  ASSERT_EQ(bvh_getJointIDFromJointName(&mc, "neck", &neck), 1);
  float p[3], r[3];
  ASSERT_EQ(getAssociatedPositionsAndRotationsForJointID(&mc, table.get(), neck, 1, 0, &p[0],
                                                         &p[1], &p[2], &r[0], &r[1], &r[2]),
            1);
  // neck holds X 70, Y 80, Z 90.
  EXPECT_EQ(r[0], 1.0f * 70 + 5);
  EXPECT_EQ(r[1], -1.0f * 80 + 6);
  EXPECT_EQ(r[2], 0.5f * 90 + 7);
  // The root entry gives positions unchanged and the default signs -1.
  ASSERT_EQ(getAssociatedPositionsAndRotationsForJointAssociation(&mc, table.get(), 0, 0, &p[0],
                                                                  &p[1], &p[2], &r[0], &r[1],
                                                                  &r[2]),
            1);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 2.0f);
  EXPECT_EQ(p[2], 3.0f);
  // The results are ordered by axis, not by channel. The root's channels hold Z 10, X 20, Y 30,
  // and with the sign -1 they come back as X -20, Y -30, Z -10.
  EXPECT_EQ(r[0], -20.0f);  // Xrotation
  EXPECT_EQ(r[1], -30.0f);  // Yrotation
  EXPECT_EQ(r[2], -10.0f);  // Zrotation
  // An entry that names another joint is refused.
  testing::internal::CaptureStderr();
  // Entry 0 belongs to hip while the joint asked for is neck. The names are compared before values
  // are accepted, so a mismatched pair returns 0 with a message.
  EXPECT_EQ(getAssociatedPositionsAndRotationsForJointID(&mc, table.get(), neck, 0, 0, &p[0],
                                                         &p[1], &p[2], &r[0], &r[1], &r[2]),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "getAssociatedPositionRotationsForJointID : Error Root joint association (hip) does "
            "not have the same name as root joint (neck)..\n");
}

// The axis letter is accepted in either case; the other characters tried, the null character among
// them, give 0.
TEST(AssociationHelpers, RotationNamesAndLookups) {
  EXPECT_EQ(bvh_setRotationName('x'), BVH_ROTATION_X);
  EXPECT_EQ(bvh_setRotationName('Y'), BVH_ROTATION_Y);
  EXPECT_EQ(bvh_setRotationName('z'), BVH_ROTATION_Z);
  EXPECT_EQ(bvh_setRotationName('w'), 0);
  EXPECT_EQ(bvh_setRotationName(0), 0);
}

}  // namespace
