// The gimbal-lock filter, the joint-distance rule filter and its probe.
#include "MotionCaptureLoader/edit/bvh_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Library/MotionCaptureLoader/edit/edit_fixtures.h"
#include "MotionCaptureLoader/calculate/bvh_frameProjection.h"
#include "matrix/simpleRenderer.h"

namespace {

using edit_fixtures::kArmsValues;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Checks two filters that delete frames from a motion, and a probe that reports what the rule
// filter would match without changing anything. The expected result is worked out separately:
// gimbal-locked frames by a small predicate, joint distances either by projecting each frame
// through the same renderer settings or by pinhole arithmetic done by hand. Rule tests build a
// list of command-line words holding forced root position, forced rotation, image size, focal
// lengths, rule count and then four words per rule. The words are plain pointers, so the strings
// behind them must outlive the call. Surviving frames are compared with copies taken before
// filtering.
BVH_MotionCapture armsWith(unsigned int frames) {
  BVH_MotionCapture motion;
  edit_fixtures::loadFixture(
      edit_fixtures::armsHierarchy() + edit_fixtures::motionSection(frames, kArmsValues), &motion);
  return motion;
}

std::vector<float> frameOf(const BVH_MotionCapture& motion, unsigned int f) {
  // Returns a copy, so a frame saved before filtering stays valid after the filter moves or drops
  // frames in the motion.
  const auto start = motion.motionValues.begin() + f * motion.numberOfValuesPerFrame;
  return {start, start + motion.numberOfValuesPerFrame};
}

// A value counts as gimbal-locked when it is above 45 and its distance to the
// nearest multiple of 90 is at most the threshold.
bool lockedValue(float value, float threshold) {
  // Without this test 0 and -90 would count, since both are exact multiples of 90. Values above 45
  // have 90 or a higher multiple as their nearest.
  if (!(value > 45)) return false;
  const double v = value;
  // For 94.9 the quotient rounds to 1, the nearest multiple is 90 and the distance is 4.9, which
  // is locked at threshold 5. For 85 the distance is exactly 5 and still counts, while 84 does
  // not.
  const double nearest = 90.0 * std::round(v / 90.0);
  return std::fabs(v - nearest) <= threshold;
}

// Builds the exact text expected when at least one frame goes, colour codes included. For 2 marked
// frames out of 5 it reads 2/5 (40.00%) and says that 5 frames became 3. With nothing marked the
// filter prints a different line.
std::string gimbalRemovalMessage(unsigned int marked, unsigned int frames) {
  char text[300];
  std::snprintf(text, sizeof text,
                "\033[33m%u/%u (%0.2f%%) frames match gimbal check rules and will be "
                "hidden..\n\033[0m\033[32mBVH had %u frames and now \033[0m\033[32mit has %u "
                "frames \n\033[0m",
                marked, frames, static_cast<float>(marked) * 100.0f / static_cast<float>(frames),
                frames, frames - marked);
  return text;
}

TEST(GimbalFilter, RemovesExactlyTheFramesCountedIndependently) {
  // The values sit just inside, on and just outside the limits around multiples of 90, with zero
  // and negative angles added. There are 32 of them, so 60 frames use each at least once.
  const float candidates[] = {0,   44,  45,  46,   84,    85,  86,  89.5f, 90,  91,  94.9f,
                              95,  96,  135, 174,  175,   180, 185, 186,   270, 271, 359.99f,
                              360, -90, -95, -180, 30.5f, 100, 265, 266,   450, 12};
  constexpr unsigned int kFrames = 60;
  for (const float threshold : {0.0f, 5.0f}) {
    BVH_MotionCapture motion = armsWith(kFrames);
    // Each frame gets one candidate at an examined index; the root's six
    // values get a locked angle that must not count.
    for (unsigned int f = 0; f < kFrames; f++) {
      float* frame = motion.motionValues.data() + f * kArmsValues;
      for (unsigned int m = 0; m < kArmsValues; m++) frame[m] = 10.0f;
      // This angle is locked at either threshold. If the filter looked at the root's values, it
      // would remove all 60 frames and the count below would not match.
      frame[3] = 90.0f;
      // Steps of 7 through the 18 examined values reach each of them within 18 frames, because 7
      // and 18 share no factor: frames 0, 1, 2 and 3 use indexes 6, 13, 20 and 9. A filter that
      // skipped an index at either end would miss a locked frame.
      frame[6 + (f * 7) % (kArmsValues - 6)] = candidates[f % std::size(candidates)];
    }
    std::vector<std::vector<float>> kept;
    unsigned int locked = 0;
    for (unsigned int f = 0; f < kFrames; f++) {
      const std::vector<float> frame = frameOf(motion, f);
      bool any = false;
      // Starts at 6 to leave out the root, and one locked value is enough to condemn the frame. At
      // threshold 0 this marks 9 of the 60 frames.
      for (unsigned int m = 6; m < kArmsValues; m++) any = any || lockedValue(frame[m], threshold);
      if (any)
        locked++;
      else
        kept.push_back(frame);
    }
    // Guards the test itself: with no locked frame the filter prints another message and the
    // comparisons below would prove little.
    ASSERT_GT(locked, 0u);
    CaptureStderr();
    ASSERT_EQ(filterOutPosesThatAreGimbalLocked(&motion, threshold), 1);
    EXPECT_EQ(GetCapturedStderr(), gimbalRemovalMessage(locked, kFrames)) << threshold;
    ASSERT_EQ(motion.numberOfFrames, kFrames - locked);
    // Comparing in sequence also requires the survivors to keep their original order and to be
    // packed without gaps.
    for (unsigned int f = 0; f < motion.numberOfFrames; f++)
      EXPECT_EQ(frameOf(motion, f), kept[f]) << threshold << " frame " << f;
  }
}

TEST(GimbalFilter, AtThresholdZeroOnlyPositiveExactMultiplesCount) {
  BVH_MotionCapture motion = armsWith(5);
  // The two neighbours of 90 show that threshold 0 allows no tolerance, and -90 that the sign
  // matters. Frames 0 and 2 go, so old frames 1, 3 and 4 must become frames 0, 1 and 2.
  const float values[] = {90.0f, 90.001f, 180.0f, -90.0f, 89.999f};
  for (unsigned int f = 0; f < 5; f++) {
    for (unsigned int m = 0; m < kArmsValues; m++) motion.motionValues[f * kArmsValues + m] = 0;
    motion.motionValues[f * kArmsValues + 12] = values[f];
  }
  CaptureStderr();
  ASSERT_EQ(filterOutPosesThatAreGimbalLocked(&motion, 0.0f), 1);
  EXPECT_EQ(GetCapturedStderr(), gimbalRemovalMessage(2, 5));
  ASSERT_EQ(motion.numberOfFrames, 3u);
  EXPECT_EQ(motion.motionValues[12], 90.001f);
  EXPECT_EQ(motion.motionValues[kArmsValues + 12], -90.0f);
  EXPECT_EQ(motion.motionValues[2 * kArmsValues + 12], 89.999f);
}

TEST(GimbalFilter, OnlyTheSixRootValuesAreNeverExamined) {
  BVH_MotionCapture motion;
  // This skeleton has no values beyond the root's six, so the examined range is empty. The frames
  // are filled with multiples of 90 that would be removed anywhere else.
  edit_fixtures::loadFixture(
      "HIERARCHY\nROOT hip\n{\n OFFSET 0 0 0\n"
      " CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
      " End Site\n {\n  OFFSET 0 5 0\n }\n}\n"
      "MOTION\nFrames: 3\nFrame Time: 0.04\n90 180 270 90 90 90\n0 0 0 0 0 0\n90 90 90 90 90 90\n",
      &motion);
  const std::vector<float> before = motion.motionValues;
  CaptureStderr();
  ASSERT_EQ(filterOutPosesThatAreGimbalLocked(&motion, 5.0f), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "\033[32mNo frames matches our gimbal check rules ( 90 +- 5.00 )\n\033[0m");
  EXPECT_EQ(motion.numberOfFrames, 3u);
  EXPECT_EQ(motion.motionValues, before);
}

TEST(GimbalFilter, NothingLoadedIsRefused) {
  // A capture without motion values is refused with a return of 0, unlike a loaded motion without
  // matches, which returns 1.
  BVH_MotionCapture motion;
  CaptureStderr();
  EXPECT_EQ(filterOutPosesThatAreGimbalLocked(&motion, 5.0f), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "\033[31mfilterOutPosesThatAreGimbalLocked: No motion values detected, have you "
            "loaded a file?\n\033[0m");
}

// The rule words as the command line gives them, with the root forced to
// stand 3 metres in front of the default-sized camera.
struct RuleWords {
  // Ten words in fixed order: position X, Y, Z, rotation X, Y, Z, image width and height, then the
  // two focal lengths. The helper that measures distances repeats these numbers in its own code,
  // so change both together or the expected distances will no longer fit.
  std::vector<std::string> text = {"0", "0",    "-300", "0",         "0",
                                   "0", "1920", "1080", "582.18396", "582.5292"};
  // Appends the count as given and does not compare it with the rules added afterwards, which lets
  // a test announce a rule that never follows.
  RuleWords& rules(unsigned int n) {
    text.push_back(std::to_string(n));
    return *this;
  }
  RuleWords& rule(const std::string& a, const std::string& b, float lo, float hi) {
    char number[40];
    text.push_back(a);
    text.push_back(b);
    // Nine significant digits are enough for a float to survive the trip through text unchanged.
    // The band tests need this, since some of their limits are a single float step away from a
    // measured distance.
    std::snprintf(number, sizeof number, "%.9g", lo);
    text.push_back(number);
    std::snprintf(number, sizeof number, "%.9g", hi);
    text.push_back(number);
    return *this;
  }
  // The words point into `text`: a temporary's words would dangle.
  std::vector<const char*> words() && = delete;
  std::vector<const char*> words() const& {
    std::vector<const char*> w;
    // The loop takes each string by reference because the pointer must refer to the stored text; a
    // copy would be gone at the end of the step. Adding more words later can move the strings, so
    // take the pointers last.
    for (const std::string& s : text) w.push_back(s.c_str());
    return w;
  }
};

// The pixel distance of two joints in every frame, measured through the same
// forced projection the filter uses.
std::vector<float> distances(BVH_MotionCapture& motion, BVHJointID a, BVHJointID b) {
  simpleRenderer renderer{};
  CaptureStderr();
  simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
  simpleRendererInitialize(&renderer);
  const float position[3] = {0, 0, -300}, rotation[3] = {0, 0, 0};
  auto transform = std::make_unique<BVH_Transform>();
  std::vector<float> d;
  for (unsigned int f = 0; f < motion.numberOfFrames; f++) {
    // The projection is forced to the placement that the rule words carry, so the stored root
    // position does not affect the measured distance. The transform is reused, which is why it is
    // cleaned after each frame.
    EXPECT_EQ(performPointProjectionsForFrameForcingPositionAndRotation(
                  &motion, transform.get(), f, &renderer, position, rotation, 0, 0),
              1);
    d.push_back(getDistanceBetweenJoints(transform.get(), a, b));
    bvh_cleanTransform(&motion, transform.get());
  }
  GetCapturedStderr();
  return d;
}

std::string rendererLine() {
  simpleRenderer renderer{};
  // Records what the renderer prints at start-up so that the tests need not spell it out.
  // GoogleTest allows one stderr capture at a time, so call this before starting the capture of
  // the code under test.
  CaptureStderr();
  simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
  simpleRendererInitialize(&renderer);
  return GetCapturedStderr();
}

TEST(DistanceBetweenJoints, IsThePixelDistanceOfTheTwoProjections) {
  auto transform = std::make_unique<BVH_Transform>();
  // The points differ by 3 and 4 pixels, which gives a distance of exactly 5 in either order. The
  // last check uses the first joint index past the table and expects 0.
  transform->joint[2].pos2D[0] = 10, transform->joint[2].pos2D[1] = 20;
  transform->joint[5].pos2D[0] = 13, transform->joint[5].pos2D[1] = 24;
  EXPECT_EQ(getDistanceBetweenJoints(transform.get(), 2, 5), 5.0f);
  EXPECT_EQ(getDistanceBetweenJoints(transform.get(), 5, 2), 5.0f);
  EXPECT_EQ(getDistanceBetweenJoints(transform.get(), 2, BVH_TRANSFORM_MAX_JOINTS), 0.0f);
}

TEST(RuleFilter, WithNoRulesEveryProjectedFrameIsRemoved) {
  BVH_MotionCapture motion = armsWith(4);
  // A frame is removed when it meets all rules, and with a count of zero there is none it could
  // fail, so all four frames go.
  const RuleWords wordsText = RuleWords().rules(0);
  const std::vector<const char*> words = wordsText.words();
  const std::string renderer = rendererLine();
  CaptureStderr();
  ASSERT_EQ(filterOutPosesThatAreCloseToRules(&motion, words), 1);
  EXPECT_EQ(GetCapturedStderr(),
            renderer +
                "\033[32m4/4 (100.00%) frames match rules and will be hidden..\n\033[0m"
                "\033[32mBVH had 4 frames and now \033[0m\033[32mit has 0 frames \n\033[0m");
  EXPECT_EQ(motion.numberOfFrames, 0u);
}

TEST(RuleFilter, ARuleNamingAMissingJointNeverApplies) {
  BVH_MotionCapture motion = armsWith(3);
  const std::vector<float> before = motion.motionValues;
  // The band from 0 to a billion would take in practically any distance, so if the frames stay, it
  // is because the joint was not found and not because of the limits.
  const RuleWords wordsText = RuleWords().rules(1).rule("lelbow", "tail", 0, 1e9f);
  const std::vector<const char*> words = wordsText.words();
  const std::string renderer = rendererLine();
  CaptureStderr();
  ASSERT_EQ(filterOutPosesThatAreCloseToRules(&motion, words), 1);
  EXPECT_EQ(GetCapturedStderr(), renderer + "\033[32mNo frames matches our rules\n\033[0m");
  EXPECT_EQ(motion.numberOfFrames, 3u);
  EXPECT_EQ(motion.motionValues, before);
}

TEST(RuleFilter, DistancesOnTheEdgesOfABandDoNotMatch) {
  constexpr BVHJointID kLeftHand = 4, kRightHand = 7;  // the two arm End Sites
  BVH_MotionCapture probe = armsWith(6);
  const std::vector<float> d = distances(probe, kLeftHand, kRightHand);
  // A clearly positive distance keeps the band from 0 to d[2] from being empty and leaves room for
  // the float step below it.
  ASSERT_GT(d[2], 1.0f);
  struct Band {
    float lo, hi;
  };
  // Frame 2 sits exactly on the lower limit, then exactly on the upper one, and must survive both.
  // The third band is one float step wider on each side and must catch it; the fourth is wide
  // enough for ordinary distances.
  const Band bands[] = {{d[2], d[2] + 1000},
                        {0, d[2]},
                        {std::nextafter(d[2], 0.0f), std::nextafter(d[2], 1e9f)},
                        {0, 1e9f}};
  for (const Band& band : bands) {
    BVH_MotionCapture motion = armsWith(6);
    std::vector<std::vector<float>> kept;
    unsigned int inside = 0;
    for (unsigned int f = 0; f < 6; f++) {
      // Both comparisons are strict, matching the rule under test. Using <= here would expect
      // frame 2 to be removed by the first two bands.
      if (band.lo < d[f] && d[f] < band.hi)
        inside++;
      else
        kept.push_back(frameOf(motion, f));
    }
    // Both names are looked up without regard to case.
    const RuleWords wordsText =
        RuleWords().rules(1).rule("EndSite_LElbow", "endsite_relbow", band.lo, band.hi);
    const std::vector<const char*> words = wordsText.words();
    CaptureStderr();
    ASSERT_EQ(filterOutPosesThatAreCloseToRules(&motion, words), 1);
    GetCapturedStderr();
    ASSERT_EQ(motion.numberOfFrames, 6 - inside) << band.lo << " " << band.hi;
    // The kept frames keep their stored root placement.
    for (unsigned int f = 0; f < motion.numberOfFrames; f++) EXPECT_EQ(frameOf(motion, f), kept[f]);
  }
}

TEST(RuleFilter, AFrameMustMatchEveryRule) {
  BVH_MotionCapture motion = armsWith(5);
  const std::vector<float> hands = distances(motion, 4, 7);
  const std::vector<float> elbows = distances(motion, 3, 6);
  // Rule one holds in frames 0 and 1 only, rule two in every frame.
  const float lo = std::min(hands[0], hands[1]), hi = std::max(hands[0], hands[1]);
  unsigned int inside = 0;
  // Adds 1 for each frame inside the band, so a later frame that happens to lie between the two
  // limits is counted as well.
  for (float h : hands) inside += std::nextafter(lo, 0.0f) < h && h < std::nextafter(hi, 1e9f);
  const RuleWords wordsText = RuleWords()
                                  .rules(2)
                                  .rule("endsite_lelbow", "endsite_relbow",
                                        std::nextafter(lo, 0.0f), std::nextafter(hi, 1e9f))
                                  .rule("lelbow", "relbow", 0, 1e9f);
  const std::vector<const char*> words = wordsText.words();
  CaptureStderr();
  ASSERT_EQ(filterOutPosesThatAreCloseToRules(&motion, words), 1);
  GetCapturedStderr();
  EXPECT_EQ(motion.numberOfFrames, 5 - inside);
  EXPECT_GE(inside, 2u);
  // The second rule's lower limit is 0 and excluded, so elbows that projected onto the same pixel
  // would fail it.
  EXPECT_GT(elbows[0], 0.0f);
}

TEST(RuleFilter, TooFewWordsAreRefusedWithNothingChanged) {
  BVH_MotionCapture motion = armsWith(2);
  struct Case {
    std::vector<const char*> words;
    const char* filterMessage;
    const char* probeMessage;
  };
  // These word lists are named variables because the cases store pointers into their strings. The
  // three lists stop short in different ways: no rule count at all, a count of 1 with no rule
  // after it, and a count of -1.
  const RuleWords tenWords;
  const RuleWords oneRuleMissing = RuleWords().rules(1);
  const RuleWords negative = RuleWords().rules(0);
  RuleWords negativeCount = negative;
  negativeCount.text.back() = "-1";
  const Case cases[] = {
      {tenWords.words(), "filterOutPosesThatAreCloseToRules: Too few arguments..\n",
       "probeForFilterRules: Too few arguments..\n"},
      {oneRuleMissing.words(), "filterOutPosesThatAreCloseToRules: Too few arguments at rules..\n",
       "probeForFilterRules: Too few arguments at rules..\n"},
      {negativeCount.words(), "filterOutPosesThatAreCloseToRules: Too few arguments at rules..\n",
       "probeForFilterRules: Too few arguments at rules..\n"},
  };
  for (const Case& c : cases) {
    CaptureStderr();
    EXPECT_EQ(filterOutPosesThatAreCloseToRules(&motion, c.words), 0);
    EXPECT_EQ(GetCapturedStderr(), c.filterMessage);
    CaptureStderr();
    EXPECT_EQ(probeForFilterRules(&motion, c.words), 0);
    const std::string err = GetCapturedStderr();
    // The probe prints the words it was given before it complains, so the end of its output is
    // compared instead of the whole text.
    EXPECT_EQ(err.substr(err.size() - std::string(c.probeMessage).size()), c.probeMessage);
    EXPECT_EQ(motion.numberOfFrames, 2u);
  }
}

// A root with two one-bone limbs: "left" 20 units along X and "up" 30 units
// along Y, their own rotations zero. The stored root placement of both frames
// is far from the forced one, so only the forced placement can give the
// distances below.
BVH_MotionCapture twoLimbs() {
  BVH_MotionCapture motion;
  edit_fixtures::loadFixture(
      "HIERARCHY\nROOT hip\n{\n OFFSET 0 0 0\n"
      " CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
      " JOINT left\n {\n  OFFSET 20 0 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
      "  End Site\n  {\n   OFFSET 1 0 0\n  }\n }\n"
      " JOINT up\n {\n  OFFSET 0 30 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
      "  End Site\n  {\n   OFFSET 0 1 0\n  }\n }\n}\n"
      "MOTION\nFrames: 2\nFrame Time: 0.04\n"
      "7 8 900 11 12 13 0 0 0 0 0 0\n-7 -8 -900 -11 -12 -13 0 0 0 0 0 0\n",
      &motion);
  return motion;
}

// The pinhole of a 1000 x 800 image with fx 500 and fy 400 and the principal
// point in its centre: x = cx + fx * X / -Z, y = cy - fy * Y / -Z.
double pinholeDistance(const double a[3], const double b[3]) {
  // The camera looks along negative Z, so -Z is the depth. For the first case below, (30, -20,
  // -250) lands on (560, 432) and (10, -20, -220) on about (522.73, 436.36), which are about 37.53
  // pixels apart.
  const double cx = 500, cy = 400, fx = 500, fy = 400;
  const double xA = cx + fx * a[0] / -a[2], yA = cy - fy * a[1] / -a[2];
  const double xB = cx + fx * b[0] / -b[2], yB = cy - fy * b[1] / -b[2];
  return std::sqrt((xA - xB) * (xA - xB) + (yA - yB) * (yA - yB));
}

// The distance the probe printed for its first rule in frame `frame`.
double probedDistance(const std::string& err, unsigned int frame) {
  // The key holds the joint names with the capitals used in the rule words, because the probe
  // prints them as they were given.
  const std::string key = "Frame " + std::to_string(frame) + " -> Distance(LEFT,Up) = ";
  const std::size_t at = err.find(key);
  // A real distance cannot be negative, so -1 makes the comparison in the caller fail when the
  // line is missing.
  if (at == std::string::npos) return -1;
  return std::stod(err.substr(at + key.size()));
}

std::vector<const char*> pointersTo(const std::vector<std::string>& text) {
  // The returned pointers refer to the caller's strings, so that vector must stay alive and
  // unchanged while the words are in use.
  std::vector<const char*> words;
  for (const std::string& w : text) words.push_back(w.c_str());
  return words;
}

TEST(RuleFilter, DistancesOfAForcedRotationThroughAGivenCamera) {
  // The root is forced to (10, -20, -250) and turned 90 degrees about one
  // axis at a time; the limb ends, worked out by hand, are
  //   about X: left (30, -20, -250), up (10, -20, -220)
  //   about Y: left (10, -20, -270), up (10, 10, -250)
  //   about Z: left (10, 0, -250),   up (-20, -20, -250)
  // and, with X 90, Y 180 and Z 270 turned in the root's order Z X Y,
  // R = Rz(270) Rx(90) Ry(180) takes (20, 0, 0) to (0, 20, 0) and (0, 30, 0)
  // to (0, 0, 30): left (10, 0, -250), up (10, -20, -220).
  struct Case {
    const char* name;
    // The words give the angles as X, Y, Z, although the root applies them in its channel order Z,
    // X, Y. The case with three different angles would expose a mix-up that the single-axis cases
    // cannot.
    const char* rotation[3];
    double left[3], up[3];
  };
  const Case cases[] = {
      {"about X", {"90", "0", "0"}, {30, -20, -250}, {10, -20, -220}},
      {"about Y", {"0", "90", "0"}, {10, -20, -270}, {10, 10, -250}},
      {"about Z", {"0", "0", "90"}, {10, 0, -250}, {-20, -20, -250}},
      {"about all three", {"90", "180", "270"}, {10, 0, -250}, {10, -20, -220}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double d = pinholeDistance(c.left, c.up);
    char lo[32], hi[32];
    // A band of a quarter pixel around the expected distance is wide enough for float rounding and
    // narrow enough that a wrong rotation is unlikely to pass.
    std::snprintf(lo, sizeof lo, "%.6f", d - 0.25);
    std::snprintf(hi, sizeof hi, "%.6f", d + 0.25);
    const std::vector<std::string> text = {"10",   "-20", "-250", c.rotation[0], c.rotation[1],
                                           c.rotation[2], "1000", "800", "500", "400", "1",
                                           "LEFT", "Up", lo, hi};
    const std::vector<const char*> words = pointersTo(text);

    BVH_MotionCapture probed = twoLimbs();
    CaptureStderr();
    ASSERT_EQ(probeForFilterRules(&probed, words), 1);
    const std::string err = GetCapturedStderr();
    // The principal point is not among the words: it is expected at half the image size, 500 and
    // 400 here.
    EXPECT_NE(err.find("buildOpenGLProjectionForIntrinsics: img(1000x800) fx 500.00, fy 400.00, "
                       "cx 500.00, cy 400.00\n"),
              std::string::npos)
        << err;
    // The same distance in both frames: their stored placements play no part.
    EXPECT_NEAR(probedDistance(err, 0), d, 0.006) << err;
    EXPECT_NEAR(probedDistance(err, 1), d, 0.006) << err;
    EXPECT_NE(err.find("\033[32mFrame 1 Matches..\n\033[0m"), std::string::npos) << err;

    // A fresh capture goes to the filter with the same words, and it must remove both frames that
    // the probe's distances place inside the band.
    BVH_MotionCapture filtered = twoLimbs();
    CaptureStderr();
    ASSERT_EQ(filterOutPosesThatAreCloseToRules(&filtered, words), 1);
    GetCapturedStderr();
    EXPECT_EQ(filtered.numberOfFrames, 0u);
  }
}

// The image size and the rule count are read as the other command-line
// integers are, by their longest numeric prefix. Each row names what the
// digit-collecting rule of the reader would make of the words instead.
TEST(RuleFilter, IntegerWordsAreReadByTheirLongestNumericPrefix) {
  struct Case {
    const char *width, *height, *count;
    unsigned int expectedWidth, expectedHeight, expectedCount;
  };
  // After each row: what the digit-collecting rule would read.
  const Case cases[] = {
      {"1000", "800", "1", 1000, 800, 1},
      {"1000.9", "800.5", "1.5", 1000, 800, 1},  // 10009 x 8005, 15 rules: too few words
      {"1000abc", " 800", "+1", 1000, 800, 1},   // the same
      {"1e3", "8e2", "0x1", 1, 8, 0},            // 13 x 82, 1 rule
      {"01000", "800-", "0.9", 1000, 800, 0},    // 1000 x -800, 9 rules: too few words
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " " + c.height + " " + c.count);
    // A band that the distance never falls in: with one rule no frame
    // matches, with none every frame does.
    const std::vector<std::string> text = {"0",     "0",     "-250", "0",      "0",
                                           "0",     c.width, c.height, "500", "400",
                                           c.count, "left",  "up",   "100000", "200000"};
    const std::vector<const char*> words = pointersTo(text);
    BVH_MotionCapture probed = twoLimbs();
    CaptureStderr();
    ASSERT_EQ(probeForFilterRules(&probed, words), 1);
    const std::string err = GetCapturedStderr();
    const std::string image = "img(" + std::to_string(c.expectedWidth) + "x" +
                              std::to_string(c.expectedHeight) + ") ";
    EXPECT_NE(err.find(image), std::string::npos) << err;
    // The probe prints one distance per rule and frame, so with two frames the number of these
    // lines shows how many rules it read: 2 for one rule and 0 for none.
    std::size_t distances = 0;
    for (std::size_t at = err.find("-> Distance("); at != std::string::npos;
         at = err.find("-> Distance(", at + 1))
      distances++;
    EXPECT_EQ(distances, 2u * c.expectedCount) << err;
    // Matches may appear exactly when no rule was read; the filter result below follows the same
    // split, removing both frames or neither.
    EXPECT_EQ(err.find("Matches..") != std::string::npos, c.expectedCount == 0) << err;

    BVH_MotionCapture filtered = twoLimbs();
    CaptureStderr();
    ASSERT_EQ(filterOutPosesThatAreCloseToRules(&filtered, words), 1);
    GetCapturedStderr();
    EXPECT_EQ(filtered.numberOfFrames, c.expectedCount == 0 ? 0u : 2u);
  }
}

TEST(RuleProbe, PrintsTheWordsEveryDistanceAndTheMatchingFrames) {
  BVH_MotionCapture motion = armsWith(3);
  const std::vector<float> before = motion.motionValues;
  const std::vector<float> d = distances(motion, 4, 7);
  // One float step on each side of frame 1's distance makes a band that holds this value and
  // nothing noticeably different, so frames 0 and 2 are expected to miss it.
  const float lo = std::nextafter(d[1], 0.0f), hi = std::nextafter(d[1], 1e9f);
  const RuleWords ruleWords = RuleWords()
                                  .rules(2)
                                  .rule("endsite_lelbow", "EndSite_relbow", lo, hi)
                                  .rule("tail", "lelbow", 0, 1e9f);
  const std::vector<const char*> words = ruleWords.words();
  const std::string renderer = rendererLine();
  CaptureStderr();
  ASSERT_EQ(probeForFilterRules(&motion, words), 1);
  const std::string err = GetCapturedStderr();
  std::string expected;
  char line[200];
  // The probe starts by echoing its words with two-digit numbers: ten for the camera and
  // placement, one count and eight for the two rules, so 00 to 18.
  for (std::size_t k = 0; k < words.size(); k++) {
    std::snprintf(line, sizeof line, "%02u| %s \n", static_cast<unsigned int>(k), words[k]);
    expected += line;
  }
  expected += renderer;
  // There is one line per frame, not two, because the second rule names a joint that does not
  // exist and so has no distance to print.
  for (unsigned int f = 0; f < 3; f++) {
    std::snprintf(line, sizeof line,
                  "Frame %u -> Distance(endsite_lelbow,EndSite_relbow) = %0.2f pixels\n", f, d[f]);
    expected += line;
  }
  EXPECT_EQ(err, expected);  // a missing joint never lets all rules hold
  EXPECT_EQ(motion.numberOfFrames, 3u);
  EXPECT_EQ(motion.motionValues, before);

  // Dropping the rule with the missing joint leaves the first rule to decide alone, and frame 1,
  // which could not match before, now must.
  const RuleWords oneRuleText =
      RuleWords().rules(1).rule("endsite_lelbow", "EndSite_relbow", lo, hi);
  const std::vector<const char*> oneRule = oneRuleText.words();
  CaptureStderr();
  ASSERT_EQ(probeForFilterRules(&motion, oneRule), 1);
  const std::string matching = GetCapturedStderr();
  EXPECT_NE(matching.find("Frame 1 -> Distance(endsite_lelbow,EndSite_relbow) = "),
            std::string::npos);
  EXPECT_NE(matching.find("\033[32mFrame 1 Matches..\n\033[0m"), std::string::npos);
  EXPECT_EQ(matching.find("Frame 0 Matches"), std::string::npos);
  EXPECT_EQ(matching.find("Frame 2 Matches"), std::string::npos);
  // The probe reports a match but removes nothing, so the motion still equals the copy taken at
  // the start after both runs.
  EXPECT_EQ(motion.motionValues, before);
}

}  // namespace
