// Replays the seed corpus of the keypoint layout fuzz harness in the normal
// test build: every file is parsed and, when accepted, resolved on the
// example capture, as under the fuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/keypoint_layout_exercise.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(KeypointLayoutCorpus, EveryInputIsAcceptedWholeOrRefusedWithItsLine) {
  const fs::path corpus = ossiform_test::sourceDirectory() / "fuzz" / "corpus" / "keypoint_layout";
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  BVH_MotionCapture capture;
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_loadBVH(ossiform_test::exampleMotion().c_str(), &capture, 1.0f), 1);
  bvh_renameJointsForCompatibility(&capture);
  testing::internal::GetCapturedStderr();
  unsigned int inputs = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::vector<std::string> reasons;
    keypoint_layout_exercise::replay(ossiform_test::readFile(entry.path()), &capture,
                                     [&](const char* reason) { reasons.push_back(reason); });
    EXPECT_TRUE(reasons.empty()) << reasons.front();
    inputs++;
  }
  EXPECT_GE(inputs, 6u);
  bvh_free(&capture);
}

}  // namespace
