/*
 * Checks the edits that change which channels a motion holds: merging another motion into it by
 * joint name, adding position channels to selected joints, and turning joint offsets into position
 * channels. Small BVH texts are written to a scratch directory, loaded and renamed, so that joints
 * of different files carry comparable names before any edit runs. The edits change the motion in
 * place, and the tests then compare values, frame counts and the lookups between joints and
 * channels with numbers worked out by hand. The last tests run the same edits on complete files
 * and require unchanged joint positions.
 */
#include "MotionCaptureLoader/edit/bvh_merge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/bvh_loader_selection.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "matrix/simpleRenderer.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// hip (6 channels), abdomen (Z X Y), lhip (Z X Y), each with an End Site.
const char* const targetBVH =
    "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT Spine\n  {\n    OFFSET 0 8 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 6 0\n    }\n  }\n"
    "  JOINT LeftUpLeg\n  {\n    OFFSET 5 0 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 -10 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 2\nFrame Time: 0.04\n"
    "-1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -11 -12\n"
    "-1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -11 -12\n";

// The same joint names in another order: lhip (X Y Z) comes before abdomen,
// which also carries position channels the target's abdomen lacks. The file
// declares two frames and holds three.
const char* const sourceBVH =
    "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT lhip\n  {\n    OFFSET 5 0 0\n    CHANNELS 3 Xrotation Yrotation Zrotation\n"
    "    End Site\n    {\n      OFFSET 0 -10 0\n    }\n  }\n"
    "  JOINT abdomen\n  {\n    OFFSET 0 8 0\n"
    "    CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 6 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 2\nFrame Time: 0.04\n"
    "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
    "101 102 103 104 105 106 107 108 109 110 111 112 113 114 115\n"
    "201 202 203 204 205 206 207 208 209 210 211 212 213 214 215\n";

// Its only joint matches no name of the target, and its three frames against the target's two show
// whose frame count the merge takes.
const char* const strangerBVH =
    "HIERARCHY\nROOT Foo\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  End Site\n  {\n    OFFSET 0 1 0\n  }\n}\n"
    "MOTION\nFrames: 3\nFrame Time: 0.04\n"
    "1 2 3 4 5 6\n1 2 3 4 5 6\n1 2 3 4 5 6\n";

// Gives each test its own scratch directory with a rule file, since both the loader and the merge
// read from paths and not from memory.
class Merge : public testing::Test {
 protected:
  void SetUp() override {
    dir = makeScratchDirectory("merge");
    writeFile(dir / "rules.txt", "JOINT_ASSOCIATION_SAME(hip)\n");
  }
  void TearDown() override { fs::remove_all(dir); }

  // The renaming turns Hips, Spine and LeftUpLeg into hip, abdomen and lhip, the names that the
  // merge and the selection look up. The function returns void because ASSERT_EQ leaves it with a
  // plain return; a failure here ends the helper, not the calling test.
  void load(const char* text, const char* name, BVH_MotionCapture* mc) {
    writeFile(dir / name, text);
    ASSERT_EQ(bvh_loadBVH((dir / name).c_str(), mc, 1.0f), 1);
    bvh_renameJointsForCompatibility(mc);
  }
  std::string rules() const { return (dir / "rules.txt").string(); }

  fs::path dir;
};

TEST_F(Merge, CopiesValuesByJointNameAndChannelType) {
  BVH_MotionCapture target, source;
  load(targetBVH, "target.bvh", &target);
  load(sourceBVH, "source.bvh", &source);
  // The count of frames found, 3, differs from the 2 declared, and the merge sizes the target by
  // the former.
  ASSERT_EQ(source.numberOfFramesEncountered, 3u);

  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_mergeWith(&target, &source, rules().c_str()), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("CodeBug: we don't have enough space to write\n"), std::string::npos);
  // The numbers are joint IDs, in which End Sites count too: lhip is 1 in the source, but 3 in the
  // target after hip, abdomen and the abdomen's End Site.
  EXPECT_NE(err.find("\033[32mCorrespondace of source(lhip/1)/target(lhip/3) ..\n\033[0m"),
            std::string::npos);
  EXPECT_NE(err.find("Will copy 3 frames from source to target"), std::string::npos);

  // The source's frame count; only the two frames it holds are copied. The
  // abdomen's position channels have no place in the target and are skipped.
  ASSERT_EQ(target.numberOfFrames, 3u);
  EXPECT_EQ(target.numberOfFramesEncountered, 3u);
  ASSERT_EQ(target.motionValues.size(), 36u);
  // Frame 0 in target order. The hip keeps 1 to 6; the abdomen takes its Z X Y from source values
  // 9 + 3 onwards, 13 14 15; lhip is stored as X Y Z = 7 8 9 in the source and is read as Z X Y =
  // 9 7 8.
  const std::vector<float> frame0 = {1, 2, 3, 4, 5, 6, 13, 14, 15, 9, 7, 8};
  for (unsigned int f = 0; f < 3; f++) {
    for (unsigned int m = 0; m < 12; m++) {
      // Source frame 1 is frame 0 plus 100, so a value taken from the wrong frame would be off by
      // 100. Frame 2 exists in the target but stays zero.
      const float expected = f < 2 ? frame0[m] + 100.0f * static_cast<float>(f) : 0.0f;
      EXPECT_EQ(target.motionValues[f * 12 + m], expected) << "frame " << f << " mID " << m;
    }
  }
}

