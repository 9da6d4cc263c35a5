// The body problem on skeletons that other people's tools wrote: built from
// each real capture's structure, solved on frame pairs of its own motion, and
// built alike when the capture's joints are renamed in a naming convention
// nobody taught the program.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "MotionCaptureLoader/ik/ikFrameSolve.h"
#include "MotionCaptureLoader/keypoints/bodyStructure.h"
#include "ik_solve_fixtures.h"

using ik_solve_fixtures::ProblemCleaner;
using ik_solve_fixtures::Scene;

namespace {

// Both tests walk this list, and the names are resolved against the real-data directory;
// SCOPED_TRACE puts the current one into a failure's message.
const char* const kRealFiles[] = {"mocapbank_455f.bvh", "mixamo_walk_69f.bvh",
                                  "walk_xyz_order.bvh", "blank_lines_tabs_2f.bvh"};

// Frames of one capture: the solve starts at source, is given previous as the solution before it,
// and has to approach target. Source and target differ in each pair below, because the test
// demands an initial error above zero.
struct FramePair {
  unsigned int previous, source, target;
};

// Pairs a few frames apart, and for long captures far apart, inside the
// capture's frames.
std::vector<FramePair> framePairs(unsigned int frames) {
  // The halving below needs more frames: with 2 it would ask for target 2 / 2 + 2 = 3. A two-frame
  // capture is solved forwards and backwards instead.
  if (frames < 3) return {{0, 0, 1}, {1, 1, 0}};
  // With 69 frames the middle pair is previous 33, source 34, target 36.
  std::vector<FramePair> pairs = {{0, 0, 1}, {frames / 2 - 1, frames / 2, frames / 2 + 2}};
  // More than 40 frames keep target 30 in range, as more than 400 do for target 380 below; a
  // capture of 455 frames gets all four pairs.
  if (frames > 40) pairs.push_back({9, 10, 30});
  if (frames > 400) pairs.push_back({300, 301, 380});
  return pairs;
}

// The joints of a BVH text renamed: "ossa<N>", followed by the capture's
// side and the face and foot words that only names can tell (left or right,
// eye, toe, an end marker), each spelled as no table of the program spells
// it.
std::string renamedJoints(const std::string& text) {
  std::string out;
  // The third group runs to the end of the line, so a name with blanks in it is taken whole, while
  // a carriage return stays outside and survives the renaming.
  const std::regex declaration("(ROOT|JOINT)([ \t]+)([^\r\n]+)");
  unsigned int n = 0;
  auto begin = std::sregex_iterator(text.begin(), text.end(), declaration);
  // Offset in text of the first character not yet copied to out.
  std::size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it, ++n) {
    const std::string name = (*it)[3].str();
    std::string lower;
    // std::tolower is undefined for negative values, which a plain char above 127 can be, hence
    // the cast.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string renamed = "ossa" + std::to_string(n);
    // The side is read from the old name by the program's own function, so the new name states the
    // side found there. A left joint with "toe" in its name, declared sixth, becomes ossa5_L_Toe.
    const char side = bvh_sideOfJointName(name);
    if (side == 'l') renamed += "_L";
    if (side == 'r') renamed += "_R";
    if (lower.find("eye") != std::string::npos) renamed += "_Eye";
    if (lower.find("toe") != std::string::npos) renamed += "_Toe";
    if (lower.find("end") != std::string::npos || lower.find("top") != std::string::npos)
      renamed += "_End";
    // Copies what lies between the last name and this one, keyword and blanks included, then the
    // new name. In a text starting with "ROOT Hips" the name has position 5 and length 4, so last
    // becomes 9.
    out += text.substr(last, static_cast<std::size_t>(it->position(3)) - last) + renamed;
    last = static_cast<std::size_t>(it->position(3) + it->length(3));
  }
  // The tail after the last name includes the frame values, so both texts describe the same
  // motion.
  return out + text.substr(last);
}

ikConfiguration quietConfiguration() {
  ikConfiguration config = ikTestConfiguration(0.01f, 0.0f, 5, 30);
  config.verbose = 0;
  config.dumpScreenshots = 0;
  return config;
}

}  // namespace

