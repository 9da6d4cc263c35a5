// Joint-name normalization: the rename table, the count it reports, the limb
// flags and torso immunity derived from the new names, and the refusals.
#include "MotionCaptureLoader/edit/bvh_rename.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace {

// Checks joint renaming and the limb flags and torso immunity that come from it, mostly on small
// captures built in memory from name and parent pairs. A test builds a capture, runs the rename
// while stderr is captured, then compares names, messages and per-joint fields. Parents are
// indices into the same list, so the order of the entries matters. The flag tests share one table
// that serves both as input and as expected output. One test loads a real export instead, and
// skips itself when that data is absent.
struct JointSpec {
  const char* name;
  BVHJointID parent;
};

// A capture holding only the named joints, as a load leaves them.
BVH_MotionCapture makeCapture(const std::vector<JointSpec>& joints) {
  BVH_MotionCapture capture;
  capture.jointHierarchy.resize(joints.size());
  capture.jointToMotionLookup.resize(joints.size());
  // Both size fields must agree with the arrays, because the rename refuses a capture whose
  // jointHierarchySize is 0 even before it looks at the joints.
  capture.MAX_jointHierarchySize = capture.jointHierarchySize =
      static_cast<unsigned int>(joints.size());
  for (std::size_t j = 0; j < joints.size(); j++) {
    BVH_Joint& joint = capture.jointHierarchy[j];
    joint.jointName = joints[j].name;
    joint.parentJoint = joints[j].parent;
    // The root is chosen by position, not by parent: entry 0 names itself as parent, and other
    // entries may also give 0 because they hang from it.
    joint.isRoot = j == 0;
  }
  // The names were written straight into the joints, so the fields derived from them have to be
  // brought in step before a test uses the capture.
  bvh_updateJointNameHashes(&capture);
  return capture;
}

// Returns copies, so a list taken before a rename still holds the old spellings and can be
// compared with the names afterwards.
std::vector<std::string> namesOf(const BVH_MotionCapture& capture) {
  std::vector<std::string> names;
  for (const BVH_Joint& joint : capture.jointHierarchy) names.push_back(joint.jointName);
  return names;
}

// Returns what the rename wrote to stderr and, if asked, its return value through result.
// GoogleTest allows one stderr capture at a time, so a caller must end its own capture before
// using this.
std::string renameCapturingMessages(BVH_MotionCapture* capture, int* result = nullptr) {
  testing::internal::CaptureStderr();
  const int r = bvh_renameJointsForCompatibility(capture);
  if (result != nullptr) *result = r;
  return testing::internal::GetCapturedStderr();
}

TEST(JointNameNormalization, ACommonArmatureGetsTheCanonicalNames) {
  BVH_MotionCapture capture = makeCapture({{"Hips", 0},
                                           {"Spine", 0},
                                           {"Spine1", 1},
                                           {"Neck", 2},
                                           {"Head", 3},
                                           {"LeftShoulder", 2},
                                           {"LeftArm", 5},
                                           {"LeftForeArm", 6},
                                           {"LeftHand", 7},
                                           {"LeftUpLeg", 0},
                                           {"LeftLeg", 9},
                                           {"LeftFoot", 10}});
  int result = 0;
  // Twelve joints go in and ten are counted: Neck and Head are not in the table and keep their
  // capitals. LeftShoulder becomes lcollar here, which leaves lshoulder for LeftArm.
  EXPECT_EQ(renameCapturingMessages(&capture, &result),
            "Renamed 10 joints for easier compatibility with different armature names..\n");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(namesOf(capture),
            (std::vector<std::string>{"hip", "abdomen", "chest", "Neck", "Head", "lcollar",
                                      "lshoulder", "lelbow", "lhand", "lhip", "lknee", "lfoot"}));
  // The lowercase name and the hash must follow the new name, also for joints that were not
  // renamed: Neck keeps its capital in jointName but has neck as its lowercase form.
  for (const BVH_Joint& joint : capture.jointHierarchy) {
    std::string lower = joint.jointName;
    lowercase(lower);
    EXPECT_EQ(joint.jointNameLowercase, lower);
    EXPECT_EQ(joint.jointNameHash, hashFunctionJoints(lower.c_str()));
  }
}

