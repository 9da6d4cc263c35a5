// Small motion captures for the tests of channel access and skeleton edits,
// loaded through the real reader from text written to a scratch file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace motion_fixtures {

// The value every fixture frame holds at mID: frame x 100 + mID, so that any
// value tells where it came from.
inline float fixtureValue(unsigned int frame, unsigned int mID) {
  return static_cast<float>(frame * 100 + mID);
}

// `frames` motion lines of `valuesPerFrame` values each, frame x 100 + mID.
inline std::string motionSection(unsigned int frames, unsigned int valuesPerFrame) {
  std::string text = "MOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.04\n";
  for (unsigned int f = 0; f < frames; f++) {
    for (unsigned int m = 0; m < valuesPerFrame; m++) {
      if (m > 0) text += ' ';
      text += std::to_string(f * 100 + m);
    }
    text += "\n";
  }
  return text;
}

// Root Hips (3 positions, then Z X Y rotations: mIDs 0-5), Chest (ZXY, 6-8)
// with LeftHand (ZXY, 9-11) and its End Site, and Leg (XYZ, 12-14) with an End
// Site. Joint indices: Hips 0, Chest 1, LeftHand 2, EndSite_LeftHand 3, Leg 4,
// EndSite_Leg 5.
inline std::string eulerHierarchy() {
  return "HIERARCHY\n"
         "ROOT Hips\n{\n  OFFSET 10 20 30\n"
         "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
         "  JOINT Chest\n  {\n    OFFSET 1 2 3\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "    JOINT LeftHand\n    {\n      OFFSET 4 5 6\n"
         "      CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "      End Site\n      {\n        OFFSET 0 1 0\n      }\n    }\n  }\n"
         "  JOINT Leg\n  {\n    OFFSET 7 8 9\n    CHANNELS 3 Xrotation Yrotation Zrotation\n"
         "    End Site\n    {\n      OFFSET 0 -1 0\n    }\n  }\n}\n";
}

// Root Hips with three rotations only (mIDs 0-2) and one child Chest (3-5).
inline std::string rotationOnlyRootHierarchy() {
  return "HIERARCHY\n"
         "ROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "  JOINT Chest\n  {\n    OFFSET 1 2 3\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "    End Site\n    {\n      OFFSET 0 1 0\n    }\n  }\n}\n";
}

// Root Hips with three positions and a W X Y Z quaternion (mIDs 0-6) and one
// child Chest (7-9).
inline std::string quaternionRootHierarchy() {
  return "HIERARCHY\n"
         "ROOT Hips\n{\n  OFFSET 0 0 0\n"
         "  CHANNELS 7 Xposition Yposition Zposition Wrotation Xrotation Yrotation Zrotation\n"
         "  JOINT Chest\n  {\n    OFFSET 1 2 3\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "    End Site\n    {\n      OFFSET 0 1 0\n    }\n  }\n}\n";
}

// Loads the text into `motion`; the reader's messages are swallowed.
inline void loadFixture(const std::string& text, BVH_MotionCapture* motion) {
  const auto dir = ossiform_test::makeScratchDirectory("fixture");
  const auto path = dir / "fixture.bvh";
  ossiform_test::writeFile(path, text);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int loaded = bvh_loadBVH(path.c_str(), motion, 1.0f);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  std::filesystem::remove_all(dir);
  ASSERT_EQ(loaded, 1) << text;
}

}  // namespace motion_fixtures
