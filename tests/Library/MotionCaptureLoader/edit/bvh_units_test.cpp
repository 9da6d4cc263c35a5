// Units of length: the names, the guess from the standing height, and the
// conversion of offsets and position channels.
#include "MotionCaptureLoader/edit/bvh_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace {

// Root at (1, 5, 2) with position and rotation channels, a joint 10 above it
// and an end site 30 below that: it stands from -15 to 15, 30 tall.
const char* const kSmall =
    "HIERARCHY\nROOT hip\n{\n  OFFSET 1 5 2\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT chest\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0.5 -30 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 2\nFrame Time: 0.04\n"
    "1 2 3 4 5 6 7 8 9\n-10 20 -30 40 50 60 70 80 90\n";

// The parse is checked with EXPECT rather than ASSERT, because ASSERT returns without a value and
// so cannot stand in a function that returns one. After a failed load the caller still gets the
// object. Each caller passes the result to bvh_free when it is done.
BVH_MotionCapture loadSmall() {
  BVH_MotionCapture mc;
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_loadBVHFromMemory(std::span<const char>(kSmall, std::strlen(kSmall)), &mc, 1.0f), 1);
  testing::internal::GetCapturedStderr();
  return mc;
}

TEST(LengthUnits, NamesAndTheirLengthInMetres) {
  const std::pair<const char*, double> known[] = {{"mm", 0.001}, {"cm", 0.01}, {"m", 1.0}, {"in", 0.0254}};
  // Names match whole and in lower case: "in" is known, while "inch" and "MM" in the second loop
  // are not. "auto" is refused as well, since it names no fixed length.
  for (const auto& [name, metres] : known) {
    const std::optional<bvhLengthUnit> unit = bvh_lengthUnitNamed(name);
    ASSERT_TRUE(unit) << name;
    EXPECT_EQ(unit->metres, metres);
  }
  for (const char* other : {"inch", "MM", "", "auto", "km"}) EXPECT_FALSE(bvh_lengthUnitNamed(other)) << other;
}

TEST(LengthUnits, TheGuessMakesAnAdultOrComesClosest) {
  struct GuessCase {
    double height;
    const char* unit;
    bool fits;
  };
  // A height times the unit's length in metres has to land between 1.4 and 2.0 to fit: 1400 mm is
  // 1.4 m, 199.9 cm is 1.999 m and 55.2 in is about 1.402 m. A unit is still returned when nothing
  // fits, as for 100000, which is 100 m even in millimetres, the smallest unit.
  const GuessCase cases[] = {
      {1700, "mm", true}, {1400, "mm", true}, {170, "cm", true}, {199.9, "cm", true},
      {1.7, "m", true},   {67, "in", true},   {55.2, "in", true},
      // 3 m in centimetres is nearer an adult than 0.3 m in millimetres.
      {300, "cm", false}, {0.5, "m", false}, {100000, "mm", false},
  };
  for (const GuessCase& c : cases) {
    // Starts as the opposite of the expected answer, so a guess that leaves the flag unwritten
    // fails the check.
    bool fits = !c.fits;
    EXPECT_STREQ(bvh_guessLengthUnit(c.height, &fits).name, c.unit) << c.height;
    EXPECT_EQ(fits, c.fits) << c.height;
  }
}

TEST(LengthUnits, TheHeightIsTheRestPoseExtentUpwards) {
  BVH_MotionCapture mc = loadSmall();
  EXPECT_DOUBLE_EQ(bvh_restPoseHeight(&mc), 30.0);
  // With no joints there is no extent, so a null pointer and a default-constructed capture both
  // give 0.
  EXPECT_EQ(bvh_restPoseHeight(nullptr), 0.0);
  BVH_MotionCapture empty;
  EXPECT_EQ(bvh_restPoseHeight(&empty), 0.0);
  bvh_free(&mc);
}

TEST(LengthUnits, ScalingChangesOffsetsAndPositionsOnly) {
  BVH_MotionCapture mc = loadSmall();
  ASSERT_EQ(bvh_scaleLengths(&mc, 2.54), 1);
  EXPECT_FLOAT_EQ(mc.jointHierarchy[0].offset[0], 2.54f);
  EXPECT_FLOAT_EQ(mc.jointHierarchy[0].offset[1], 12.7f);
  EXPECT_FLOAT_EQ(mc.jointHierarchy[0].offset[2], 5.08f);
  EXPECT_FLOAT_EQ(mc.jointHierarchy[1].offset[1], 25.4f);
  EXPECT_FLOAT_EQ(mc.jointHierarchy[2].offset[0], 1.27f);
  EXPECT_FLOAT_EQ(mc.jointHierarchy[2].offset[1], -76.2f);
  // A frame has nine values, six for the root and three for the chest, and the end site adds none.
  // Indexes 0 to 2 and 9 to 11 are therefore the positions, so 20 becomes 20 * 2.54 = 50.8, while
  // the angles between them stay as loaded.
  const float expected[18] = {2.54f,  5.08f, 7.62f,   4,  5,  6,  7,  8,  9,
                              -25.4f, 50.8f, -76.2f, 40, 50, 60, 70, 80, 90};
  ASSERT_EQ(mc.motionValues.size(), 18u);
  for (std::size_t i = 0; i < 18; i++) EXPECT_FLOAT_EQ(mc.motionValues[i], expected[i]) << i;
  // The height follows from the scaled offsets, 30 * 2.54 = 76.2. The tolerance is there because
  // the offsets are stored as floats.
  EXPECT_NEAR(bvh_restPoseHeight(&mc), 76.2, 1e-5);
  for (const double refused : {0.0, -1.0, double{INFINITY}, double{NAN}})
    EXPECT_EQ(bvh_scaleLengths(&mc, refused), 0);
  // Still the value from the first scaling, so the refused factors left the motion untouched.
  EXPECT_FLOAT_EQ(mc.motionValues[0], 2.54f);
  bvh_free(&mc);
}

// The unit --units auto takes for each real capture and the example: the one
// in which it stands 1.4 to 2.0 m tall. Skipped when OSSIFORM_BVH_DATA is not set.
TEST(LengthUnits, TheRealCapturesAreGuessed) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  const std::pair<std::filesystem::path, const char*> cases[] = {
      {ossiform_test::exampleMotion(), "cm"},
      {data / "mocapbank_455f.bvh", "cm"},
      {data / "mixamo_walk_69f.bvh", "cm"},
      {data / "walk_xyz_order.bvh", "in"},
      {data / "blank_lines_tabs_2f.bvh", "in"},
  };
  for (const auto& [file, unit] : cases) {
    BVH_MotionCapture mc;
    testing::internal::CaptureStderr();
    ASSERT_EQ(bvh_loadBVH(file.c_str(), &mc, 1.0f), 1) << file;
    testing::internal::GetCapturedStderr();
    bool fits = false;
    EXPECT_STREQ(bvh_guessLengthUnit(bvh_restPoseHeight(&mc), &fits).name, unit) << file;
    EXPECT_TRUE(fits) << file;
    bvh_free(&mc);
  }
}

}  // namespace
