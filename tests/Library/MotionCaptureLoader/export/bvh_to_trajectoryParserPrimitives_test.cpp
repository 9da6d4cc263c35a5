/*
 * Checks the scene script that shows a motion as spheres, cubes and connectors. The shared fixture
 * motion is loaded, renamed and dumped, and the script is then compared as a whole with text built
 * here: a header, one object block per joint and one block of positions per frame. The positions
 * come from bvh_loadTransformForFrame, so the test ties the script to the loader's own kinematics.
 */
#include "MotionCaptureLoader/export/bvh_to_trajectoryParserPrimitives.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// Formats the line expected for joint j at frame f, with four decimals and four zeros in the
// remaining fields. For joint 0 at frame 1 it gives POS(s0,1,-1.5000,0.2500,-3.0000,0,0,0,0).
std::string posLine(unsigned int j, unsigned int f, const float* pos) {
  char line[160];
  snprintf(line, sizeof line, "POS(s%u,%u,%0.4f,%0.4f,%0.4f,0,0,0,0)\n", j, f,
           static_cast<double>(pos[0]), static_cast<double>(pos[1]), static_cast<double>(pos[2]));
  return line;
}

TEST(PrimitivesScript, DeclaresEveryJointAndMovesItToItsKinematicPosition) {
  const fs::path dir = makeScratchDirectory("primitives");
  const std::string motionFile = (dir / "motion.bvh").string();
  const std::string scriptFile = (dir / "spheres.conf").string();
  writeFile(motionFile, sceneFixtureBVH);
  BVH_MotionCapture mc;
  ASSERT_EQ(bvh_loadBVH(motionFile.c_str(), &mc, 1.0f), 1);
  bvh_renameJointsForCompatibility(&mc);
  // The object blocks and the position loop below are written for eight joints, so another count
  // stops the test here.
  ASSERT_EQ(mc.jointHierarchySize, 8u);

  ASSERT_EQ(dumpBVHToTrajectoryParserPrimitives(scriptFile.c_str(), &mc), 1);

  // Both paths are quoted in the first line of the script, so they must be the very strings given
  // to the load and the dump.
  std::string expected = "#Auto generated using Ossiform to render file : " + motionFile +
                         " to scene : " + scriptFile +
                         "\n#docs/scene-scripts.md\n"
                         "AUTOREFRESH(1500)\n#BACKGROUND(63,114,182)\nBACKGROUND(0,0,0)\n"
                         "NEAR_CLIP(0.1)\nFAR_CLIP(1000)\nSILENT(1)\nRATE(120)\n"
                         "INTERPOLATE_TIME(1)\nMOVE_VIEW(1)\n\n";
  // The root has no connector; End Sites are cubes. Connector colours:
  // right leg green, left leg red, torso blue, anything else yellow.
  expected +=
      "OBJECT_TYPE(sT0,sphere)\nRIGID_OBJECT(s0,sT0, 255,255,0,0,0,4.5,4.5,4.5)\n\n"
      "OBJECT_TYPE(sT1,sphere)\nRIGID_OBJECT(s1,sT1, 205,35,240,0,0 ,2.5,2.5,2.5)\n"
      "CONNECTOR(s1,s0,0,255,0,100, 3.5)\n\n"
      "OBJECT_TYPE(sT2,sphere)\nRIGID_OBJECT(s2,sT2, 205,35,240,0,0 ,2.5,2.5,2.5)\n"
      "CONNECTOR(s2,s1,255,255,0,100, 3.5)\n\n"
      "OBJECT_TYPE(sT3,cube)\nRIGID_OBJECT(s3,sT3, 0,248,138,35,0 ,3.0,3.0,3.0)\n"
      "CONNECTOR(s3,s2,255,255,0,100, 3.5)\n\n"
      "OBJECT_TYPE(sT4,sphere)\nRIGID_OBJECT(s4,sT4, 205,35,240,0,0 ,2.5,2.5,2.5)\n"
      "CONNECTOR(s4,s0,255,0,0,100, 3.5)\n\n"
      "OBJECT_TYPE(sT5,cube)\nRIGID_OBJECT(s5,sT5, 0,248,138,35,0 ,3.0,3.0,3.0)\n"
      "CONNECTOR(s5,s4,255,255,0,100, 3.5)\n\n"
      "OBJECT_TYPE(sT6,sphere)\nRIGID_OBJECT(s6,sT6, 205,35,240,0,0 ,2.5,2.5,2.5)\n"
      "CONNECTOR(s6,s0,0,0,255,100, 3.5)\n\n"
      "OBJECT_TYPE(sT7,cube)\nRIGID_OBJECT(s7,sT7, 0,248,138,35,0 ,3.0,3.0,3.0)\n"
      "CONNECTOR(s7,s6,0,0,255,100, 3.5)\n\n";
  auto transform = std::make_unique<BVH_Transform>();
  // The frame loop repeats the order of the script: the camera line comes first, then the joints
  // by index, then an empty line. The camera stays at the same place in both frames.
  for (unsigned int f = 0; f < 2; f++) {
    ASSERT_EQ(bvh_loadTransformForFrame(&mc, f, transform.get(), 1), 1);
    expected += "POS(camera," + std::to_string(f) + ",60.0,0.0,252.0,0.0,0.0,0.0,0.0)\n";
    for (unsigned int j = 0; j < 8; j++) expected += posLine(j, f, transform->joint[j].pos3D);
    expected += "\n";
  }
  EXPECT_EQ(readFile(scriptFile), expected);
  // The root of frame 1 sits at its position channels (its offset is 0).
  EXPECT_NE(expected.find("POS(s0,1,-1.5000,0.2500,-3.0000,0,0,0,0)\n"), std::string::npos);
  fs::remove_all(dir);
}

// The capture is left empty because the result depends on the output path, whose directory does
// not exist.
TEST(PrimitivesScript, AFileThatCannotBeCreatedGivesZero) {
  BVH_MotionCapture empty;
  EXPECT_EQ(dumpBVHToTrajectoryParserPrimitives("/nonexistent-dir/x.conf", &empty), 0);
}

}  // namespace
