/*
 * Checks the dataset dump and the statistics text it prints. The statistics tests compare captured
 * stderr with complete expected strings. The dataset tests write CSV files into a scratch
 * directory, read them back and compare the 3D columns with a separate matrix calculation, then
 * the 2D columns with a projection of those same 3D values. The remaining tests look at the output
 * directory itself: a dump without frames, drawings whose names are already taken by symbolic
 * links, and a camera setting that is refused. Stderr is captured around the dumps, and that text
 * is part of what several tests check.
 */
#include "MotionCaptureLoader/export/bvh_export.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "Library/MotionCaptureLoader/example_motion_fixture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// Rows are filled by position, so the order of the fields here is the order of the values in the
// table below. The counters and the frame count are independent inputs, which lets a row combine
// them freely without running a dump.
struct statisticsCase {
  const char* name;
  filteringResults stats;  // invisible, visible, behind, out, poses
  unsigned int frames;
  int use2D, use3D, useBVH;
  unsigned int occlusions;
  std::string expected;
};

// Two percentages are derived here. Visibility is visible / (visible + invisible), so 1 invisible
// and 3 visible give 75.00, and its line is absent when both are 0. The used share is (frames -
// filtered poses) / frames, so 4 frames with 2 filtered give 50.00, and its line is absent when
// there are no frames.
TEST(DumpStatistics, LinesForEveryKindOfDump) {
  // The escape sequence that turns the text red opens the first banner, and the one that resets
  // the colour closes the last, so the "Used 0.00%" line between them is printed in red too.
  const std::string red = "\033[31m----------------\n----------------\n----------------\n";
  const std::string redEnd = "----------------\n----------------\n----------------\n\033[0m";
  const std::vector<statisticsCase> cases = {
      {"zero frames: no visibility and no used line", {0, 0, 0, 0, 0}, 0, 1, 1, 1, 0,
       "CSV Outputs: 2D:1, 3D:1, BVH:1\n"
       "Joints : 0 invisible / 0 visible (occlusions disabled)\n"
       "Regular camera position rendering\n"
       "Filtered out CSV poses : 0\n"
       "Filtered behind camera : 0\n"
       "Filtered out of camera frame : 0\n"},
      {"visibility is the visible share", {1, 3, 1, 1, 2}, 4, 1, 0, 1, 1,
       "Joint Visibility = 75.00 %\n"
       "CSV Outputs: 2D:1, 3D:0, BVH:1\n"
       "Joints : 1 invisible / 3 visible (occlusions enabled)\n"
       "Regular camera position rendering\n"
       "Filtered out CSV poses : 2\n"
       "Filtered behind camera : 1\n"
       "Filtered out of camera frame : 1\n"
       "Used 50.00% of dataset\n"},
      {"every frame filtered stands out in red", {0, 0, 2, 1, 3}, 3, 0, 1, 0, 0,
       "CSV Outputs: 2D:0, 3D:1, BVH:0\n"
       "Joints : 0 invisible / 0 visible (occlusions disabled)\n"
       "Regular camera position rendering\n"
       "Filtered out CSV poses : 3\n"
       "Filtered behind camera : 2\n"
       "Filtered out of camera frame : 1\n" +
           red + "Used 0.00% of dataset\n" + redEnd},
      {"a third used", {2, 1, 0, 0, 2}, 3, 1, 1, 1, 0,
       "Joint Visibility = 33.33 %\n"
       "CSV Outputs: 2D:1, 3D:1, BVH:1\n"
       "Joints : 2 invisible / 1 visible (occlusions disabled)\n"
       "Regular camera position rendering\n"
       "Filtered out CSV poses : 2\n"
       "Filtered behind camera : 0\n"
       "Filtered out of camera frame : 0\n"
       "Used 33.33% of dataset\n"},
  };
  for (const statisticsCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    bvh_printDumpStatistics(&c.stats, c.frames, c.use2D, c.use3D, c.useBVH, c.occlusions);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
}

// World positions of every joint of frame fID computed independently, in
// double precision, from the textbook rotation matrices: each joint is its
// parent's transform, then its translation (OFFSET, the root's OFFSET plus
// position, or the position channels of a non-root joint), then one rotation
// per rotation channel in the order the channels are declared.
using matrix = std::array<double, 16>;

// Matrices are stored row by row, so element (r, col) is at 4 * r + col. Points are column
// vectors, which puts a translation at indices 3, 7 and 11 and makes the right-hand factor the one
// applied first.
matrix multiply(const matrix& a, const matrix& b) {
  // The braces set all sixteen elements to zero; the loops below add to them and would otherwise
  // start from indeterminate values.
  matrix c{};
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 4; k++)
      for (int col = 0; col < 4; col++) c[4 * r + col] += a[4 * r + k] * b[4 * k + col];
  return c;
}

