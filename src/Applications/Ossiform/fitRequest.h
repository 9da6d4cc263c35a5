// A fit of the skeleton to 2D keypoints asked for on the command line, with
// the settings the options after it may still change. The fit runs before
// the first later option that is not one of its settings, or at the end of
// the walk, and its motion becomes the run's capture.
#pragma once

#include <string>

#include "MotionCaptureLoader/fit/fitMotion.h"
#include "MotionCaptureLoader/fit/fitSmoothing.h"

struct FitRequest {
  unsigned int pending = 0;  // 1 from --fit2D until the fit ran
  std::string keypoints;     // the file or folder of --fit2D
  std::string reportFile;    // --fitReport, empty for none
  fitSettings settings;
  fitSmoothing smoothing;
};