TEST_F(Merge, NoSharedJointNameGivesZerosWithTheSourceFrameCount) {
  BVH_MotionCapture target, source;
  load(targetBVH, "target.bvh", &target);
  load(strangerBVH, "stranger.bvh", &source);
  ASSERT_EQ(bvh_mergeWith(&target, &source, rules().c_str()), 1);
  EXPECT_EQ(target.numberOfFrames, 3u);
  EXPECT_EQ(target.jointHierarchySize, 5u);
  // 3 frames of 12 values. The target's own negative values are gone as well: the merge starts
  // from a cleared buffer and does not keep what it fails to match.
  EXPECT_EQ(target.motionValues, std::vector<float>(36, 0.0f));
}

TEST_F(Merge, AMissingRuleFileChangesNothing) {
  BVH_MotionCapture target, source;
  load(targetBVH, "target.bvh", &target);
  load(sourceBVH, "source.bvh", &source);
  // Copied beforehand, to prove that the rule file is parsed before the target is resized or
  // cleared.
  const std::vector<float> before = target.motionValues;
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_mergeWith(&target, &source, (dir / "absent.txt").c_str()), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\033[31mCould not parse rule file (" + (dir / "absent.txt").string() +
                     ") that contains the merge mapping\n\033[0m"),
            std::string::npos);
  EXPECT_EQ(target.motionValues, before);
  EXPECT_EQ(target.numberOfFrames, 2u);
}

// Every mID names its joint and type, and every joint's channels point back.
void expectConsistentLookups(const BVH_MotionCapture& mc) {
  // The loop below indexes motionToJointLookup up to the frame width, so a wrong size has to stop
  // the function here.
  ASSERT_EQ(mc.motionToJointLookup.size(), mc.numberOfValuesPerFrame);
  unsigned int m = 0;
  for (BVHJointID j = 0; j < mc.jointHierarchySize; j++) {
    const BVH_Joint& joint = mc.jointHierarchy[j];
    // m is the running channel count, which must hold for joints without channels too: in the
    // target an End Site's offset equals that of the next joint.
    EXPECT_EQ(mc.jointToMotionLookup[j].jointMotionOffset, m);
    for (unsigned int c = 0; c < joint.loadedChannels; c++, m++) {
      // channelType holds plain char, which may be signed; the cast makes it usable as an array
      // index and comparable with channelID.
      const unsigned char type = static_cast<unsigned char>(joint.channelType[c]);
      EXPECT_EQ(mc.motionToJointLookup[m].jointID, j);
      EXPECT_EQ(mc.motionToJointLookup[m].parentID, joint.parentJoint);
      EXPECT_EQ(static_cast<unsigned char>(mc.motionToJointLookup[m].channelID), type);
      EXPECT_EQ(mc.jointToMotionLookup[j].channelIDMotionOffset[type], m);
    }
  }
  // The channels of the joints, added up, must fill the frame exactly, with no value left without
  // an owner.
  EXPECT_EQ(m, mc.numberOfValuesPerFrame);
}

