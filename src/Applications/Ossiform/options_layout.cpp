// Options about keypoint layouts: the fixed list of points a dataset holds.
#include <cstdio>
#include <string>
#include <utility>

#include "MotionCaptureLoader/keypoints/keypointLayout.h"
#include "MotionCaptureLoader/keypoints/keypointResolver.h"
#include "Ossiform/options.h"

namespace {

// Loads the layout a word names (a preset or a file); on failure writes why,
// naming the file and line.
bool loadLayoutOrSay(const char* word, keypointLayout& layout) {
  std::string error;
  if (bvh_loadKeypointLayout(word, layout, error)) return true;
  fprintf(stderr, "\033[31mCannot use the keypoint layout `%s`: %s\n\033[0m", word, error.c_str());
  return false;
}

}  // namespace

OptionOutcome optionPrintLayout(OptionCall& call) {
  keypointLayout layout;
  if (!loadLayoutOrSay(call.word(1), layout)) return 1;
  const BVH_MotionCapture* capture = &call.state.bvhMotion;
  const std::string report =
      bvh_describeKeypointResolution(capture, layout, bvh_resolveKeypoints(capture, layout));
  fwrite(report.data(), 1, report.size(), stdout);
  return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}

OptionOutcome optionLayout(OptionCall& call) {
  keypointLayout layout;
  // A dataset of the wrong columns is worse than none: a layout that cannot
  // be used ends the run before anything is written.
  if (!loadLayoutOrSay(call.word(1), layout)) return 1;
  call.state.layout = std::move(layout);
  return std::nullopt;
}
