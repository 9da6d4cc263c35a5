/*
 * Checks the scene script that poses a human mesh from a motion through a table of joint
 * associations. Set-up loads the motion and renames its joints; a test then writes a rule file,
 * turns it into a table against that capture, and dumps the script. The order matters, since the
 * rules refer to joints by their renamed names. Most tests compare the script with literal text: a
 * fixed header, rotation orders, then a block for each frame with the floor, the body and the
 * joint poses.
 */
#include "MotionCaptureLoader/export/bvh_to_trajectoryParserTRI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "sceneFixture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// This part does not depend on the capture or the table. It follows the first line, which holds
// the paths, and ends with the empty line that comes before the rotation orders.
const char* const fixedHeader =
    "#docs/scene-scripts.md\n"
    "BACKGROUND(63,114,182)\n"
    "#INCLUDE(Scenes/renderLikeQVRRH.conf)\n"
    "#This is the way to render like the qvr renderer :)\n"
    "AUTOREFRESH(1500)\n"
    "NEAR_CLIP(0.1)\n"
    "FAR_CLIP(1000)\n"
    "#Bring our world to the QVR coordinate system\n"
    "SCALE_WORLD(-0.01,-0.01,0.01)\n"
    "MAP_ROTATIONS(-1,-1,1,zxy)\n"
    "OFFSET_ROTATIONS(0,0,0)\n"
    "EMULATE_PROJECTION_MATRIX(535.423889 , 0.0 , 320.0 , 0.0 , 533.48468, 240.0 , 0 , 1)\n"
    "SILENT(1)\n"
    "RATE(120)\n"
    "INTERPOLATE_TIME(1)\n"
    "MOVE_VIEW(1)\n"
    "OBJECT_TYPE(floorType,grid)\n"
    "OBJECT(floor,floorType,0,255,0,0 ,0, 1.0,1.0,1.0)\n"
    "\n"
    "OBJECT_TYPE(humanMesh,Models/makehuman.tri,docs/scene-scripts.md)\n"
    "RIGID_OBJECT(human,humanMesh,255,0,0,0,0,1.0,1.0,1.0)\n\n";