TEST_F(Merge, ExpandingSelectedJointsPrependsPositionsAndClearsTheMotion) {
  BVH_MotionCapture mc;
  load(targetBVH, "target.bvh", &mc);
  // Without a selection there is nothing to expand, and the call reports 0 and not an empty
  // success.
  EXPECT_EQ(bvh_expandPositionalChannelsOfSelectedJoints(&mc), 0);  // no selection yet

  ASSERT_EQ(bvh_selectChildrenOfJoint(&mc, "abdomen"), 1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_expandPositionalChannelsOfSelectedJoints(&mc), 1);
  // The totals cover both frames: 2 * 12 = 24 values grow to 2 * 15 = 30, as only the abdomen
  // gains three channels.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Total Joints 5 \n"
            "\033[33mincreasing Total Motion Channels from 24 to 30 \n\033[0m");
  const BVH_Joint& abdomen = mc.jointHierarchy[1];
  EXPECT_EQ(abdomen.loadedChannels, 6u);
  EXPECT_EQ(abdomen.hasPositionalChannels, 1);
  // The positions go in front and the old Z X Y order moves up by three; the remaining five of the
  // eleven slots are zero.
  const std::array<char, 11> types = {BVH_POSITION_X, BVH_POSITION_Y, BVH_POSITION_Z,
                                      BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_Y};
  EXPECT_EQ(abdomen.channelType, types);
  EXPECT_EQ(mc.jointHierarchy[2].loadedChannels, 0u);  // its End Site stays without channels
  EXPECT_EQ(mc.jointHierarchy[3].loadedChannels, 3u);  // lhip is not below abdomen
  EXPECT_EQ(mc.numberOfValuesPerFrame, 15u);
  EXPECT_EQ(mc.motionValuesSize, 30u);
  // This edit drops the old values, unlike bvh_mergeOffsetsInMotions, which carries them over to
  // their new places.
  EXPECT_EQ(mc.motionValues, std::vector<float>(30, 0.0f));
  expectConsistentLookups(mc);
}

TEST_F(Merge, AJointWithoutRoomForThreeChannelsIsRefused) {
  BVH_MotionCapture mc;
  load(targetBVH, "target.bvh", &mc);
  // A reference into the hierarchy, so the checks after the call read the joint as the edit left
  // it.
  BVH_Joint& abdomen = mc.jointHierarchy[1];
  abdomen.loadedChannels = 9;
  // Fills slots 3 to 8 by repeating the joint's Z X Y, which makes nine valid channel types. Three
  // more would need 12 slots, and channelType has 11.
  for (unsigned int c = 3; c < 9; c++) abdomen.channelType[c] = abdomen.channelType[c % 3];
  ASSERT_EQ(bvh_selectChildrenOfJoint(&mc, "abdomen"), 1);
  testing::internal::CaptureStderr();
  // Refusing one joint does not fail the whole call: it still returns 1 and reports the joint on
  // stderr.
  EXPECT_EQ(bvh_expandPositionalChannelsOfSelectedJoints(&mc), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\033[31mJoint abdomen has 9 channels, there is no room for three "
                     "positional channels more..\n\033[0m"),
            std::string::npos);
  EXPECT_EQ(abdomen.loadedChannels, 9u);
  EXPECT_EQ(abdomen.hasPositionalChannels, 0);
  // The frame is measured again from loadedChannels, which the test raised by hand: 6 + 9 + 3 =
  // 18.
  EXPECT_EQ(mc.numberOfValuesPerFrame, 18u);
  // lhip starts after the hip's 6 and the abdomen's 9 values, so the lookups were rebuilt although
  // no joint grew.
  EXPECT_EQ(mc.jointToMotionLookup[3].jointMotionOffset, 15u);
}

TEST_F(Merge, OffsetsBecomePositionalChannels) {
  BVH_MotionCapture mc;
  load(targetBVH, "target.bvh", &mc);
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_mergeOffsetsInMotions(&mc), 1);
  // Abdomen and lhip gain three channels each, 12 + 6 = 18. The hip has positions already and End
  // Sites gain none.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BVH file will be resized to accomodate 18 channels instead of the old 12\n"
            "Total size will be adjusted to 36 instead of the old 24\n");
  ASSERT_EQ(mc.numberOfValuesPerFrame, 18u);
  ASSERT_EQ(mc.motionValuesSize, 36u);
  // The offsets 0 8 0 and 5 0 0 stand in front of the rotations of their joints, and the old
  // values keep their order around them.
  const std::vector<float> frame = {-1, -2, -3, -4, -5, -6, 0,   8,   0,
                                    -7, -8, -9, 5,  0,  0,  -10, -11, -12};
  for (unsigned int f = 0; f < 2; f++)
    for (unsigned int m = 0; m < 18; m++)
      EXPECT_EQ(mc.motionValues[f * 18 + m], frame[m]) << "frame " << f << " mID " << m;
  expectConsistentLookups(mc);
  BVH_MotionCapture empty;
  EXPECT_EQ(bvh_mergeOffsetsInMotions(&empty), 0);
}

