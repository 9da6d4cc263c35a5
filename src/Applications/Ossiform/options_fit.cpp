// Fitting the skeleton of the capture to the 2D keypoints of a clip. --fit2D
// only records the request; the settings after it (--minConfidence,
// --fitReport, --smooth) still change it, and the fit runs right before the
// first later option that is none of these, or at the end of the walk. The
// fitted motion then replaces the capture's, so every option after the fit
// works on it.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/export/atomicFile.h"
#include "MotionCaptureLoader/fit/fitKeypointJoints.h"
#include "MotionCaptureLoader/fit/fitKeypoints.h"
#include "MotionCaptureLoader/fit/fitMotion.h"
#include "MotionCaptureLoader/fit/fitSmoothing.h"
#include "Ossiform/options.h"

namespace {

// The options that only set up a pending fit: its own settings, and the
// layout and the camera, which tell what the keypoints are.
constexpr const char* kFitSettingOptions[] = {"--minConfidence", "--fitReport", "--smooth",
                                              "--layout", "--camera"};

// The layout of OpenPose frames when --layout names none.
constexpr const char* kOpenPoseLayout = "body25";

// A progress line with the frames done and the time still to go, redrawn in
// place; only when standard error is a terminal.
struct ProgressLine {
  bool shown = isatty(STDERR_FILENO) != 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  void operator()(unsigned int done, unsigned int frames) const {
    if (!shown || done == 0) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double remaining = seconds / done * (frames - done);
    std::fprintf(stderr, "\rFitting frame %u/%u, %0.1f fps, ETA %us   ", done, frames,
                 seconds > 0 ? done / seconds : 0.0, static_cast<unsigned int>(remaining + 0.5));
    if (done == frames) std::fprintf(stderr, "\n");
  }
};

bool writeText(const std::string& path, const std::string& text) {
  AtomicFile file;
  if (!atomicFileOpen(&file, path.c_str())) return false;
  atomicFileWrite(&file, text);
  return atomicFileCommit(&file) != 0;
}

// The whole fit; false with the reason in `error` (the run then ends before
// anything is written).
bool runFit(DriverState& state, std::string* error) {
  FitRequest& request = state.fit;
  BVH_MotionCapture* mc = &state.bvhMotion;
  if (!state.failedLoad.empty()) {
    *error = "--fit2D: the load of " + state.failedLoad + " failed, so there is no skeleton to fit";
    return false;
  }
  const std::span<const float> firstFrame = bvh_pose(mc, 0);
  if (firstFrame.empty()) {
    *error = "--fit2D needs the skeleton and a first frame from --from before it";
    return false;
  }
  // The camera the keypoints were taken with, set up as the dataset dump sets
  // up its camera.
  simpleRenderer renderer{};
  bvh_setUpRendererForCamera(&renderer, &state.renderingConfiguration);
  std::optional<keypointLayout> layout = state.layout;
  if (!layout && fitKeypointsAreAFolder(request.keypoints)) {
    keypointLayout openPose;
    if (!bvh_loadKeypointLayout(kOpenPoseLayout, openPose, *error)) return false;
    layout = std::move(openPose);
  }
  std::vector<std::string> layoutNames;
  if (layout)
    for (const keypointDefinition& keypoint : layout->keypoints) layoutNames.push_back(keypoint.name);
  fitKeypointTrack track;
  if (!fitLoadKeypoints(request.keypoints, layoutNames, renderer.width, renderer.height, &track,
                        error))
    return false;
  fitKeypointJoints joints;
  if (layout) {
    std::vector<std::string> leftOut;
    if (!fitMapKeypointsThroughLayout(mc, *layout, track.names, &joints, &leftOut, error)) {
      *error = track.source + ": " + *error;
      return false;
    }
    if (!leftOut.empty()) {
      std::string names;
      for (const std::string& name : leftOut) names += (names.empty() ? "" : ", ") + name;
      std::fprintf(stderr,
                   "\033[33m--fit2D leaves out the keypoints that stand for no one joint of the "
                   "skeleton: %s\n\033[0m",
                   names.c_str());
    }
  } else {
    joints = fitMapKeypointsByName(mc, track.names);
  }
  std::unique_ptr<MotionBuffer> start = mallocNewMotionBuffer(mc);
  if (start == nullptr || start->motion.size() != firstFrame.size()) {
    *error = "not enough memory for the fit";
    return false;
  }
  std::copy(firstFrame.begin(), firstFrame.end(), start->motion.begin());

  fitOutcome outcome;
  const ProgressLine progress;
  if (!fitMotionToKeypoints(mc, renderer, track, joints, *start, request.settings, &outcome, error,
                            std::cref(progress)))
    return false;
  const unsigned int frames = static_cast<unsigned int>(outcome.report.size());
  if (!bvh_checkedEdit(mc, "--fit2D",
                       [&] { return fitReplaceMotion(mc, std::move(outcome.motion)) ? 1 : 0; })) {
    *error = "the fitted motion could not replace the capture's";
    return false;
  }
  std::fprintf(stderr, "Fitted %u frames to %s (%u kept the pose before them)\n", frames,
               track.source.c_str(), outcome.framesKept);
  if (!fitSmoothMotion(mc, request.smoothing, error)) return false;
  if (!request.reportFile.empty() &&
      !writeText(request.reportFile, fitReportCSV(outcome.report))) {
    *error = request.reportFile + ": the fit report could not be written";
    return false;
  }
  return true;
}

}  // namespace

bool fitSettingOption(const char* word) {
  for (const char* setting : kFitSettingOptions)
    if (std::strcmp(word, setting) == 0) return true;
  return false;
}

OptionOutcome runPendingFit(DriverState& state) {
  if (!state.fit.pending) return std::nullopt;
  state.fit.pending = 0;
  std::string error;
  if (runFit(state, &error)) return std::nullopt;
  // Nothing may be written from a capture that is not the fit asked for, so
  // a failed fit ends the run.
  std::fprintf(stderr, "\033[31m%s\n\033[0m", error.c_str());
  haltOnError(0, "Error while fitting the skeleton to 2D keypoints..");
  return 1;
}

OptionOutcome optionFit2D(OptionCall& call) {
  call.state.fit.pending = 1;
  call.state.fit.keypoints = call.word(1);
  return std::nullopt;
}

OptionOutcome optionMinConfidence(OptionCall& call) {
  const float confidence = call.real(1);
  if (!std::isfinite(confidence) || confidence < 0.0f || confidence > 1.0f) {
    std::fprintf(stderr, "\033[31m--minConfidence needs a confidence from 0 to 1, got %s\n\033[0m",
                 call.word(1));
    return optionFailed(call.state, "Error while setting the fit's minimum confidence..");
  }
  call.state.fit.settings.minimumConfidence = confidence;
  return std::nullopt;
}

OptionOutcome optionFitReport(OptionCall& call) {
  call.state.fit.reportFile = call.word(1);
  return std::nullopt;
}

OptionOutcome optionSmooth(OptionCall& call) {
  std::string error;
  fitSmoothing smoothing;
  if (!fitParseSmoothing(call.word(1), call.word(2), call.word(3), &smoothing, &error)) {
    std::fprintf(stderr, "\033[31m%s\n\033[0m", error.c_str());
    return optionFailed(call.state, "Error while setting the fit's smoothing..");
  }
  call.state.fit.smoothing = smoothing;
  return std::nullopt;
}