class TRIScript : public testing::Test {
 protected:
  // An ASSERT that fails here keeps the test body from running, so the tests can count on a loaded
  // capture.
  void SetUp() override {
    dir = makeScratchDirectory("tri-script");
    motionFile = (dir / "motion.bvh").string();
    scriptFile = (dir / "scene.conf").string();
    writeFile(motionFile, sceneFixtureBVH);
    ASSERT_EQ(bvh_loadBVH(motionFile.c_str(), &mc, 1.0f), 1);
    bvh_renameJointsForCompatibility(&mc);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes the rules to a file and loads them against mc, so mc must already hold the motion the
  // test is about. EXPECT is used because a function that returns a value cannot contain an
  // ASSERT. The caller owns the table.
  std::unique_ptr<bvhToTRI> associations(const std::string& text) {
    writeFile(dir / "rules.txt", text);
    auto table = std::make_unique<bvhToTRI>();
    EXPECT_EQ(bvh_loadBVHToTRIAssociationFile((dir / "rules.txt").c_str(), table.get(), &mc), 1);
    return table;
  }

  // Built on demand because the paths are not known until SetUp has run.
  std::string firstLine() const {
    return "#Auto generated using Ossiform to render file : " + motionFile +
           " to scene : " + scriptFile + "\n";
  }

  fs::path dir;
  std::string motionFile, scriptFile;
  BVH_MotionCapture mc;
};

TEST_F(TRIScript, TwoFramesWithARootAssociation) {
  // Four kinds of entry: a normal pair, a joint with the same name on both sides, one with no
  // target name, and one in upper case. All four count and get a rotation order line, but the last
  // two end as comments in each frame instead of poses. The lower-case rhip of the next test does
  // get its pose.
  const auto table = associations(
      "JOINT_ASSOCIATION(hip,Hips)\nJOINT_ASSOCIATION_SAME(abdomen)\nJOINT_ASSOCIATION(lhip,)\n"
      "JOINT_ASSOCIATION(RHIP,RightLeg)\n");
  ASSERT_EQ(table->numberOfJointAssociations, 4u);
  ASSERT_EQ(dumpBVHToTrajectoryParserTRI(scriptFile.c_str(), &mc, table.get(), 1, 0), 1);
  // The root position is scaled by ten, with x mirrored, y measured down from 1700 and z added to
  // 4000. In frame 1 the root is at -1.5, 0.25, -3, which gives 15.00, 1697.50 and 3970.00. The
  // root's rotation is already part of this MOVE, so its own POSE is written as a comment.
  const std::string expected =
      firstLine() + fixedHeader +
      "OBJECT_ROTATION_ORDER(human,ZXY)\n"
      "POSE_ROTATION_ORDER(human,Hips,ZXY)\n"
      "POSE_ROTATION_ORDER(human,abdomen,ZXY)\n"
      "POSE_ROTATION_ORDER(human,,ZXY)\n"
      "POSE_ROTATION_ORDER(human,RightLeg,ZXY)\n"
      "\n\n"
      "MOVE(floor,0,-19.231,1700.00,2699.735,0.0,0.0,0.0,0.0)\n"
      "#Root joint euler angle order ZXY\n"
      "MOVE(human,0,-10.00,1680.00,4030.00,-20.00000,-30.00000,-10.00000)\n"
      "#ALREADY SET POSE(human,0,Hips,-20.0000,-30.0000,-10.0000)\n"
      "POSE(human,0,abdomen,-12.0000,-13.0000,-11.0000)\n"
      "#BVH joint `lhip` has no TRI name associated\n"
      "#BVH joint `RHIP` not used/associated\n"
      "\n\n"
      "MOVE(floor,1,-19.231,1700.00,2699.735,0.0,0.0,0.0,0.0)\n"
      "#Root joint euler angle order ZXY\n"
      "MOVE(human,1,15.00,1697.50,3970.00,-50.00000,-60.00000,-40.00000)\n"
      "#ALREADY SET POSE(human,1,Hips,-50.0000,-60.0000,-40.0000)\n"
      "POSE(human,1,abdomen,-25.0000,-26.0000,-24.0000)\n"
      "#BVH joint `lhip` has no TRI name associated\n"
      "#BVH joint `RHIP` not used/associated\n"
      "\n\n";
  EXPECT_EQ(readFile(scriptFile), expected);
}

// Every joint has its own rotation order: the root ZXY, the spine XYZ and the
// right leg YZX, and every channel value of the frame is distinct. Each
// POSE_ROTATION_ORDER line names the order of its own joint, and every POSE
// line carries -X, -Y, -Z of its joint as its channels name them.
TEST_F(TRIScript, EveryJointKeepsItsOwnRotationOrder) {
  // Releases the motion loaded by SetUp before the same capture is filled again.
  bvh_free(&mc);
  // The joints are named Hips, Spine and RightUpLeg here, while the rules below call them hip,
  // abdomen and rhip, the names they have after the rename.
  writeFile(motionFile,
            "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
            "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
            "  JOINT Spine\n  {\n    OFFSET 0 8 0\n    CHANNELS 3 Xrotation Yrotation Zrotation\n"
            "    End Site\n    {\n      OFFSET 0 6 0\n    }\n  }\n"
            "  JOINT RightUpLeg\n  {\n    OFFSET -5 0 0\n"
            "    CHANNELS 3 Yrotation Zrotation Xrotation\n"
            "    End Site\n    {\n      OFFSET 0 -10 0\n    }\n  }\n}\n"
            "MOTION\nFrames: 1\nFrame Time: 0.04\n"
            "1 2 3 10 20 30 41 42 43 51 52 53\n");
  // Output from the load and the rename is captured and dropped; it is not part of what is
  // checked. The capture has to be ended before another one can start.
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_loadBVH(motionFile.c_str(), &mc, 1.0f), 1);
  bvh_renameJointsForCompatibility(&mc);
  testing::internal::GetCapturedStderr();
  const auto table = associations(
      "JOINT_ASSOCIATION(hip,Hips)\nJOINT_ASSOCIATION_SAME(abdomen)\n"
      "JOINT_ASSOCIATION(rhip,RightLeg)\n");
  ASSERT_EQ(table->numberOfJointAssociations, 3u);
  // The axes of each entry follow the letters of its joint's order.
  const unsigned char expectedAxes[3][3] = {{BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_Y},
                                            {BVH_ROTATION_X, BVH_ROTATION_Y, BVH_ROTATION_Z},
                                            {BVH_ROTATION_Y, BVH_ROTATION_Z, BVH_ROTATION_X}};
  // Checks the table before the script, so a failure shows whether the order was lost on loading
  // the rules or on writing. The streamed text names the entry and axis.
  for (unsigned int e = 0; e < 3; e++)
    for (unsigned int k = 0; k < 3; k++)
      EXPECT_EQ(table->jointAssociation[e].rotationOrder[k].rotID, expectedAxes[e][k])
          << "entry " << e << " axis " << k;
  ASSERT_EQ(dumpBVHToTrajectoryParserTRI(scriptFile.c_str(), &mc, table.get(), 1, 0), 1);
  // The letters follow the channels, but the values in a pose stay in X, Y, Z order. The right
  // leg's channels Y, Z, X hold 51, 52, 53, so X is 53, Y is 51 and Z is 52, and the line reads
  // -53, -51, -52 beside the order YZX.
  EXPECT_EQ(readFile(scriptFile),
            firstLine() + fixedHeader +
                "OBJECT_ROTATION_ORDER(human,ZXY)\n"
                "POSE_ROTATION_ORDER(human,Hips,ZXY)\n"
                "POSE_ROTATION_ORDER(human,abdomen,XYZ)\n"
                "POSE_ROTATION_ORDER(human,RightLeg,YZX)\n"
                "\n\n"
                "MOVE(floor,0,-19.231,1700.00,2699.735,0.0,0.0,0.0,0.0)\n"
                "#Root joint euler angle order ZXY\n"
                "MOVE(human,0,-10.00,1680.00,4030.00,-20.00000,-30.00000,-10.00000)\n"
                "#ALREADY SET POSE(human,0,Hips,-20.0000,-30.0000,-10.0000)\n"
                "POSE(human,0,abdomen,-41.0000,-42.0000,-43.0000)\n"
                "POSE(human,0,RightLeg,-53.0000,-51.0000,-52.0000)\n"
                "\n\n");
}

