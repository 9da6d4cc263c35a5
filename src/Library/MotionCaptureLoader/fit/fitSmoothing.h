// Temporal filters of a motion's channels, run after a fit:
// - the one-euro filter (a first-order low-pass whose cut-off rises with the
//   speed of the value: minimumCutoff + beta x |smoothed derivative|, the
//   derivative itself smoothed at 1 Hz), causal, frame after frame;
// - a zero-phase Butterworth low-pass: `order`/2 second-order sections
//   (bilinear transform, the cut-off pre-warped) run forward and then
//   backward, so that nothing lags; each end is padded with its point
//   reflection and every pass starts in the steady state of its first value.
// Every channel is filtered on its own. Rotation channels are unwrapped first
// (a step of more than 180 degrees is taken as a turn through the short way)
// and every filtered value is moved back by the turns added to it, so values
// keep the range they had.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"

enum class fitSmoothingKind { none, oneEuro, butterworth };

struct fitSmoothing {
  fitSmoothingKind kind = fitSmoothingKind::none;
  float minimumCutoff = 1.0f;  // one-euro, Hz
  float beta = 0.0f;           // one-euro, cut-off per unit of speed
  float cutoff = 6.0f;         // Butterworth, Hz
  unsigned int order = 2;      // Butterworth, even, 2 to 8
};

// The filter of `--smooth FILTER A B`: "oneeuro MINIMUM_CUTOFF BETA" or
// "butterworth CUTOFF ORDER". False with the reason in `error` for another
// name or a parameter out of range (frequencies must be positive and finite,
// beta finite and not negative, the order 2, 4, 6 or 8).
bool fitParseSmoothing(const std::string& name, const std::string& a, const std::string& b,
                       fitSmoothing* smoothing, std::string* error);

// Filters the series x[0], x[stride], ... of `count` values sampled at
// `rate` Hz in place.
void fitOneEuro(float* x, std::size_t count, std::size_t stride, float rate, float minimumCutoff,
                float beta);
// False (nothing changed) when the cut-off is not below half the rate.
bool fitButterworthZeroPhase(float* x, std::size_t count, std::size_t stride, float rate,
                             float cutoff, unsigned int order);

// Filters every channel of the capture's motion; false with the reason in
// `error` when the capture's frame time gives no rate or the cut-off is not
// below half of it.
bool fitSmoothMotion(BVH_MotionCapture* mc, const fitSmoothing& smoothing, std::string* error);