// Angles are in degrees and turn counter-clockwise for a right-handed system: 'Z' with 90 gives c
// = 0 and s = 1, which takes (1, 0, 0) to (0, 1, 0). Any axis letter other than 'X' or 'Y' is
// handled as Z.
matrix axisRotation(char axis, double degrees) {
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  if (axis == 'X') return {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
  if (axis == 'Y') return {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
  return {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

std::vector<std::array<double, 3>> referencePositions(const BVH_MotionCapture& mc, unsigned int fID) {
  std::vector<matrix> world(mc.jointHierarchySize);
  std::vector<std::array<double, 3>> positions(mc.jointHierarchySize);
  // Widening fID before the multiplication makes the index a std::size_t product, so a long
  // capture cannot wrap it at 32 bits.
  const float* frame = mc.motionValues.data() + static_cast<std::size_t>(fID) * mc.numberOfValuesPerFrame;
  for (unsigned int j = 0; j < mc.jointHierarchySize; j++) {
    const BVH_Joint& joint = mc.jointHierarchy[j];
    double t[3] = {joint.offset[0], joint.offset[1], joint.offset[2]};
    matrix rotation = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (unsigned int c = 0; c < joint.loadedChannels; c++) {
      const unsigned int type = static_cast<unsigned char>(joint.channelType[c]);
      // The value is found through the channel's type, not through its position c in the
      // declaration; c only decides the order in which rotations are multiplied.
      const double value = frame[mc.jointToMotionLookup[j].channelIDMotionOffset[type]];
      if (type >= BVH_POSITION_X && type <= BVH_POSITION_Z) {
        const unsigned int axis = type - BVH_POSITION_X;
        // With an offset of 10 and a channel value of 2, the root ends at 12 while any other joint
        // ends at 2, because its position channel replaces the offset.
        t[axis] = joint.isRoot ? joint.offset[axis] + value : value;
      } else if (type >= BVH_ROTATION_X && type <= BVH_ROTATION_Z) {
        // Multiplying on the right keeps the declared order: channels Z, X, Y build Rz * Rx * Ry.
        // The letter is computed from the type, which relies on the three rotation constants being
        // consecutive in the order X, Y, Z.
        rotation = multiply(rotation, axisRotation(static_cast<char>('X' + (type - BVH_ROTATION_X)), value));
      }
    }
    const matrix translation = {1, 0, 0, t[0], 0, 1, 0, t[1], 0, 0, 1, t[2], 0, 0, 0, 1};
    const matrix local = multiply(translation, rotation);
    // The parent's matrix must already be finished, so this loop depends on parents standing
    // before their children in jointHierarchy.
    world[j] = joint.isRoot ? local : multiply(world[joint.parentJoint], local);
    positions[j] = {world[j][3], world[j][7], world[j][11]};
  }
  return positions;
}

// Dumps `mc` with 2D and 3D output and checks every value: the 3D columns
// against the independent kinematics, the 2D columns against the pinhole
// formula x = cx + fx X / (-Z), y = cy - fy Y / (-Z) applied to the 3D columns.
void checkDatasetAgainstReference(const BVH_MotionCapture& mc, const std::string& name) {
  const fs::path dir = makeScratchDirectory("dump-" + name);
  const BVH_RendererConfiguration camera = bvh_defaultRendererConfiguration();
  filteringResults stats;
  testing::internal::CaptureStderr();
  dumpBVHToSVGCSV(dir.c_str(), "set.csv", 0, 1, 1, 1, 0, &mc, &camera, &stats, 0, 0, 0, 0, 0);
  testing::internal::GetCapturedStderr();
  const auto rows2D = readCsvRows(dir / "2d_set.csv");
  const auto rows3D = readCsvRows(dir / "3d_set.csv");
  // The row counts must equal the frame count before rows are indexed by frame: if a frame had
  // been left out, each later row would be compared with the wrong pose.
  ASSERT_EQ(rows3D.size(), mc.numberOfFrames);
  ASSERT_EQ(rows2D.size(), mc.numberOfFrames);
  for (unsigned int fID = 0; fID < mc.numberOfFrames; fID++) {
    const auto reference = referencePositions(mc, fID);
    ASSERT_EQ(rows3D[fID].size(), 3 * reference.size());
    ASSERT_EQ(rows2D[fID].size(), 3 * reference.size());
    for (std::size_t j = 0; j < reference.size(); j++) {
      // The tolerance grows with the joint's largest coordinate, since float rounding does too,
      // and the floor of 1 keeps it from vanishing near the origin. A joint 400 units away may
      // differ by 2e-5 * 400 + 2e-6 = 0.008002.
      double scale = 1.0;
      for (int axis = 0; axis < 3; axis++) scale = std::max(scale, std::fabs(reference[j][axis]));
      for (int axis = 0; axis < 3; axis++)
        ASSERT_NEAR(rows3D[fID][3 * j + axis], reference[j][axis], 2e-5 * scale + 2e-6)
            << name << " frame " << fID << " joint " << j << " axis " << axis;
      // Projecting the values read from the 3D file, not the reference, keeps a kinematic
      // difference from showing up a second time as a projection error.
      const double X = rows3D[fID][3 * j], Y = rows3D[fID][3 * j + 1], Z = rows3D[fID][3 * j + 2];
      if (Z >= -1.0) continue;  // too close to the camera plane to compare meaningfully
      // The camera looks along negative Z, and 960, 540 is the centre of a 1920 x 1080 image. X =
      // 100 at Z = -400 gives 960 + 582.18396 * 0.25 = 1105.54599. These constants have to agree
      // with bvh_defaultRendererConfiguration.
      const double x = 960.0 + 582.18396 * X / (-Z);
      const double y = 540.0 - 582.5292 * Y / (-Z);
      // The 2D columns hold fractions of the image size, so they are scaled back to pixels before
      // the comparison. The third 2D column of the joint is not checked here.
      ASSERT_NEAR(rows2D[fID][3 * j] * 1920.0, x, 2e-3 + 1e-5 * std::fabs(x - 960.0))
          << name << " frame " << fID << " joint " << j;
      ASSERT_NEAR(rows2D[fID][3 * j + 1] * 1080.0, y, 2e-3 + 1e-5 * std::fabs(y - 540.0))
          << name << " frame " << fID << " joint " << j;
    }
  }
  fs::remove_all(dir);
}

TEST_F(ExampleMotion, DatasetMatchesIndependentKinematicsAndThePinholeFormula) {
  checkDatasetAgainstReference(mc, "example");
}

TEST(RealData, DatasetsOfRealFilesMatchIndependentKinematics) {
  OSSIFORM_REQUIRE_REAL_DATA(dir);
  for (const char* file : {"mocapbank_455f.bvh", "mixamo_walk_69f.bvh", "walk_xyz_order.bvh",
                           "blank_lines_tabs_2f.bvh"}) {
    SCOPED_TRACE(file);
    BVH_MotionCapture mc;
    testing::internal::CaptureStderr();
    const int loaded = bvh_loadBVH((dir / file).c_str(), &mc, 1.0f);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1);
    // Put the body in front of the camera: the files stand at the origin.
    for (unsigned int fID = 0; fID < mc.numberOfFrames; fID++) {
      const std::size_t z = static_cast<std::size_t>(fID) * mc.numberOfValuesPerFrame +
                            mc.jointToMotionLookup[mc.rootJointID].channelIDMotionOffset[BVH_POSITION_Z];
      // The shift is made in the motion values themselves, so the dump and the reference
      // calculation both see it. Without it most joints could fall under the Z >= -1 exclusion and
      // their 2D columns would go unchecked.
      mc.motionValues[z] -= 400.0f;
    }
    checkDatasetAgainstReference(mc, file);
    bvh_free(&mc);
  }
}

TEST(Dump, ZeroFramesWritesHeadersOnly) {
  const fs::path dir = makeScratchDirectory("dump-zero");
  BVH_MotionCapture mc;
  ASSERT_EQ(bvh_loadBVH(exampleMotion().c_str(), &mc, 1.0f), 1);
  // Only the count is cut; the loaded values stay in place, so the dump has to go by
  // numberOfFrames.
  mc.numberOfFrames = 0;
  const BVH_RendererConfiguration camera = bvh_defaultRendererConfiguration();
  filteringResults stats;
  testing::internal::CaptureStderr();
  EXPECT_EQ(dumpBVHToSVGCSV(dir.c_str(), "z.csv", 1, 1, 1, 1, 1, &mc, &camera, &stats, 0, 1, 1, 1, 0),
            1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Used"), std::string::npos);
  EXPECT_EQ(err.find("Joint Visibility"), std::string::npos);
  for (const char* name : {"2d_z.csv", "3d_z.csv", "bvh_z.csv"}) {
    const std::string text = readFile(dir / name);
    // One newline means one line, the header. The dump still reports success for a capture with no
    // frames.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "000000.svg"));
  bvh_free(&mc);
  fs::remove_all(dir);
}

TEST(Dump, DrawingsReplaceLinksOfTheirNameAndNeverFollowThem) {
  const fs::path base = makeScratchDirectory("dump-svg-links");
  const fs::path dir = base / "drawings";
  fs::create_directories(dir);
  writeFile(base / "outside.txt", "outside");
  // Relative link targets are resolved from the directory holding the link, so both point into
  // base. The first leads to an existing file and the second to nothing, which covers overwriting
  // a file through a link as well as creating one through it.
  fs::create_symlink("../outside.txt", dir / "000002.svg");
  fs::create_symlink("../nowhere.txt", dir / "000003.svg");
  BVH_MotionCapture mc;
  ASSERT_EQ(bvh_loadBVH(exampleMotion().c_str(), &mc, 1.0f), 1);
  mc.numberOfFrames = 5;
  const BVH_RendererConfiguration camera = bvh_defaultRendererConfiguration();
  filteringResults stats;
  // Starting at -1, a value the test does not expect, shows that the dump really stored its
  // result.
  int outputIncomplete = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(dumpBVHToSVGCSV(dir.c_str(), "x.csv", 1, 0, 1, 1, 1, &mc, &camera, &stats, 0, 1, 1, 1,
                            0, nullptr, &outputIncomplete),
            1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(outputIncomplete, 0);
  EXPECT_EQ(readFile(base / "outside.txt"), "outside");
  EXPECT_FALSE(fs::exists(base / "nowhere.txt"));
  for (unsigned int fID = 0; fID < 5; fID++) {
    char name[16];
    // Six digits are a minimum width. Even a ten-digit 32-bit number gives 14 characters and a
    // terminator, which fits the 16 bytes.
    std::snprintf(name, sizeof(name), "%06u.svg", fID);
    // is_symlink looks at the entry itself, so a link that was merely written through would still
    // be caught here.
    EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(readFile(dir / name).substr(0, 5), "<svg ") << name;
  }
  bvh_free(&mc);
  fs::remove_all(base);
}

TEST(Dump, DefinedCameraIsRefusedAndAsksTheRunToEndWithOne) {
  const fs::path dir = makeScratchDirectory("dump-direct");
  BVH_MotionCapture mc;
  ASSERT_EQ(bvh_loadBVH(exampleMotion().c_str(), &mc, 1.0f), 1);
  BVH_RendererConfiguration camera = bvh_defaultRendererConfiguration();
  camera.isDefined = 1;
  filteringResults stats;
  int status = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(dumpBVHToSVGCSV(dir.c_str(), "d.csv", 1, 1, 1, 1, 1, &mc, &camera, &stats, 0, 1, 1, 1,
                            0, &status),
            0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Direct Rendering is not implemented yet, please don't use it..\n"),
            std::string::npos);
  EXPECT_EQ(status, 1);
  // An empty directory shows that the refusal comes before the dump creates any output, although
  // all the output switches are on.
  EXPECT_TRUE(fs::is_empty(dir));
  bvh_free(&mc);
  fs::remove_all(dir);
}

}  // namespace