// With no entry for the root, its position and rotation cannot be looked up. The dump still
// returns 1: it reports the problem on stderr, places the body at constant coordinates and goes on
// to write the abdomen's pose.
TEST_F(TRIScript, WithoutARootAssociationTheBodyGetsTheFixedMove) {
  const auto table = associations("JOINT_ASSOCIATION_SAME(abdomen)\n");
  testing::internal::CaptureStderr();
  ASSERT_EQ(dumpBVHToTrajectoryParserTRI(scriptFile.c_str(), &mc, table.get(), 1, 0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error : get_jAssociationID_From_jID could not get root association..\n"),
            std::string::npos);
  EXPECT_NE(err.find("getAssociatedRotationsForJointID error for RootJID=0 and Frame=1\n"),
            std::string::npos);
  const std::string script = readFile(scriptFile);
  // The last frame is enough here. Its block closes the script, so it is compared with the end of
  // the file.
  const std::string frameBlock =
      "MOVE(floor,1,-19.231,1700.00,2699.735,0.0,0.0,0.0,0.0)\n"
      "#Root joint euler angle order ZXY\n"
      "MOVE(human,1,58.44,848.85,2105.70,90.00,0.00,0.00)\n"
      "POSE(human,1,abdomen,-25.0000,-26.0000,-24.0000)\n"
      "\n\n";
  // Without this check a short script would make the subtraction wrap round, and substr would
  // throw instead of the test failing with a message.
  ASSERT_GE(script.size(), frameBlock.size());
  EXPECT_EQ(script.substr(script.size() - frameBlock.size()), frameBlock);
}

// The fourth argument is 0 here and 1 in the other tests. With 0 the comment about the root's
// angle order is left out and the body takes the constant MOVE. An empty table adds no rotation
// orders, poses or notes about joints.
TEST_F(TRIScript, WithoutPositionsOrAssociationsOnlyFixedLinesAreWritten) {
  const auto table = std::make_unique<bvhToTRI>();
  ASSERT_EQ(dumpBVHToTrajectoryParserTRI(scriptFile.c_str(), &mc, table.get(), 0, 0), 1);
  EXPECT_EQ(readFile(scriptFile),
            firstLine() + fixedHeader +
                "OBJECT_ROTATION_ORDER(human,ZXY)\n\n\n"
                "MOVE(floor,0,-19.231,1700.00,2699.735,0.0,0.0,0.0,0.0)\n"
                "MOVE(human,0,58.44,848.85,2105.70,90.00,0.00,0.00)\n\n\n"
                "MOVE(floor,1,-19.231,1700.00,2699.735,0.0,0.0,0.0,0.0)\n"
                "MOVE(human,1,58.44,848.85,2105.70,90.00,0.00,0.00)\n\n\n");
}

// A capture without joints or frames is not an error: the dump returns 1, writes the missing root
// order as a comment and adds no MOVE, not even for the floor, since that line belongs to a frame.
TEST_F(TRIScript, AnEmptyCaptureHasNoRootBone) {
  BVH_MotionCapture empty;
  const auto table = std::make_unique<bvhToTRI>();
  ASSERT_EQ(dumpBVHToTrajectoryParserTRI(scriptFile.c_str(), &empty, table.get(), 1, 0), 1);
  const std::string script = readFile(scriptFile);
  EXPECT_NE(script.find("\n#OBJECT_ROTATION_ORDER(human,cannot be set because we can't find root "
                        "bone)\n\n\n"),
            std::string::npos);
  EXPECT_EQ(script.find("MOVE("), std::string::npos);
}

// The capture is valid, so the 0 comes from the output path, whose subdirectory was not created.
TEST_F(TRIScript, AFileThatCannotBeCreatedGivesZero) {
  const auto table = std::make_unique<bvhToTRI>();
  EXPECT_EQ(dumpBVHToTrajectoryParserTRI((dir / "missing" / "x.conf").c_str(), &mc, table.get(),
                                         1, 0),
            0);
}

}  // namespace