// Two joints whose names map to one canonical name (Chest and Chest2, a
// collar and an upper arm both called shoulder by their file) never end up
// with the same name: the later one keeps its own and the run says so.
TEST(JointNameNormalization, NoTwoJointsGetTheSameName) {
  BVH_MotionCapture capture = makeCapture({{"Hips", 0},
                                           {"Chest", 0},
                                           {"Chest2", 1},
                                           {"LeftCollar", 2},
                                           {"LeftShoulder", 3},
                                           {"LeftElbow", 4}});
  // Joints are handled in index order, so the first claimant wins: Chest takes chest before Chest2
  // is reached, and LeftCollar takes lcollar before LeftShoulder. The two refused joints are left
  // out of the total, so six joints give a count of 4.
  EXPECT_EQ(renameCapturingMessages(&capture),
            "\033[33mJoint 2 keeps its name `Chest2`: another joint is already named `chest`\n"
            "\033[0m"
            "\033[33mJoint 4 keeps its name `LeftShoulder`: another joint is already named "
            "`lcollar`\n\033[0m"
            "Renamed 4 joints for easier compatibility with different armature names..\n");
  EXPECT_EQ(namesOf(capture), (std::vector<std::string>{"hip", "chest", "Chest2", "lcollar",
                                                        "LeftShoulder", "lelbow"}));
  const char* const inFile[] = {"Hips",         "Chest",     "Chest2", "LeftCollar",
                                "LeftShoulder", "LeftElbow"};
  // makeCapture does not fill jointNameInFile, so the original spelling has to be recorded by the
  // calls made on the capture, for renamed and refused joints alike.
  for (std::size_t j = 0; j < capture.jointHierarchy.size(); j++)
    EXPECT_EQ(capture.jointHierarchy[j].jointNameInFile, inFile[j]);
  // A second normalization keeps the names, and the names the file gave.
  renameCapturingMessages(&capture);
  EXPECT_EQ(namesOf(capture), (std::vector<std::string>{"hip", "chest", "Chest2", "lcollar",
                                                        "LeftShoulder", "lelbow"}));
  // On the second pass the joint is already called hip, which is itself an alias, so it matches
  // again. The recorded file name must still be Hips and not be overwritten with hip.
  EXPECT_EQ(capture.jointHierarchy[0].jointNameInFile, "Hips");
}

TEST(JointNameNormalization, EveryAliasOfEveryRow) {
  // Each row pairs a canonical name with spellings that must lead to it. HIPS shows that letter
  // case is ignored. A canonical name is listed among its aliases only where the table accepts it,
  // so rfoot is there but lfoot is not.
  const std::vector<std::pair<const char*, std::vector<const char*>>> rows = {
      {"hip", {"hip", "hips", "HIPS"}},
      {"abdomen", {"abdomen", "spine", "torso", "waist"}},
      {"chest", {"chest", "chest2", "spine1", "spine2", "torso2"}},
      {"lhip", {"lefthip", "leftupleg", "lthigh", "leftupperleg"}},
      {"lknee", {"leftknee", "leftlowleg", "leftleg", "lshin", "leftlowerleg"}},
      {"lfoot", {"leftankle", "leftfoot"}},
      {"rhip", {"righthip", "rightupleg", "rthigh", "rightupperleg"}},
      {"rknee", {"rightknee", "rightlowleg", "rightleg", "rshin", "rightlowerleg"}},
      {"rfoot", {"rightankle", "rightfoot", "rfoot"}},
      {"lcollar", {"leftcollar", "lcollar", "leftshoulder", "lcolr"}},
      {"lshoulder", {"leftuparm", "leftarm", "lshldr", "leftupperarm"}},
      {"lelbow", {"leftelbow", "leftlowarm", "leftforearm", "lforearm", "leftlowerarm"}},
      {"lhand", {"leftwrist", "lefthand", "lhand"}},
      {"rcollar", {"rightcollar", "rcollar", "rightshoulder", "rcolr"}},
      {"rshoulder", {"rightuparm", "rightarm", "rshldr", "rightupperarm"}},
      {"relbow", {"rightelbow", "rightlowarm", "rightforearm", "rforearm", "rightlowerarm"}},
      {"rhand", {"rightwrist", "righthand", "rhand"}},
  };
  for (const auto& [canonical, aliases] : rows) {
    for (const char* alias : aliases) {
      // A fresh capture with a single joint for each alias keeps the duplicate-name rule out of
      // play. In a shared capture the second alias of a row would be refused because its canonical
      // name is taken.
      BVH_MotionCapture capture = makeCapture({{alias, 0}});
      const std::string err = renameCapturingMessages(&capture);
      EXPECT_EQ(capture.jointHierarchy[0].jointName, canonical) << alias;
      EXPECT_EQ(capture.jointHierarchy[0].jointNameLowercase, canonical) << alias;
      // The count is 1 even when alias and canonical name are equal, as with hip: a match is
      // counted, not a change of letters.
      EXPECT_EQ(err, "Renamed 1 joints for easier compatibility with different armature names..\n")
          << alias;
    }
  }
}

