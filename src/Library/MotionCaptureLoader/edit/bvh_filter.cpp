/*
 * Tests each frame of a motion, marks those that match and has them removed together after the
 * loop, so frame numbers stay valid during the scan. One filter looks at the raw motion values for
 * angles near multiples of 90. The other projects each frame to 2D with a forced position and
 * rotation and measures distances between pairs of joints. Its settings arrive as a list of words,
 * which readRules turns into a RuleSet; the probe shares that reader and the distance test but
 * only prints what it finds.
 */
#include "MotionCaptureLoader/edit/bvh_filter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/bvh_loader_selection.h"
#include "MotionCaptureLoader/calculate/bvh_frameProjection.h"
#include "TrajectoryParser/InputParser_C.h"
#include "matrix/simpleRenderer.h"

// Measures between projected positions, so pos2D must have been filled by a projection first.
// Differences of 3 and 4 give 5. A null transform or an index out of range gives 0, which looks
// the same as two joints at one point.
float getDistanceBetweenJoints(const BVH_Transform* bvhTransform, BVHJointID jIDA,
                               BVHJointID jIDB) {
  if (bvhTransform == nullptr || jIDA >= bvhTransform->joint.size() ||
      jIDB >= bvhTransform->joint.size())
    return 0.0f;
  const float* a = bvhTransform->joint[jIDA].pos2D;
  const float* b = bvhTransform->joint[jIDB].pos2D;
  const float dX = a[0] - b[0];
  const float dY = a[1] - b[1];
  return std::sqrt(dX * dX + dY * dY);
}