// Eight channels and three more would be a CHANNELS line of eleven, which no
// BVH file may hold: that joint is left as it is, the others grow.
TEST_F(Merge, OffsetsOfAJointWithEightChannelsStayOffsets) {
  BVH_MotionCapture mc;
  load("HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
       "  JOINT Spine\n  {\n    OFFSET 0 8 0\n"
       "    CHANNELS 8 Zrotation Xrotation Yrotation Zrotation Xrotation Yrotation Zrotation "
       "Xrotation\n    End Site\n    {\n      OFFSET 0 6 0\n    }\n  }\n}\n"
       "MOTION\nFrames: 1\nFrame Time: 0.04\n1 2 3 4 5 6 7 8 9 10 11\n",
       "eight.bvh", &mc);
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_mergeOffsetsInMotions(&mc), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("has 8 channels, there is no room for three positional channels more.."),
            std::string::npos)
      << err;
  // The root has 3 rotations and room for positions, so it grows to 6 while its child is refused
  // in the same call.
  EXPECT_EQ(mc.jointHierarchy[0].loadedChannels, 6u);
  EXPECT_EQ(mc.jointHierarchy[1].loadedChannels, 8u);
  ASSERT_EQ(mc.numberOfValuesPerFrame, 14u);
  // The three leading zeros are the root's OFFSET; the eleven loaded values follow in their old
  // order.
  EXPECT_EQ(mc.motionValues,
            (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  const BVH_InvariantResult check = bvh_checkInvariants(mc);
  EXPECT_TRUE(check.holds()) << check.invariant << ": " << check.reason;
}

// Loads the same file twice and edits one copy. A joint's offset must give the same place whether
// it comes from the hierarchy or from the motion, so the transforms and projections of both copies
// have to agree.
TEST(MergeOffsets, TheExampleKeepsItsPositionsAndProjections) {
  BVH_MotionCapture before, after;
  ASSERT_EQ(bvh_loadBVH(exampleMotion().c_str(), &before, 1.0f), 1);
  ASSERT_EQ(bvh_loadBVH(exampleMotion().c_str(), &after, 1.0f), 1);
  bvh_renameJointsForCompatibility(&before);
  bvh_renameJointsForCompatibility(&after);
  ASSERT_EQ(bvh_mergeOffsetsInMotions(&after), 1);

  unsigned int grown = 0;
  for (BVHJointID j = 0; j < before.jointHierarchySize; j++) {
    const BVH_Joint& joint = before.jointHierarchy[j];
    // These joints must not have grown: End Sites have no channels, and joints with positions keep
    // the ones they had.
    if (joint.isEndSite || joint.hasPositionalChannels) continue;
    grown++;
    for (BVHFrameID f = 0; f < after.numberOfFrames; f++) {
      // The start of frame f plus the joint's X channel. Y and Z are read at the next two indices,
      // which relies on the three positions being stored side by side in X Y Z order.
      const std::size_t at = static_cast<std::size_t>(f) * after.numberOfValuesPerFrame +
                             after.jointToMotionLookup[j].channelIDMotionOffset[BVH_POSITION_X];
      EXPECT_EQ(after.motionValues[at], joint.offset[0]);
      EXPECT_EQ(after.motionValues[at + 1], joint.offset[1]);
      EXPECT_EQ(after.motionValues[at + 2], joint.offset[2]);
    }
  }
  // Without this the test would pass on a file in which no joint needed the edit.
  ASSERT_GT(grown, 0u);
  EXPECT_EQ(after.numberOfValuesPerFrame, before.numberOfValuesPerFrame + 3 * grown);

  simpleRenderer renderer{};
  simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
  simpleRendererInitialize(&renderer);
  auto a = std::make_unique<BVH_Transform>();
  auto b = std::make_unique<BVH_Transform>();
  for (BVHFrameID f = 0; f < before.numberOfFrames; f++) {
    ASSERT_EQ(bvh_loadTransformForFrame(&before, f, a.get(), 0), 1);
    ASSERT_EQ(bvh_loadTransformForFrame(&after, f, b.get(), 0), 1);
    bvh_projectTo2D(&before, a.get(), &renderer, 0, 0);
    bvh_projectTo2D(&after, b.get(), &renderer, 0, 0);
    // The comparison is exact, without a tolerance: the offset takes another route through the
    // calculation but must enter it as the same float.
    for (BVHJointID j = 0; j < before.jointHierarchySize; j++) {
      for (int axis = 0; axis < 3; axis++)
        ASSERT_EQ(a->joint[j].pos3D[axis], b->joint[j].pos3D[axis]) << "frame " << f << " joint " << j;
      ASSERT_EQ(a->joint[j].pos2D[0], b->joint[j].pos2D[0]);
      ASSERT_EQ(a->joint[j].pos2D[1], b->joint[j].pos2D[1]);
      ASSERT_EQ(a->joint[j].pos2DCalculated, b->joint[j].pos2DCalculated);
    }
  }
}

// On real files: the offsets as positional channels change no joint
// position, and merging a file into itself gives its own motion back.
TEST(MergeRealData, OffsetsInTheMotionAndSelfMergeKeepEveryFile) {
  OSSIFORM_REQUIRE_REAL_DATA(dataDir);
  const fs::path scratch = makeScratchDirectory("merge-real");
  writeFile(scratch / "rules.txt", "");
  unsigned int files = 0;
  for (const auto& entry : fs::directory_iterator(dataDir)) {
    if (entry.path().extension() != ".bvh") continue;
    // Adds the file's path to a failure message below, which otherwise would not tell which file
    // broke.
    SCOPED_TRACE(entry.path().string());
    files++;
    BVH_MotionCapture before, after, source;
    ASSERT_EQ(bvh_loadBVH(entry.path().c_str(), &before, 1.0f), 1);
    ASSERT_EQ(bvh_loadBVH(entry.path().c_str(), &after, 1.0f), 1);
    ASSERT_EQ(bvh_loadBVH(entry.path().c_str(), &source, 1.0f), 1);
    bvh_renameJointsForCompatibility(&before);
    bvh_renameJointsForCompatibility(&after);
    bvh_renameJointsForCompatibility(&source);

    BVH_MotionCapture merged;
    ASSERT_EQ(bvh_loadBVH(entry.path().c_str(), &merged, 1.0f), 1);
    bvh_renameJointsForCompatibility(&merged);
    ASSERT_EQ(bvh_mergeWith(&merged, &source, (scratch / "rules.txt").c_str()), 1);
    // Joints whose normalised names repeat (chest and chest2 both become
    // chest) all match the last of them; every other channel comes back.
    ASSERT_EQ(merged.motionValues.size(), before.motionValues.size());
    // Keyed by the name hash after renaming, so two joints whose names became equal count as 2 and
    // are left out of the comparison.
    std::map<unsigned int, unsigned int> nameCount;
    for (BVHJointID j = 0; j < before.jointHierarchySize; j++)
      nameCount[before.jointHierarchy[j].jointNameHash]++;
    unsigned int compared = 0;
    for (std::size_t i = 0; i < before.motionValues.size(); i++) {
      // The remainder is the value's place within its frame, and the lookup names the joint that
      // owns this place.
      const BVHJointID owner = before.motionToJointLookup[i % before.numberOfValuesPerFrame].jointID;
      if (nameCount[before.jointHierarchy[owner].jointNameHash] != 1) continue;
      compared++;
      ASSERT_EQ(merged.motionValues[i], before.motionValues[i]) << "value " << i;
    }
    // Guards the skip above: if renaming made most names equal, the loop would compare next to
    // nothing and still pass.
    EXPECT_GT(compared, before.motionValues.size() / 2);

    ASSERT_EQ(bvh_mergeOffsetsInMotions(&after), 1);
    auto a = std::make_unique<BVH_Transform>();
    auto b = std::make_unique<BVH_Transform>();
    // Looks at frames 0, 7, 14 and so on; a file of up to seven frames is compared on frame 0
    // alone.
    for (BVHFrameID f = 0; f < before.numberOfFrames; f += 7) {
      ASSERT_EQ(bvh_loadTransformForFrame(&before, f, a.get(), 0), 1);
      ASSERT_EQ(bvh_loadTransformForFrame(&after, f, b.get(), 0), 1);
      for (BVHJointID j = 0; j < before.jointHierarchySize; j++)
        for (int axis = 0; axis < 3; axis++)
          ASSERT_EQ(a->joint[j].pos3D[axis], b->joint[j].pos3D[axis])
              << "frame " << f << " joint " << j;
    }
  }
  // An empty directory, or one without .bvh files, must not count as a success.
  EXPECT_GT(files, 0u);
  fs::remove_all(scratch);
}

}  // namespace