TEST(IKRealSkeletons, TheBodyProblemLowersTheErrorOnEveryFramePairWithinItsLimits) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  for (const char* file : kRealFiles) {
    SCOPED_TRACE(file);
    auto mc = ik_solve_fixtures::loadFile(data / file);
    const unsigned int frames = mc->numberOfFrames;
    for (const FramePair& pair : framePairs(frames)) {
      SCOPED_TRACE(std::to_string(pair.source) + "->" + std::to_string(pair.target));
      Scene scene;
      scene.mc = ik_solve_fixtures::loadFile(data / file);
      ik_solve_fixtures::buildScene(scene, pair.previous, pair.source, pair.target);
      // Declared after the scene, so it is destroyed first, while the problem it points to still
      // exists.
      ProblemCleaner cleaner{scene.problem.get()};
      const ikProblem& problem = *scene.problem;
      // The root chain, the shoulders, the head, two arms, two legs and two feet.
      EXPECT_EQ(problem.numberOfChains, 9u);
      EXPECT_EQ(problem.chain[0].part[0].jID, 0u);

      ikConfiguration config = quietConfiguration();
      // The solve starts from this copy of the source pose and leaves its result here; the limit
      // checks below read it.
      auto solution = mallocNewMotionBufferAndCopy(scene.mc.get(), scene.source.get());
      // Negative starting values make the check for a positive initial error fail if the solve
      // never sets it.
      float initialPixels = -1, finalPixels = -1, initialMM = -1, finalMM = -1;
      testing::internal::CaptureStderr();
      const int solved = approximateBodyFromMotionBufferUsingInverseKinematics(
          scene.mc.get(), &scene.renderer, scene.problem.get(), &config, nullptr,
          scene.previous.get(), solution.get(), scene.truth.get(), scene.target.get(), 0,
          &initialPixels, &finalPixels, &initialMM, &finalMM);
      const std::string messages = testing::internal::GetCapturedStderr();
      ASSERT_EQ(solved, 1) << messages.substr(0, 500);
      EXPECT_GT(initialPixels, 0.0f);
      EXPECT_LT(finalPixels, initialPixels);

      // Every declared limit holds in the values returned.
      for (unsigned int c = 0; c < problem.numberOfChains; ++c)
        for (unsigned int p = 0; p < problem.chain[c].numberOfParts; ++p) {
          const ikChainParts& part = problem.chain[c].part[p];
          // Only parts with declared limits are checked; both bounds belong to the allowed range.
          if (!part.limits) continue;
          for (unsigned int k = 0; k < 3; ++k) {
            const float value = solution->motion[part.mIDStart + k];
            EXPECT_GE(value, part.minimumLimitMID[k]) << "chain " << c << " part " << p;
            EXPECT_LE(value, part.maximumLimitMID[k]) << "chain " << c << " part " << p;
          }
        }
    }
  }
}

TEST(IKRealSkeletons, RenamedJointsBuildTheSameProblem) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  for (const char* file : kRealFiles) {
    SCOPED_TRACE(file);
    const std::string text = ossiform_test::readFile(data / file);
    const std::string renamed = renamedJoints(text);
    // Guards against a pattern that matches nothing, which would compare a capture with itself.
    ASSERT_NE(renamed, text);
    BVH_MotionCapture original, other;
    ik_fixtures::loadText(text, &original, true);
    ik_fixtures::loadText(renamed, &other, true);
    ASSERT_EQ(original.jointHierarchySize, other.jointHierarchySize);
    EXPECT_NE(original.jointHierarchy[0].jointName, other.jointHierarchy[0].jointName);

    auto first = allocateEmptyIKProblem();
    auto second = allocateEmptyIKProblem();
    testing::internal::CaptureStderr();
    // With null for the last four arguments the problem is built from the hierarchy and its names
    // alone, which is all this test compares.
    const int builtFirst =
        prepareDefaultBodyProblem(first.get(), &original, nullptr, nullptr, nullptr, nullptr);
    const int builtSecond =
        prepareDefaultBodyProblem(second.get(), &other, nullptr, nullptr, nullptr, nullptr);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_EQ(builtFirst, 1) << messages.substr(0, 400);
    ASSERT_EQ(builtSecond, 1) << messages.substr(0, 400);
    ASSERT_EQ(first->numberOfChains, second->numberOfChains);
    for (unsigned int c = 0; c < first->numberOfChains; ++c) {
      const ikChain& a = first->chain[c];
      const ikChain& b = second->chain[c];
      ASSERT_EQ(a.numberOfParts, b.numberOfParts) << "chain " << c;
      EXPECT_EQ(a.parallel, b.parallel);
      for (unsigned int p = 0; p < a.numberOfParts; ++p) {
        SCOPED_TRACE("chain " + std::to_string(c) + " part " + std::to_string(p));
        // Joint numbers can be compared directly, since renaming keeps the order of the
        // declarations.
        EXPECT_EQ(a.part[p].jID, b.part[p].jID);
        EXPECT_EQ(a.part[p].mIDStart, b.part[p].mIDStart);
        EXPECT_EQ(a.part[p].mIDEnd, b.part[p].mIDEnd);
        EXPECT_EQ(a.part[p].endEffector, b.part[p].endEffector);
        EXPECT_EQ(a.part[p].jointImportance, b.part[p].jointImportance);
        EXPECT_EQ(a.part[p].limits, b.part[p].limits);
      }
    }
    // Cleaned before the captures they were built from are freed.
    cleanProblem(first.get());
    cleanProblem(second.get());
    bvh_free(&original);
    bvh_free(&other);
  }
}
