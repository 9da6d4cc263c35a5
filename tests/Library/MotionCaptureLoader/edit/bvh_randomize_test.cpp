// Randomization and perturbation: every operation draws from rand() in a fixed
// order, so with a fixed seed the expected values are computed here from the
// same generator calls, made in the documented order.
#include "MotionCaptureLoader/edit/bvh_randomize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Library/MotionCaptureLoader/edit/edit_fixtures.h"
#include "matrix/quaternions.h"

namespace {

using edit_fixtures::fixtureValue;
using edit_fixtures::kArmsValues;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Seeding twice with this value replays the same rand() sequence: once for the code under test,
// once for the expected values. One draw too many or too few on either side shifts everything
// after it.
constexpr unsigned int kSeed = 20260101;

// The documented uniform draw: one rand() unless the bounds are equal.
float expectedUniform(float a, float b) {
  // Returning before rand() matters as much as the value: a skipped draw leaves the sequence where
  // it was.
  if (a == b) return a;
  if (a > b) std::swap(a, b);
  const float scale = static_cast<float>(rand()) / 2147483648.0f;
  // Counts down from the upper bound: a draw of 0 gives b, and a scale of 1 gives a. For bounds -5
  // and 5, a scale of 0.25 gives 5 - 2.5 = 2.5.
  return b - scale * (b - a);
}
// The raw scale of one draw, with which the two-range edits choose: below 0.5 means range A.
float expectedHalf() { return static_cast<float>(rand()) / 2147483648.0f; }

// Holds the motion being edited and a copy of its values from just after loading, so a test can
// tell changed values from untouched ones.
struct Randomize : testing::Test {
  BVH_MotionCapture motion;
  std::vector<float> original;
  // The values argument must equal the number of channels the hierarchy declares, since it sets
  // the length of each motion line.
  void load(const std::string& hierarchy, unsigned int frames, unsigned int values) {
    edit_fixtures::loadFixture(hierarchy + edit_fixtures::motionSection(frames, values), &motion);
    original = motion.motionValues;
  }
  void loadArms(unsigned int frames) { load(edit_fixtures::armsHierarchy(), frames, kArmsValues); }
  // Frames lie one after another, so the index is frame * width + mID. The width is read from the
  // motion, which lets the helper serve hierarchies of 3, 10 or 24 values.
  float value(unsigned int frame, unsigned int mID) const {
    return motion.motionValues[frame * motion.numberOfValuesPerFrame + mID];
  }
  float before(unsigned int frame, unsigned int mID) const {
    return original[frame * motion.numberOfValuesPerFrame + mID];
  }
};

// Words as the driver hands them: the names follow position `iplus`.
struct Words {
  // Owns the pointers that span() only views, so a Words object has to outlive the call that gets
  // its span; the tests keep it in a local variable.
  std::vector<const char*> words;
  explicit Words(std::vector<const char*> w) : words(std::move(w)) {}
  std::span<const char* const> span() const { return words; }
};

TEST(RandomFloatA, EqualBoundsDrawNothing) {
  srand(kSeed);
  const int first = rand();
  srand(kSeed);
  EXPECT_EQ(randomFloatA(5.0f, 5.0f), 5.0f);
  // If the call had drawn, this would be the second number of the sequence and not the first.
  EXPECT_EQ(rand(), first);
}

TEST(RandomFloatA, SwappedBoundsBehaveAsOrderedOnes) {
  for (unsigned int seed : {1u, 2u, kSeed}) {
    srand(seed);
    const float swapped = randomFloatA(10.0f, 0.0f);
    srand(seed);
    const float ordered = randomFloatA(0.0f, 10.0f);
    // The third seeding is for expectedUniform below, which has to see the same first draw as the
    // two calls before it.
    srand(seed);
    EXPECT_EQ(swapped, ordered);
    EXPECT_EQ(ordered, expectedUniform(0.0f, 10.0f));
  }
}

TEST(RandomFloatA, StaysWithinItsBounds) {
  srand(kSeed);
  for (int k = 0; k < 10000; k++) {
    const float v = randomFloatA(-3.5f, 12.25f);
    // Both bounds are allowed, because the scale can reach 0 as well as 1 after rounding to float.
    ASSERT_GE(v, -3.5f);
    ASSERT_LE(v, 12.25f);
  }
}

// Position 3 is the word before the first name, so the names are words 4 and 5. A deviation of 10
// means 5 to either side. LELBOW finds lelbow, as names match without regard to case, while the
// message repeats the word as it was given.
TEST_F(Randomize, PerturbAddsOneDrawPerChannelAndFrameOfTheNamedJoints) {
  loadArms(3);
  const Words argv({"ossiform", "--perturbJointAngles", "2", "10", "lshoulder", "LELBOW"});
  srand(kSeed);
  CaptureStderr();
  ASSERT_EQ(bvh_PerturbJointAngles(&motion, 2, 10.0f, argv.span(), 3), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "Asked to randomize 2 Joint Angles using a 10.00 (+- 5.00) deviation\n"
            "\nRandomizing 2 Joint Angles @ channel 0 in the range [-5.00,5.00] deviation\n"
            "Randomizing : \033[32mlshoulder \033[0m9 10 11 \033[32mLELBOW \033[0m12 13 14 \n");
  srand(kSeed);
  // The loops repeat the order of the draws: frame by frame, and within a frame by rising value
  // index. Swapping them would pair the draws with the wrong values.
  for (unsigned int f = 0; f < 3; f++) {
    for (unsigned int m = 0; m < kArmsValues; m++) {
      // lshoulder owns values 9 to 11 and lelbow 12 to 14; the other values must not use up a
      // draw.
      if (m >= 9 && m < 15) {
        const float expected = before(f, m) + expectedUniform(-5.0f, 5.0f);
        EXPECT_EQ(value(f, m), expected) << f << " " << m;
        EXPECT_LE(std::fabs(value(f, m) - before(f, m)), 5.0f);
      } else {
        EXPECT_EQ(value(f, m), before(f, m)) << f << " " << m;
      }
    }
  }
}

// The channel number counts from 1, while 0 stands for all channels of a joint. Channel 2 of
// lshoulder is therefore 9 + 1 = 10, and of lelbow 12 + 1 = 13.
TEST_F(Randomize, SpecificChannelChangesOnlyThatChannelOfEachJoint) {
  loadArms(2);
  const Words argv(
      {"ossiform", "--randomizeJointAngles", "2", "100", "200", "2", "lshoulder", "lelbow"});
  srand(kSeed);
  CaptureStderr();
  ASSERT_EQ(bvh_PerturbJointAnglesRange(&motion, 2, 100.0f, 200.0f, 2, argv.span(), 5), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "\nRandomizing 2 Joint Angles @ channel 2 in the range [100.00,200.00] deviation\n"
            "Randomizing : \033[32mlshoulder \033[0mSpecific(10) \033[32mlelbow \033[0m"
            "Specific(13) \n");
  srand(kSeed);
  for (unsigned int f = 0; f < 2; f++) {
    for (unsigned int m = 0; m < kArmsValues; m++) {
      const bool chosen = m == 10 || m == 13;
      // Only the chosen side of the conditional runs, so a draw is taken for values 10 and 13 and
      // for no others.
      const float expected = chosen ? before(f, m) + expectedUniform(100.0f, 200.0f) : before(f, m);
      EXPECT_EQ(value(f, m), expected) << f << " " << m;
    }
  }
}

TEST_F(Randomize, AChannelPastTheJointsCountChangesNothingAndSucceeds) {
  loadArms(2);
  const Words argv({"x", "lshoulder"});
  CaptureStderr();
  // lshoulder has three channels, so channel 4 selects nothing. The joint was found, and that
  // alone decides the result.
  EXPECT_EQ(bvh_PerturbJointAnglesRange(&motion, 1, 1.0f, 2.0f, 4, argv.span(), 0), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "\nRandomizing 1 Joint Angles @ channel 4 in the range [1.00,2.00] deviation\n"
            "Randomizing : \033[32mlshoulder \033[0m\n");
  EXPECT_EQ(motion.motionValues, original);
}

TEST_F(Randomize, AMissingNameFailsButTheFoundJointsAreStillPerturbed) {
  loadArms(1);
  const Words argv({"x", "tail", "neck"});
  CaptureStderr();
  // The result is 0 because of tail, yet neck, named after it, is still processed. Callers can't
  // take 0 to mean that the motion is unchanged.
  EXPECT_EQ(bvh_PerturbJointAnglesRange(&motion, 2, 1.0f, 2.0f, 0, argv.span(), 0), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "\nRandomizing 2 Joint Angles @ channel 0 in the range [1.00,2.00] deviation\n"
            "Randomizing : \033[32mtail \033[0m\033[31mtail(not found) \033[0m"
            "\033[32mneck \033[0m21 22 23 \n");
  // The range 1 to 2 does not contain 0, so a perturbed value can't equal the old one by chance.
  for (unsigned int m = 21; m < 24; m++) EXPECT_NE(value(0, m), before(0, m));
  EXPECT_EQ(value(0, 20), before(0, 20));
}

// These forms take a plain list that starts with the first name, without the program's words in
// front. The list may not be shorter than the count.
TEST_F(Randomize, TheNamedFormsRefuseFewerNamesThanTheCount) {
  loadArms(1);
  const std::vector<const char*> names = {"neck"};
  CaptureStderr();
  EXPECT_EQ(bvh_PerturbJointAnglesRangeNamed(&motion, 2, 1.0f, 2.0f, 0, names), 0);
  EXPECT_EQ(bvh_PerturbJointAnglesNamed(&motion, 2, 1.0f, names), 0);
  EXPECT_EQ(bvh_eraseJointsNamed(&motion, 2, 1, names), 0);
  GetCapturedStderr();
  EXPECT_EQ(motion.motionValues, original);
  CaptureStderr();
  EXPECT_EQ(bvh_eraseJointsNamed(&motion, 1, 1, names), 1);
  GetCapturedStderr();
  for (unsigned int m = 21; m < 24; m++) {
    // Shows that the fixture's values were not zero to begin with, so that the zeros checked next
    // come from the erasing.
    EXPECT_NE(before(0, m), 0.0f);
    EXPECT_EQ(value(0, m), 0.0f);
  }
}

TEST_F(Randomize, ANameListPastTheWordsIsRefusedBeforeAnyChange) {
  loadArms(1);
  const Words argv({"x", "neck"});
  CaptureStderr();
  // With position 0 and a count of 3 the names would be words 1 to 3, but the list ends after word
  // 1. neck itself is valid and still must not be touched.
  EXPECT_EQ(bvh_PerturbJointAnglesRange(&motion, 3, 1.0f, 2.0f, 0, argv.span(), 0), 0);
  EXPECT_EQ(bvh_eraseJoints(&motion, 2, 1, argv.span(), 0), 0);
  GetCapturedStderr();
  EXPECT_EQ(motion.motionValues, original);
  // The erase flag is set apart from the values, so it needs a check of its own.
  EXPECT_EQ(motion.jointHierarchy[8].erase2DCoordinates, 0);
}

// The drawn number replaces the value and is not added to it, as the perturbing calls do. mID 13
// is the middle value of lelbow, so its neighbours 12 and 14 show that nothing else of the joint
// moved.
TEST_F(Randomize, SingleValueIsReplacedInEveryFrame) {
  loadArms(3);
  srand(kSeed);
  CaptureStderr();
  ASSERT_EQ(bvh_RandomizeSingleMIDInRange(&motion, 13, -1.0f, 1.0f), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "\033[32mAsked to randomize Joint lelbow (jID=3) using range -1.00 - 1.00 across 3 "
            "frames\n\033[0m");
  srand(kSeed);
  for (unsigned int f = 0; f < 3; f++) {
    EXPECT_EQ(value(f, 13), expectedUniform(-1.0f, 1.0f));
    EXPECT_EQ(value(f, 12), before(f, 12));
    EXPECT_EQ(value(f, 14), before(f, 14));
  }
}

TEST_F(Randomize, SingleValueBeyondTheFrameChangesNothingAndSaysSo) {
  loadArms(2);
  CaptureStderr();
  // Valid indices run from 0 to 23, which makes kArmsValues the first one past the frame.
  // Unchecked, it would land on value 0 of the next frame.
  EXPECT_EQ(bvh_RandomizeSingleMIDInRange(&motion, kArmsValues, 0.0f, 1.0f), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "\033[31mbvh_RandomizeSingleMIDInRange: mID 24 is not one of the 24 values of a "
            "frame, nothing changed\n\033[0m");
  EXPECT_EQ(motion.motionValues, original);
  BVH_MotionCapture empty;
  // A frame of a motion without a hierarchy has no values, so even mID 0 is out of range.
  EXPECT_EQ(bvh_RandomizeSingleMIDInRange(&empty, 0, 0.0f, 1.0f), 0);
}

TEST_F(Randomize, EraseZeroesTheJointAndFlagsItAndItsEndSite) {
  loadArms(3);
  const Words argv({"ossiform", "--eraseJoints", "1", "LElbow"});
  CaptureStderr();
  // The third argument asks for End Sites as well. Joint 4, the End Site of lelbow, has no
  // channels, so nothing is zeroed for it and only its flag changes.
  ASSERT_EQ(bvh_eraseJoints(&motion, 1, 1, argv.span(), 2), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "Asked to erase 1 Joint Angles\n"
            "Erasing : \033[32mLElbow \033[0m12 13 14 \033[32mEndSite_LElbow \033[0m\n");
  EXPECT_EQ(motion.jointHierarchy[3].erase2DCoordinates, 1);
  EXPECT_EQ(motion.jointHierarchy[4].erase2DCoordinates, 1);
  EXPECT_EQ(motion.jointHierarchy[2].erase2DCoordinates, 0);
  for (unsigned int f = 0; f < 3; f++)
    for (unsigned int m = 0; m < kArmsValues; m++)
      EXPECT_EQ(value(f, m), m >= 12 && m < 15 ? 0.0f : before(f, m)) << f << " " << m;
}

TEST_F(Randomize, EraseWithoutEndSitesAndWithAMissingName) {
  loadArms(1);
  const Words argv({"x", "lelbow", "tail"});
  CaptureStderr();
  // The result is 0 for the missing tail, but lelbow was erased all the same; with 0 as third
  // argument its End Site keeps its flag clear.
  EXPECT_EQ(bvh_eraseJoints(&motion, 2, 0, argv.span(), 0), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Asked to erase 2 Joint Angles\n"
            "Erasing : \033[32mlelbow \033[0m12 13 14 \033[31mtail(not found) \033[0m\n");
  EXPECT_EQ(motion.jointHierarchy[3].erase2DCoordinates, 1);
  EXPECT_EQ(motion.jointHierarchy[4].erase2DCoordinates, 0);
  EXPECT_EQ(value(0, 12), 0.0f);
}

TEST_F(Randomize, EqualPositionBoundsPlaceEveryFrameThereAndOnlyTheRotationVaries) {
  loadArms(4);
  const float position[3] = {-1.5f, 2.0f, -30.0f};
  const float minimumRotation[3] = {-90.0f, 0.0f, 10.0f};
  const float maximumRotation[3] = {90.0f, 45.0f, 20.0f};
  srand(kSeed);
  CaptureStderr();
  // The arguments go minimum position, minimum rotation, maximum position, maximum rotation. The
  // same array serves as both position bounds.
  ASSERT_EQ(
      bvh_RandomizePositionRotation(&motion, position, minimumRotation, position, maximumRotation),
      1);
  EXPECT_EQ(GetCapturedStderr(),
            "Randomizing Positions of 4 frames based on 3D coordinates\n"
            "min(-1.50,2.00,-30.00) max(-1.50,2.00,-30.00)\n"
            "Randomizing Rotations of 4 frames based on 3D coordinates\n"
            "min(-90.00,0.00,10.00)max(90.00,45.00,20.00)");
  // Equal bounds draw nothing, so the first draw after seeding belongs to the first rotation value
  // and not to a position.
  srand(kSeed);
  for (unsigned int f = 0; f < 4; f++) {
    EXPECT_EQ(value(f, 0), -1.5f);
    EXPECT_EQ(value(f, 1), 2.0f);
    EXPECT_EQ(value(f, 2), -30.0f);
    // The hip declares Z, Y, X rotation on values 3, 4, 5.
    EXPECT_EQ(value(f, 3), expectedUniform(-90.0f, 90.0f));
    EXPECT_EQ(value(f, 4), expectedUniform(0.0f, 45.0f));
    EXPECT_EQ(value(f, 5), expectedUniform(10.0f, 20.0f));
    for (unsigned int m = 6; m < kArmsValues; m++) EXPECT_EQ(value(f, m), before(f, m));
  }
}

// Two passes over the frames: the six position draws of both frames come first, then the six
// rotation draws. Two frames are the fewest that can tell this from drawing frame by frame.
TEST_F(Randomize, PositionsAreDrawnForAllFramesBeforeTheRotations) {
  loadArms(2);
  const float minimumPosition[3] = {0, 0, 0}, maximumPosition[3] = {1, 2, 3};
  const float minimumRotation[3] = {0, 0, 0}, maximumRotation[3] = {10, 20, 30};
  srand(kSeed);
  CaptureStderr();
  ASSERT_EQ(bvh_RandomizePositionRotation(&motion, minimumPosition, minimumRotation,
                                          maximumPosition, maximumRotation),
            1);
  GetCapturedStderr();
  srand(kSeed);
  for (unsigned int f = 0; f < 2; f++)
    for (unsigned int k = 0; k < 3; k++)
      EXPECT_EQ(value(f, k), expectedUniform(minimumPosition[k], maximumPosition[k]));
  for (unsigned int f = 0; f < 2; f++)
    for (unsigned int k = 0; k < 3; k++)
      EXPECT_EQ(value(f, 3 + k), expectedUniform(minimumRotation[k], maximumRotation[k]));
}

TEST_F(Randomize, ARootWithoutPositionChannelsRefusesThePlacement) {
  // Three rotation values per frame and nothing else, so the first value of a frame is an angle
  // and not an X position.
  load(edit_fixtures::rotationOnlyHierarchy(), 2, 3);
  const float p[3] = {0, 0, 0}, q[3] = {1, 1, 1};
  CaptureStderr();
  EXPECT_EQ(bvh_RandomizePositionRotation(&motion, p, p, q, q), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Randomizing Positions of 2 frames based on 3D coordinates\n"
            "min(0.00,0.00,0.00) max(1.00,1.00,1.00)\n"
            "bvh_RandomizePositionsBasedOn3D: Cannot be done without positional channels on root "
            "joint\n");
  EXPECT_EQ(motion.motionValues, original);
  // The two-range placement checks nothing, but a channel the root lacks is
  // never written (it would land on the frame's first value).
  const float far[3] = {5, 5, 5}, farther[3] = {6, 6, 6};
  CaptureStderr();
  // Both ranges place positions in 5 to 6 and rotations in 0 to 1, so the outcome is the same
  // whichever range is drawn for a frame.
  EXPECT_EQ(bvh_RandomizePositionRotation2Ranges(&motion, far, p, farther, q, far, p, farther, q),
            1);
  GetCapturedStderr();
  // A position written to the root by mistake would show up as a value of 5 or more.
  for (unsigned int f = 0; f < 2; f++) {
    for (unsigned int m = 0; m < 3; m++) {
      EXPECT_GE(value(f, m), 0.0f) << f << " " << m;
      EXPECT_LE(value(f, m), 1.0f) << f << " " << m;
    }
  }
}

// The root's rotation takes values 3 to 6 here. The three draws are still Euler angles, which are
// converted before they are stored, so the given ranges limit the angles and not the stored
// numbers.
TEST_F(Randomize, AQuaternionRootGetsItsFourRotationValuesFromEuler2Quaternions) {
  load(edit_fixtures::quaternionHierarchy(), 3, 10);
  const float minimumRotation[3] = {-30, -60, -90}, maximumRotation[3] = {30, 60, 90};
  srand(kSeed);
  CaptureStderr();
  ASSERT_EQ(bvh_RandomizeRotationsBasedOn3D(&motion, minimumRotation, maximumRotation), 1);
  GetCapturedStderr();
  srand(kSeed);
  for (unsigned int f = 0; f < 3; f++) {
    const float r0 = expectedUniform(-30, 30), r1 = expectedUniform(-60, 60),
                r2 = expectedUniform(-90, 90);
    // The draws enter in reverse order: the third becomes the first angle of the conversion.
    const float euler[3] = {r2, r1, r0};
    float q[4];
    euler2Quaternions(q, euler, qWqXqYqZ);
    for (unsigned int k = 0; k < 4; k++) EXPECT_EQ(value(f, 3 + k), q[k]) << f << " " << k;
    for (unsigned int m : {0u, 1u, 2u, 7u, 8u, 9u}) EXPECT_EQ(value(f, m), before(f, m));
  }
}

// The optical centre is exactly half the image size, 960 of 1920 and 540 of 1080, so a pixel and
// its mirror image lie equally far from it.
struct DefaultCamera {
  float fX = 582.18396f, fY = 582.5292f, cX = 960.0f, cY = 540.0f;
  unsigned int width = 1920, height = 1080;
};

TEST_F(Randomize, PlacementFromTheImageKeepsTheRootBehindTheCentralRegion) {
  constexpr unsigned int kFrames = 2000;
  loadArms(kFrames);
  const DefaultCamera camera;
  const float minimumRotation[3] = {-10, -20, -30}, maximumRotation[3] = {10, 20, 30};
  // The depths are negative and the minimum is the larger number; the draw swaps such bounds, so
  // the depths fall between -300 and -100.
  const float minimumDepth = -100.0f, maximumDepth = -300.0f;
  srand(kSeed);
  CaptureStderr();
  ASSERT_EQ(bvh_RandomizePositionFrom2D(&motion, minimumRotation, maximumRotation, minimumDepth,
                                        maximumDepth, camera.fX, camera.fY, camera.cX, camera.cY,
                                        camera.width, camera.height),
            1);
  EXPECT_EQ(GetCapturedStderr(),
            "Randomizing 2000 frames  using 2D randomizations \n"
            "Randomizing Rotations of 2000 frames based on 3D coordinates\n"
            "min(-10.00,-20.00,-30.00)max(10.00,20.00,30.00)");
  srand(kSeed);
  unsigned int xLow = 10000, xHigh = 0, yLow = 10000, yHigh = 0;
  for (unsigned int f = 0; f < kFrames; f++) {
    // Three draws per frame, in the order depth, column, row. Another order would give each of
    // them the wrong number.
    const float depth = expectedUniform(minimumDepth, maximumDepth);
    // Leaves a margin of 274 columns on either side: 1920 - 2 * 274 = 1372 choices, from 274 to
    // 1645. The rows go the same way, 1080 - 2 * 270 = 540 choices from 270 to 809.
    const unsigned int x2D = 274 + static_cast<unsigned int>(rand()) % 1372;
    const unsigned int y2D = 270 + static_cast<unsigned int>(rand()) % 540;
    xLow = std::min(xLow, x2D), xHigh = std::max(xHigh, x2D);
    yLow = std::min(yLow, y2D), yHigh = std::max(yHigh, y2D);
    // The pinhole projection solved for X: the distance from the centre in pixels times depth over
    // focal length. Column 960 gives X = 0 at any depth.
    ASSERT_EQ(value(f, 0), (static_cast<float>(x2D) - camera.cX) * (depth / camera.fX)) << f;
    ASSERT_EQ(value(f, 1), (static_cast<float>(y2D) - camera.cY) * (depth / camera.fY)) << f;
    ASSERT_EQ(value(f, 2), depth) << f;
    // Projecting the root back lands on that pixel.
    EXPECT_NEAR(value(f, 0) / (depth / camera.fX) + camera.cX, x2D, 1e-2);
  }
  EXPECT_GE(xLow, 274u);
  EXPECT_LE(xHigh, 1645u);
  EXPECT_GE(yLow, 270u);
  EXPECT_LE(yHigh, 809u);
  // The rotations need a loop of their own, because they are drawn only after all frames have been
  // placed.
  for (unsigned int f = 0; f < kFrames; f++) {
    ASSERT_EQ(value(f, 3), expectedUniform(-10, 10));
    ASSERT_EQ(value(f, 4), expectedUniform(-20, 20));
    ASSERT_EQ(value(f, 5), expectedUniform(-30, 30));
  }
}

TEST_F(Randomize, PlacementFromAnImageWithoutPixelsChangesNothing) {
  loadArms(2);
  const float r[3] = {0, 0, 0};
  // Either side being 0 is enough to refuse, since the pixel is chosen by a remainder and a
  // division by zero must not happen.
  for (const auto& size : {std::pair{0u, 1080u}, std::pair{1920u, 0u}}) {
    CaptureStderr();
    EXPECT_EQ(bvh_RandomizePositionFrom2D(&motion, r, r, -10, -20, 500, 500, 0, 0, size.first,
                                          size.second),
              0);
    EXPECT_EQ(
        GetCapturedStderr(),
        "Randomizing 2 frames  using 2D randomizations \n\033[31mbvh_RandomizePositionFrom2D: "
        "an image of " +
            std::to_string(size.first) + "x" + std::to_string(size.second) +
            " pixels has no pixel to place the root behind, nothing changed\n\033[0m");
    CaptureStderr();
    EXPECT_EQ(bvh_RandomizePositionFrom2DRotation2Ranges(&motion, r, r, r, r, -10, -20, 500, 500, 0,
                                                         0, size.first, size.second),
              0);
    GetCapturedStderr();
    EXPECT_EQ(motion.motionValues, original);
  }
  // A one-pixel image has exactly one pixel to choose, 0, whose mirror
  // 1 - 0 the root is put behind: with the centre at (-1, -2) and the depth
  // -10, x = -1 + 500 X / 10 = 1 for X = (-1 - 1) * (-10 / 500).
  srand(kSeed);
  CaptureStderr();
  EXPECT_EQ(bvh_RandomizePositionFrom2D(&motion, r, r, -10, -10, 500, 500, -1, -2, 1, 1), 1);
  GetCapturedStderr();
  // The column is mirrored before use, the row is not: x takes cX - (width - r), y takes r - cY
  // for a draw r. With a centred camera this can't be seen, as 960 - (1920 - r) equals r - 960,
  // hence the odd centre here.
  EXPECT_EQ(value(1, 0), (-1.0f - 1.0f) * (-10.0f / 500.0f));
  EXPECT_EQ(value(1, 1), (0.0f + 2.0f) * (-10.0f / 500.0f));
}

// Seven draws per frame: one for the range, three for the rotation, three for the position.
// Rotation comes before position, the reverse of the one-range placement.
TEST_F(Randomize, TwoRangePlacementDrawsTheRangeThenRotationThenPosition) {
  constexpr unsigned int kFrames = 200;
  loadArms(kFrames);
  const float minimumPositionA[3] = {1, 1, 1}, maximumPositionA[3] = {2, 2, 2};
  const float minimumRotationA[3] = {10, 10, 10}, maximumRotationA[3] = {20, 20, 20};
  const float minimumPositionB[3] = {-2, -2, -2}, maximumPositionB[3] = {-1, -1, -1};
  const float minimumRotationB[3] = {-20, -20, -20}, maximumRotationB[3] = {-10, -10, -10};
  srand(kSeed);
  CaptureStderr();
  ASSERT_EQ(bvh_RandomizePositionRotation2Ranges(
                &motion, minimumPositionA, minimumRotationA, maximumPositionA, maximumRotationA,
                minimumPositionB, minimumRotationB, maximumPositionB, maximumRotationB),
            1);
  EXPECT_EQ(GetCapturedStderr(),
            "Randomizing 200 frames at two ranges\nRange A\n"
            "min(Pos[1.00,1.00,1.00],Rot[10.00,10.00,10.00])\n"
            "max(Pos[2.00,2.00,2.00],Rot[20.00,20.00,20.00])\nRange B\n"
            "min(Pos[-2.00,-2.00,-2.00],Rot[-20.00,-20.00,-20.00])\n"
            "max(Pos[-1.00,-1.00,-1.00],Rot[-10.00,-10.00,-10.00])\n");
  srand(kSeed);
  unsigned int framesA = 0;
  for (unsigned int f = 0; f < kFrames; f++) {
    // One choice covers rotation and position together, so a frame never mixes the rotation of A
    // with the position of B.
    const bool a = expectedHalf() < 0.5f;
    framesA += a;
    const float* minimumRotation = a ? minimumRotationA : minimumRotationB;
    const float* maximumRotation = a ? maximumRotationA : maximumRotationB;
    const float* minimumPosition = a ? minimumPositionA : minimumPositionB;
    const float* maximumPosition = a ? maximumPositionA : maximumPositionB;
    for (unsigned int k = 0; k < 3; k++)
      ASSERT_EQ(value(f, 3 + k), expectedUniform(minimumRotation[k], maximumRotation[k]));
    for (unsigned int k = 0; k < 3; k++)
      ASSERT_EQ(value(f, k), expectedUniform(minimumPosition[k], maximumPosition[k]));
    // The positions of A are positive and those of B negative, so the sign alone tells which range
    // the frame came from.
    EXPECT_EQ(value(f, 0) > 0, a) << f;
  }
  // Both ranges have to turn up among the 200 frames, otherwise one branch would go unchecked.
  EXPECT_GT(framesA, 0u);
  EXPECT_LT(framesA, kFrames);
}

TEST_F(Randomize, TwoRangePlacementFromTheImageRedrawsEachRotationFromRangeAOrB) {
  constexpr unsigned int kFrames = 200;
  loadArms(kFrames);
  const DefaultCamera camera;
  const float minimumRotationA[3] = {10, 10, 10}, maximumRotationA[3] = {20, 20, 20};
  const float minimumRotationB[3] = {-20, -20, -20}, maximumRotationB[3] = {-10, -10, -10};
  srand(kSeed);
  CaptureStderr();
  ASSERT_EQ(bvh_RandomizePositionFrom2DRotation2Ranges(&motion, minimumRotationA, maximumRotationA,
                                                       minimumRotationB, maximumRotationB, -100,
                                                       -200, camera.fX, camera.fY, camera.cX,
                                                       camera.cY, camera.width, camera.height),
            1);
  const std::string err = GetCapturedStderr();
  // rfind with start position 0 can match only at the beginning, so this tests a prefix; the rest
  // of the output is left open.
  EXPECT_EQ(err.rfind("Randomizing 200 frames at two ranges\n"
                      "Randomizing 200 frames  using 2D randomizations \n",
                      0),
            0u);
  srand(kSeed);
  for (unsigned int f = 0; f < kFrames; f++) {
    const float depth = expectedUniform(-100, -200);
    // The draws for column and row are thrown away. Only the depth is compared here, but the
    // sequence has to advance by three per frame.
    rand();
    rand();
    ASSERT_EQ(value(f, 2), depth);
  }
  // The one-range placement runs first and draws rotations from range A, which are then
  // overwritten. Their 200 * 3 = 600 draws have to be used up before the final ones can be
  // predicted.
  for (unsigned int f = 0; f < kFrames; f++)
    for (unsigned int k = 0; k < 3; k++) expectedUniform(minimumRotationA[k], maximumRotationA[k]);
  unsigned int framesA = 0;
  for (unsigned int f = 0; f < kFrames; f++) {
    const bool a = expectedHalf() < 0.5f;
    framesA += a;
    for (unsigned int k = 0; k < 3; k++)
      ASSERT_EQ(value(f, 3 + k), a ? expectedUniform(minimumRotationA[k], maximumRotationA[k])
                                   : expectedUniform(minimumRotationB[k], maximumRotationB[k]));
  }
  EXPECT_GT(framesA, 0u);
  EXPECT_LT(framesA, kFrames);
}

}  // namespace
