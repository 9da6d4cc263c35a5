// Small skeletons for the motion-editing tests, loaded through the BVH reader
// from a scratch file. Value mID of frame f is f * 100 + mID, so every value
// tells where it came from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace edit_fixtures {

// hip (6 channels: X Y Z position, Z Y X rotation) > chest (3) > { lshoulder
// (3) > lelbow (3) > End Site, rshoulder (3) > relbow (3) > End Site, neck (3)
// > End Site }: 24 values per frame.
//  joint:  0 hip, 1 chest, 2 lshoulder, 3 lelbow, 4 EndSite_lelbow,
//          5 rshoulder, 6 relbow, 7 EndSite_relbow, 8 neck, 9 EndSite_neck
//  mIDs:   hip 0-5, chest 6-8, lshoulder 9-11, lelbow 12-14, rshoulder 15-17,
//          relbow 18-20, neck 21-23
inline std::string armsHierarchy() {
  return "HIERARCHY\n"
         "ROOT hip\n{\n OFFSET 0 0 0\n"
         " CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
         " JOINT chest\n {\n  OFFSET 0 10 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "  JOINT lshoulder\n  {\n   OFFSET 5 5 0\n   CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "   JOINT lelbow\n   {\n    OFFSET 10 0 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "    End Site\n    {\n     OFFSET 10 0 0\n    }\n   }\n  }\n"
         "  JOINT rshoulder\n  {\n   OFFSET -5 5 0\n   CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "   JOINT relbow\n   {\n    OFFSET -10 0 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "    End Site\n    {\n     OFFSET -10 0 0\n    }\n   }\n  }\n"
         "  JOINT neck\n  {\n   OFFSET 0 8 0\n   CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "   End Site\n   {\n    OFFSET 0 5 0\n   }\n  }\n"
         " }\n}\n";
}
constexpr unsigned int kArmsValues = 24;

// A root with a quaternion rotation: X Y Z position, W X Y Z rotation, and one
// child joint (3 channels): 10 values per frame.
inline std::string quaternionHierarchy() {
  return "HIERARCHY\n"
         "ROOT hip\n{\n OFFSET 0 0 0\n"
         " CHANNELS 7 Xposition Yposition Zposition Wrotation Xrotation Yrotation Zrotation\n"
         " JOINT chest\n {\n  OFFSET 0 10 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "  End Site\n  {\n   OFFSET 0 5 0\n  }\n }\n}\n";
}

// A root with rotation channels only (3 values per frame).
inline std::string rotationOnlyHierarchy() {
  return "HIERARCHY\nROOT hip\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Xrotation Yrotation\n"
         " End Site\n {\n  OFFSET 0 5 0\n }\n}\n";
}

inline float fixtureValue(unsigned int frame, unsigned int mID) {
  return static_cast<float>(frame * 100 + mID);
}

// The MOTION section: `frames` lines of `values` numbers from fixtureValue.
inline std::string motionSection(unsigned int frames, unsigned int values) {
  std::string text = "MOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.04\n";
  for (unsigned int f = 0; f < frames; f++) {
    for (unsigned int m = 0; m < values; m++)
      text += std::to_string(f * 100 + m) + (m + 1 < values ? " " : "\n");
  }
  return text;
}

// Loads the text into `motion`, keeping the reader's messages off the output.
inline void loadFixture(const std::string& text, BVH_MotionCapture* motion) {
  const auto dir = ossiform_test::makeScratchDirectory("edit-fixture");
  ossiform_test::writeFile(dir / "fixture.bvh", text);
  testing::internal::CaptureStderr();
  const int loaded = bvh_loadBVH((dir / "fixture.bvh").c_str(), motion, 1.0f);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(loaded, 1);
}

}  // namespace edit_fixtures