TEST(JointNameNormalization, OtherNamesKeepTheirLettersAndNothingIsReported) {
  // A prefix is enough to miss the table, since the whole name is compared: rig:Hips stays
  // although Hips alone would become hip. The empty name is also left as it is. With no match at
  // all, even the total line is omitted.
  BVH_MotionCapture capture =
      makeCapture({{"rig:Hips", 0},
                   {"Neck", 0},
                   {"EndSite_Neck", 1},
                   {"LeftToe", 0},
                   {"", 0},
                   {"mixamorig:Hips", 0},
                   {"mixamorig:LeftUpLeg", 5},
                   {"mixamorig:RightForeArm", 5},
                   {"mixamorig:Spine1", 5}});
  EXPECT_EQ(renameCapturingMessages(&capture), "");
  EXPECT_EQ(namesOf(capture),
            (std::vector<std::string>{"rig:Hips", "Neck", "EndSite_Neck", "LeftToe", "",
                                      "mixamorig:Hips", "mixamorig:LeftUpLeg",
                                      "mixamorig:RightForeArm", "mixamorig:Spine1"}));
}

// Names as a real Mixamo export spells them, with the namespace before a
// colon: none is in the table, so every joint keeps its name letter for letter
// and no rename is reported. Skipped when OSSIFORM_BVH_DATA is not set.
TEST(JointNameNormalization, RealMixamoNamesSurviveUnchanged) {
  OSSIFORM_REQUIRE_REAL_DATA(dataDir);
  const std::filesystem::path file = dataDir / "mixamo_walk_69f.bvh";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file.string();
  BVH_MotionCapture capture;
  // The loader's own messages are captured and dropped, and that capture is closed before
  // renameCapturingMessages opens another.
  testing::internal::CaptureStderr();
  const int loaded = bvh_loadBVH(file.c_str(), &capture, 1.0f);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(loaded, 1);
  // Pins the joint count of the expected export, so that the name comparison below cannot pass on
  // an empty or partly read hierarchy.
  ASSERT_EQ(capture.jointHierarchySize, 70u);
  const std::vector<std::string> before = namesOf(capture);
  EXPECT_EQ(before[0], "mixamorig:Hips");
  EXPECT_EQ(renameCapturingMessages(&capture), "");
  EXPECT_EQ(namesOf(capture), before);
  for (const BVH_Joint& joint : capture.jointHierarchy) {
    std::string lower = joint.jointName;
    lowercase(lower);
    EXPECT_EQ(joint.jointNameLowercase, lower);
  }
  bvh_free(&capture);
}

TEST(JointNameNormalization, CanonicalNamesInTheirOwnRowStillCount) {
  // Nine of these seventeen names, such as lhip and lelbow, are not aliases. They pass through
  // uncounted, which leaves the 8 in the message, and all seventeen keep their spelling.
  const char* canonical[] = {"hip",     "abdomen", "chest",  "lhip",      "lknee",    "lfoot",
                             "rhip",    "rknee",   "rfoot",  "lcollar",   "lshoulder", "lelbow",
                             "lhand",   "rcollar", "rshoulder", "relbow", "rhand"};
  std::vector<JointSpec> joints;
  for (const char* name : canonical) joints.push_back({name, 0});
  BVH_MotionCapture capture = makeCapture(joints);
  // hip, abdomen, chest, rfoot, lcollar, lhand, rcollar, rhand are aliases of their own row.
  EXPECT_EQ(renameCapturingMessages(&capture),
            "Renamed 8 joints for easier compatibility with different armature names..\n");
  for (std::size_t j = 0; j < joints.size(); j++)
    EXPECT_EQ(capture.jointHierarchy[j].jointName, canonical[j]);
}

// Limb flags and torso immunity, joint by joint, from the names after renaming.
struct FlagRow {
  const char* name;  // as loaded
  BVHJointID parent;
  // Expected values after the rename, 0 or 1. The hand flags have no column because expectFlags
  // wants them to be 0 for every row.
  char torso, head, rightArm, leftArm, rightFoot, leftFoot, immune;
};

