// Helpers of the inverse-kinematics tests: a reading of a BVH text that is
// independent of the reader (joint indices and value indices from the order of
// the ROOT/JOINT/End Site and CHANNELS lines), and the captures the tests load.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace ik_fixtures {

struct TextJoint {
  std::string name;                   // End Sites: "EndSite_" + the joint before them
  unsigned int firstValue = 0;        // mID of its first channel
  std::vector<std::string> channels;  // in the order of its CHANNELS line
};

// Joints in file order, each with the mID of its first value.
inline std::vector<TextJoint> jointsOfText(const std::string& text) {
  std::istringstream words(text);
  std::vector<TextJoint> joints;
  unsigned int values = 0;
  std::string word;
  while (words >> word && word != "MOTION") {
    if (word == "ROOT" || word == "JOINT") {
      TextJoint joint;
      words >> joint.name;
      joint.firstValue = values;
      joints.push_back(joint);
    } else if (word == "End") {
      words >> word;  // "Site"
      TextJoint joint;
      joint.name = "EndSite_" + joints.back().name;
      joint.firstValue = values;
      joints.push_back(joint);
    } else if (word == "CHANNELS") {
      unsigned int count = 0;
      words >> count;
      for (unsigned int c = 0; c < count; c++) {
        words >> word;
        joints.back().channels.push_back(word);
      }
      values += count;
    }
  }
  return joints;
}

// The index of the joint named `name` (compared without case); -1 if absent.
inline int indexOf(const std::vector<TextJoint>& joints, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (std::size_t i = 0; i < joints.size(); i++)
    if (lower(joints[i].name) == lower(name)) return static_cast<int>(i);
  return -1;
}

// Loads a BVH text as the driver does (reader, then name normalization); the
// messages of both are swallowed.
inline void loadText(const std::string& text, BVH_MotionCapture* motion, bool normalize) {
  const auto dir = ossiform_test::makeScratchDirectory("ikfixture");
  const auto path = dir / "fixture.bvh";
  ossiform_test::writeFile(path, text);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int loaded = bvh_loadBVH(path.c_str(), motion, 1.0f);
  if (loaded && normalize) bvh_renameJointsForCompatibility(motion);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  std::filesystem::remove_all(dir);
  ASSERT_EQ(loaded, 1) << text.substr(0, 400);
}

// `frames` frames of `values` values each: frame x 100 + mID + 0.5, so that a
// value tells where it came from and none is 0.
inline std::string motionText(unsigned int frames, unsigned int values) {
  std::string text = "MOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.04\n";
  for (unsigned int f = 0; f < frames; f++) {
    for (unsigned int m = 0; m < values; m++) {
      if (m > 0) text += ' ';
      text += std::to_string(f * 100 + m) + ".5";
    }
    text += "\n";
  }
  return text;
}

// One joint with three rotation channels and, optionally, children. A joint
// without children gets an End Site.
struct Node {
  std::string name;
  std::vector<Node> children;
};

inline void writeNode(std::string& text, const Node& node, unsigned int& values, int depth) {
  const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
  text += pad + "JOINT " + node.name + "\n" + pad + "{\n" + pad + "  OFFSET 0 2 1\n" + pad +
          "  CHANNELS 3 Zrotation Xrotation Yrotation\n";
  values += 3;
  if (node.children.empty()) {
    text += pad + "  End Site\n" + pad + "  {\n" + pad + "    OFFSET 0 1 0\n" + pad + "  }\n";
  }
  for (const Node& child : node.children) writeNode(text, child, values, depth + 1);
  text += pad + "}\n";
}

// A skeleton with a root of the given CHANNELS line (after the count) and
// `frames` frames.
inline std::string skeletonText(const std::string& rootName, unsigned int rootChannels,
                                const std::string& rootChannelNames,
                                const std::vector<Node>& children, unsigned int frames) {
  std::string text = "HIERARCHY\nROOT " + rootName + "\n{\n  OFFSET 0 0 0\n  CHANNELS " +
                     std::to_string(rootChannels) + " " + rootChannelNames + "\n";
  unsigned int values = rootChannels;
  for (const Node& child : children) writeNode(text, child, values, 1);
  text += "}\n";
  return text + motionText(frames, values);
}

}  // namespace ik_fixtures