namespace {

// One flag per frame, 1 = remove.
bool allocateFrameMask(unsigned int frames, std::vector<int>& mask) {
  try {
    // Starting from zeros means that a frame the filters do not mark is kept.
    mask.assign(frames, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The test for zero avoids dividing by it when the motion is empty; 25 of 200 gives 12.5.
float percentOf(unsigned int part, unsigned int whole) {
  return whole == 0 ? 0.0f : static_cast<float>(part) * 100.0f / static_cast<float>(whole);
}

// Removes the marked frames, saying how many there were before and after.
void removeMarkedFrames(BVH_MotionCapture* mc, const std::vector<int>& mask) {
  fprintf(stderr, "\033[32mBVH had %u frames and now \033[0m", mc->numberOfFrames);
  bvh_removeSelectedFrames(mc, mask);
  fprintf(stderr, "\033[32mit has %u frames \n\033[0m", mc->numberOfFrames);
}

}  // namespace

// Marks a frame when a tested value is above 45 and within threshold of a multiple of 90. With
// threshold 5 the limits are 5 and 85: 92 leaves 2 and 178 leaves 88, so both match, while 50 does
// not. Threshold 0 matches exact multiples only, and from 45 upwards every finite value above 45
// matches.
int filterOutPosesThatAreGimbalLocked(BVH_MotionCapture* mc, float threshold) {
  if (mc == nullptr) return 0;
  std::vector<int> mask;
  if (!allocateFrameMask(mc->numberOfFrames, mask)) {
    fprintf(stderr,
            "filterOutPosesThatAreGimbalLocked: Could not allocate space to accomodate poses..\n");
    return 0;
  }
  if (mc->numberOfValuesPerFrame == 0) {
    fprintf(stderr,
            "\033[31mfilterOutPosesThatAreGimbalLocked: No motion values detected, have you "
            "loaded a file?\n\033[0m");
    return 0;
  }
  const float minThreshold = threshold;
  const float maxThreshold = 90 - threshold;
  const unsigned int frames = bvh_framesHeld(mc);
  const std::size_t valuesPerFrame = mc->numberOfValuesPerFrame;
  unsigned int marked = 0;
  for (std::size_t f = 0; f < frames; f++) {
    const float* frame = mc->motionValues.data() + f * valuesPerFrame;
    // Values 0 to 5 are never tested, so a frame of six values or fewer cannot be marked. The rest
    // are tested whatever channel they belong to.
    for (std::size_t mID = 6; mID < valuesPerFrame; mID++) {
      const float value = frame[mID];
      // The negated form skips NaN too, for which value > 45 is false.
      if (!(value > 45)) continue;  // negative and small angles never lock
      const auto modValue =
          static_cast<float>(std::fmod(std::fabs(static_cast<double>(value)), 90.0));
      if (modValue <= minThreshold || modValue >= maxThreshold) {
        mask[f] = 1;
        marked++;
        // One match is enough. Leaving the loop here keeps marked a count of frames, not of
        // values, as the percentage below requires.
        break;
      }
    }
  }
  if (marked == 0) {
    fprintf(stderr, "\033[32mNo frames matches our gimbal check rules ( 90 +- %0.2f )\n\033[0m",
            threshold);
  } else {
    fprintf(stderr,
            "\033[33m%u/%u (%0.2f%%) frames match gimbal check rules and will be hidden..\n\033[0m",
            marked, mc->numberOfFrames, percentOf(marked, mc->numberOfFrames));
    removeMarkedFrames(mc, mask);
  }
  return 1;
}

namespace {

// Words 0 to 2 are the position, 3 to 5 the rotation, 6 and 7 the image size, 8 and 9 fX and fY,
// and 10 the rule count. Four words per rule follow: two joint names, then the minimum and maximum
// distance.
constexpr std::size_t kFixedRuleWords = 11;

// The names point into the caller's words and are not copied, so those words must outlive the
// rule. The two indices may be used only when jointsExist is true.
struct Rule {
  const char* jointA;
  const char* jointB;
  float minimumDistance;
  float maximumDistance;
  bool jointsExist;
  BVHJointID jIDA;
  BVHJointID jIDB;
};

// The words read as the filter and the probe read them.
struct RuleSet {
  float forcePosition[3];
  float forceRotation[3];
  simpleRenderer renderer;
  // Equals rules.size() once readRules has succeeded; a frame matches when this many rules apply.
  unsigned int numberOfRules;
  std::vector<Rule> rules;
};

float realWord(const char* word) { return word == nullptr ? 0.0f : InputParser_RealRule(word); }

// The image size and the rule count are read as every integer on the command
// line is: the longest numeric prefix after optional white space, 0 when there
// is none, clamped to the int range. ("1.5" is one rule, not fifteen.)
int integerWord(const char* word) {
  if (word == nullptr) return 0;
  const long long value = std::strtoll(word, nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Reads the words into `set`; the two messages name the caller. False, with
// the message written, when words are missing.
bool readRules(const BVH_MotionCapture* mc, std::span<const char* const> words, const char* tooFew,
               const char* tooFewAtRules, RuleSet& set) {
  // Protects the fixed reads below, which go up to words[10].
  if (words.size() < kFixedRuleWords) {
    fprintf(stderr, "%s", tooFew);
    return false;
  }
  const auto width = static_cast<unsigned int>(integerWord(words[6]));
  const auto height = static_cast<unsigned int>(integerWord(words[7]));
  const float fX = realWord(words[8]);
  const float fY = realWord(words[9]);
  // A count of 2 needs 4 x 2 + 11 = 19 words, and words beyond that are ignored. The test that
  // follows also keeps the reserve below in proportion to the words really given.
  const int numberOfRules = integerWord(words[10]);
  // A negative count can never be met by the words that follow.
  if (numberOfRules < 0 ||
      words.size() < 4 * static_cast<std::uint64_t>(numberOfRules) + kFixedRuleWords) {
    fprintf(stderr, "%s", tooFewAtRules);
    return false;
  }
  set.numberOfRules = static_cast<unsigned int>(numberOfRules);
  set.renderer = simpleRenderer{};
  simpleRendererDefaults(&set.renderer, width, height, fX, fY);
  simpleRendererInitialize(&set.renderer);
  for (unsigned int k = 0; k < 3; k++) {
    set.forcePosition[k] = realWord(words[k]);
    set.forceRotation[k] = realWord(words[3 + k]);
  }
  set.rules.clear();
  set.rules.reserve(set.numberOfRules);
  for (std::size_t r = 0; r < set.numberOfRules; r++) {
    // Rule 0 starts at word 11 and rule 1 at word 15.
    const std::size_t at = kFixedRuleWords + 4 * r;
    Rule rule{words[at], words[at + 1], realWord(words[at + 2]), realWord(words[at + 3]), false, 0,
              0};
    // Names are resolved once; a name that is missing stays missing in every frame.
    rule.jointsExist = bvh_getJointIDFromJointNameNocase(mc, rule.jointA, &rule.jIDA) &&
                       bvh_getJointIDFromJointNameNocase(mc, rule.jointB, &rule.jIDB);
    set.rules.push_back(rule);
  }
  return true;
}

// Both bounds are exclusive: with a band of 10 to 20, a distance of 10 is outside and 10.5 is
// inside. NaN is outside any band.
bool insideBand(const Rule& rule, float distance) {
  return rule.minimumDistance < distance && distance < rule.maximumDistance;
}

}  // namespace

// Removes the frames in which all the rules hold at once. The result is 1 even when no frame
// matched; 0 means bad words, a null capture or failed allocation of the mask or transform.
int filterOutPosesThatAreCloseToRules(BVH_MotionCapture* mc, std::span<const char* const> words) {
  if (mc == nullptr) return 0;
  auto set = std::make_unique<RuleSet>();
  if (!readRules(mc, words, "filterOutPosesThatAreCloseToRules: Too few arguments..\n",
                 "filterOutPosesThatAreCloseToRules: Too few arguments at rules..\n", *set))
    return 0;
  std::vector<int> mask;
  std::unique_ptr<BVH_Transform> transform;
  // If either allocation fails, transform stays null, so the one test below covers both.
  if (allocateFrameMask(mc->numberOfFrames, mask)) {
    try {
      transform = std::make_unique<BVH_Transform>();
    } catch (const std::bad_alloc&) {
    }
  }
  if (transform == nullptr) {
    fprintf(stderr, "Could not allocate space to accomodate poses..\n");
    return 0;
  }

  const unsigned int frames = bvh_framesHeld(mc);
  unsigned int marked = 0;
  for (BVHFrameID f = 0; f < frames; f++) {
    // A frame whose projection reports 0 is not marked and therefore stays.
    if (performPointProjectionsForFrameForcingPositionAndRotation(
            mc, transform.get(), f, &set->renderer, set->forcePosition, set->forceRotation, 0, 0)) {
      unsigned int applying = 0;
      for (const Rule& rule : set->rules)
        if (rule.jointsExist &&
            insideBand(rule, getDistanceBetweenJoints(transform.get(), rule.jIDA, rule.jIDB)))
          applying++;
      // A rule with a missing joint never adds to applying, so a single unresolved name keeps
      // every frame. With a rule count of 0, each frame that projects is marked.
      if (applying == set->numberOfRules) {
        mask[f] = 1;
        marked++;
      }
    }
    // The same transform serves the next frame, so it is cleaned on every pass, including after a
    // failed projection.
    bvh_cleanTransform(mc, transform.get());
  }

  if (marked == 0) {
    fprintf(stderr, "\033[32mNo frames matches our rules\n\033[0m");
  } else {
    fprintf(stderr, "\033[32m%u/%u (%0.2f%%) frames match rules and will be hidden..\n\033[0m",
            marked, mc->numberOfFrames, percentOf(marked, mc->numberOfFrames));
    removeMarkedFrames(mc, mask);
  }
  // The unique_ptr deletes the struct on return, so this call has to come before that.
  bvh_freeTransform(transform.get());
  return 1;
}

// A dry run of filterOutPosesThatAreCloseToRules with the same words and the same test: it reports
// distances and matching frames but keeps no mask and removes nothing.
int probeForFilterRules(BVH_MotionCapture* mc, std::span<const char* const> words) {
  if (mc == nullptr) return 0;
  // Listed before parsing, so the words are visible even when readRules then rejects them.
  for (std::size_t k = 0; k < words.size(); k++)
    fprintf(stderr, "%02u| %s \n", static_cast<unsigned int>(k),
            words[k] == nullptr ? "" : words[k]);
  auto set = std::make_unique<RuleSet>();
  if (!readRules(mc, words, "probeForFilterRules: Too few arguments..\n",
                 "probeForFilterRules: Too few arguments at rules..\n", *set))
    return 0;
  auto transform = std::make_unique<BVH_Transform>();
  const unsigned int frames = bvh_framesHeld(mc);
  for (BVHFrameID f = 0; f < frames; f++) {
    if (performPointProjectionsForFrameForcingPositionAndRotation(
            mc, transform.get(), f, &set->renderer, set->forcePosition, set->forceRotation, 0, 0)) {
      unsigned int applying = 0;
      for (const Rule& rule : set->rules) {
        // Without both joints there is no distance to print. Skipping the rule also keeps applying
        // below the rule count, so no frame is reported as a match.
        if (!rule.jointsExist) continue;
        const float distance = getDistanceBetweenJoints(transform.get(), rule.jIDA, rule.jIDB);
        fprintf(stderr, "Frame %u -> Distance(%s,%s) = %0.2f pixels\n", f, rule.jointA, rule.jointB,
                distance);
        if (insideBand(rule, distance)) applying++;
      }
      if (applying == set->numberOfRules) fprintf(stderr, "\033[32mFrame %u Matches..\n\033[0m", f);
    }
    bvh_cleanTransform(mc, transform.get());
  }
  bvh_freeTransform(transform.get());
  return 1;
}