// The row number is the joint index, and the parent column refers to it, so a row inserted in the
// middle means renumbering later parents. Flags depend on the joint's name and its parent's name:
// nose gets the head flag only through head. Torso wins over head and the arms, but not over the
// feet, so lhip under hip carries both torso and left foot. Immunity looks at the joint's own name
// with exact case: neck is immune, Neck is not.
const std::vector<FlagRow> kFlagRows = {
    {"Hips", 0, 1, 0, 0, 0, 0, 0, 1},            // 0 hip, its own parent
    {"Spine", 0, 1, 0, 0, 0, 0, 0, 1},           // 1 abdomen
    {"Chest", 1, 1, 0, 0, 0, 0, 0, 1},           // 2 chest
    {"neck", 2, 1, 0, 0, 0, 0, 0, 1},            // 3 neck
    {"head", 3, 1, 0, 0, 0, 0, 0, 0},            // 4 hangs from neck: torso first
    {"nose", 4, 0, 1, 0, 0, 0, 0, 0},            // 5
    {"Neck", 4, 0, 1, 0, 0, 0, 0, 0},            // 6 capital N: only its parent head counts
    {"RightCollar", 2, 1, 0, 0, 0, 0, 0, 1},     // 7 rcollar under chest
    {"RightArm", 7, 0, 0, 1, 0, 0, 0, 1},        // 8 rshoulder
    {"RightForeArm", 8, 0, 0, 1, 0, 0, 0, 0},    // 9 relbow
    {"RightHand", 9, 0, 0, 1, 0, 0, 0, 0},       // 10 rhand
    {"rfinger", 10, 0, 0, 0, 0, 0, 0, 0},        // 11 under rhand: no flag
    {"LeftCollar", 2, 1, 0, 0, 0, 0, 0, 1},      // 12 lcollar
    {"LeftArm", 12, 0, 0, 0, 1, 0, 0, 1},        // 13 lshoulder
    {"LeftForeArm", 13, 0, 0, 0, 1, 0, 0, 0},    // 14 lelbow
    {"LeftHand", 14, 0, 0, 0, 1, 0, 0, 0},       // 15 lhand
    {"LeftUpLeg", 0, 1, 0, 0, 0, 0, 1, 1},       // 16 lhip under hip: torso and left foot
    {"LeftLeg", 16, 0, 0, 0, 0, 0, 1, 0},        // 17 lknee
    {"LeftFoot", 17, 0, 0, 0, 0, 0, 1, 0},       // 18 lfoot
    {"ltoe", 18, 0, 0, 0, 0, 0, 1, 0},           // 19 under lfoot
    {"RightUpLeg", 0, 1, 0, 0, 0, 1, 0, 1},      // 20 rhip
    {"RightLeg", 20, 0, 0, 0, 0, 1, 0, 0},       // 21 rknee
    {"RightFoot", 21, 0, 0, 0, 0, 1, 0, 0},      // 22 rfoot
    {"rtoe", 22, 0, 0, 0, 0, 1, 0, 0},           // 23 under rfoot
    {"lshldr", 3, 1, 0, 0, 0, 0, 0, 0},          // 24 keeps its name (lshoulder is taken): torso by neck
    {"rbuttock", 0, 1, 0, 0, 0, 0, 0, 1},        // 25
    {"lbuttock", 0, 1, 0, 0, 0, 0, 0, 1},        // 26
    {"tail", 99, 0, 0, 0, 0, 0, 0, 0},           // 27 parent out of range: no flags
};

void expectFlags(const BVH_MotionCapture& capture) {
  for (std::size_t j = 0; j < kFlagRows.size(); j++) {
    const FlagRow& row = kFlagRows[j];
    const BVH_Joint& joint = capture.jointHierarchy[j];
    const jointPartOfKnownHierarchy& f = joint.partOfHierarchy;
    // Names the row in failure output, both as loaded and as renamed, since the flags are worked
    // out from the second name.
    SCOPED_TRACE(std::string(row.name) + " -> " + joint.jointName);
    EXPECT_EQ(f.isAPartOfTorso, row.torso);
    EXPECT_EQ(f.isAPartOfHead, row.head);
    EXPECT_EQ(f.isAPartOfRightArm, row.rightArm);
    EXPECT_EQ(f.isAPartOfLeftArm, row.leftArm);
    EXPECT_EQ(f.isAPartOfRightFoot, row.rightFoot);
    EXPECT_EQ(f.isAPartOfLeftFoot, row.leftFoot);
    // Hands count as part of the arm: lhand has the left arm flag set, yet its hand flag stays 0.
    EXPECT_EQ(f.isAPartOfLeftHand, 0);
    EXPECT_EQ(f.isAPartOfRightHand, 0);
    EXPECT_EQ(joint.isImmuneToTorsoOcclusions, row.immune);
  }
}

