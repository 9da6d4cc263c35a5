// Small captures for the kinematics and projection tests: read from BVH text
// through the real reader, or assembled in memory when only names, flags and
// a joint count matter.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace kinematics_test {

// A capture read from BVH text; fails the current test when the reader refuses it.
inline std::unique_ptr<BVH_MotionCapture> loadCaptureFromText(const std::string& text) {
  const auto dir = ossiform_test::makeScratchDirectory("kinematics");
  const auto path = dir / "fixture.bvh";
  ossiform_test::writeFile(path, text);
  auto mc = std::make_unique<BVH_MotionCapture>();
  testing::internal::CaptureStderr();  // the reader's progress messages
  const int loaded = bvh_loadBVH(path.c_str(), mc.get(), 1.0f);
  const std::string readerMessages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded, 1) << readerMessages;
  std::filesystem::remove_all(dir);
  return mc;
}

// A capture of `names.size()` joints: joint 0 is the root, every other joint
// its direct child; no channels, no motion.
inline std::unique_ptr<BVH_MotionCapture> makeFlatCapture(const std::vector<std::string>& names) {
  auto mc = std::make_unique<BVH_MotionCapture>();
  const auto n = static_cast<unsigned int>(names.size());
  mc->jointHierarchySize = n;
  mc->MAX_jointHierarchySize = n;
  mc->jointHierarchy.resize(n);
  mc->jointToMotionLookup.resize(n);
  for (unsigned int j = 0; j < n; ++j) {
    BVH_Joint& joint = mc->jointHierarchy[j];
    joint.jointName = names[j];
    joint.jointNameLowercase = names[j];
    joint.isRoot = j == 0 ? 1 : 0;
    joint.hierarchyLevel = j == 0 ? 0 : 1;
    create4x4FIdentityMatrix(&joint.staticTransformation);
  }
  return mc;
}

inline std::unique_ptr<BVH_Transform> makeTransform() { return std::make_unique<BVH_Transform>(); }

}  // namespace kinematics_test