BVH_MotionCapture flagCapture() {
  std::vector<JointSpec> joints;
  // Keeps the table's order, which is what lets expectFlags compare joint j with row j.
  for (const FlagRow& row : kFlagRows) joints.push_back({row.name, row.parent});
  return makeCapture(joints);
}

TEST(LimbFlags, FromTheNormalizedNamesOfEachJointAndItsParent) {
  BVH_MotionCapture capture = flagCapture();
  // Neither flag function is called directly here, so the flags must be set by the rename call
  // itself, after the names have changed.
  renameCapturingMessages(&capture);
  expectFlags(capture);
}

TEST(LimbFlags, RunningTheNormalizationTwiceChangesNothingMore) {
  BVH_MotionCapture capture = flagCapture();
  renameCapturingMessages(&capture);
  const std::vector<std::string> once = namesOf(capture);
  // Flags are only ever added, so a rule that fired wrongly on the already renamed joints would
  // leave an extra flag for expectFlags to find. lshldr must also be refused again, as lshoulder
  // is still taken.
  renameCapturingMessages(&capture);
  EXPECT_EQ(namesOf(capture), once);
  expectFlags(capture);
}

TEST(LimbFlags, FlagsAreOnlySetNeverCleared) {
  BVH_MotionCapture capture = makeCapture({{"hip", 0}, {"other", 0}});
  // These values are planted by hand. Nothing in the name other or its parent hip would produce
  // them, so finding them later shows they were kept and not computed again.
  capture.jointHierarchy[1].partOfHierarchy.isAPartOfHead = 1;
  capture.jointHierarchy[1].partOfHierarchy.isAPartOfRightHand = 1;
  capture.jointHierarchy[1].isImmuneToTorsoOcclusions = 1;
  EXPECT_EQ(bvh_setLimbFlags(&capture), 1);
  EXPECT_EQ(capture.jointHierarchy[1].partOfHierarchy.isAPartOfTorso, 1);  // parent hip
  EXPECT_EQ(capture.jointHierarchy[1].partOfHierarchy.isAPartOfHead, 1);
  EXPECT_EQ(capture.jointHierarchy[1].partOfHierarchy.isAPartOfRightHand, 1);
  // Immunity, though, is set or cleared for every joint.
  EXPECT_EQ(bvh_setTorsoImmunityForJoints(&capture), 1);
  // The planted 1 is reset because other is not one of the immune names, while hip gains its flag
  // in the same pass.
  EXPECT_EQ(capture.jointHierarchy[1].isImmuneToTorsoOcclusions, 0);
  EXPECT_EQ(capture.jointHierarchy[0].isImmuneToTorsoOcclusions, 1);
}

TEST(JointNameNormalization, RefusalsWriteTheirLineAndChangeNothing) {
  // Starts at 1 so that the 0 expected below has to come from the call. It is not reset between
  // the later refusals.
  int result = 1;
  EXPECT_EQ(renameCapturingMessages(nullptr, &result), "Cannot rename joints of NULL bvh file\n");
  EXPECT_EQ(result, 0);

  // What a failed load leaves behind.
  BVH_MotionCapture empty;
  EXPECT_EQ(renameCapturingMessages(&empty, &result),
            "Cannot rename joints of empty bvh hierarchy\n");
  EXPECT_EQ(result, 0);

  BVH_MotionCapture noArray;
  // A size of 3 with no joints behind it gets past the empty check and must be stopped by the
  // separate array check, before any joint is indexed.
  noArray.jointHierarchySize = 3;
  EXPECT_EQ(renameCapturingMessages(&noArray, &result),
            "Cannot rename joints of NULL bvh hierarchy \n");
  EXPECT_EQ(result, 0);

  // renameCapturingMessages only runs the rename, so the direct calls need their own capture. All
  // three refusals go into one capture, and the expected text therefore also fixes their order.
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_setLimbFlags(nullptr), 0);
  EXPECT_EQ(bvh_setLimbFlags(&empty), 0);
  EXPECT_EQ(bvh_setLimbFlags(&noArray), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot set limb flags joints of NULL bvh file\n"
            "Cannot set limb flag of empty bvh hierarchy\n"
            "Cannot set limb flag of NULL bvh hierarchy \n");
}

}  // namespace
