/*
 * Reads the smoothing options and low-passes each channel of a motion over time, in place.
 * fitParseSmoothing checks the words and fills a fitSmoothing; fitSmoothMotion then takes the
 * channels one by one, unwraps Euler angles, runs the chosen filter and takes the added turns off
 * again. fitOneEuro carries a running estimate forward through the series, while
 * fitButterworthZeroPhase filters a padded copy in double precision and writes the middle back.
 * Both filters see a channel as a strided series, so the interleaved frames need no rearranging.
 */
#include "MotionCaptureLoader/fit/fitSmoothing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "TrajectoryParser/InputParser_C.h"

namespace {

constexpr double kPi = std::numbers::pi;
// The cut-off of the one-euro filter's derivative, in Hz.
constexpr double kDerivativeCutoff = 1.0;

// A whole word as a finite number, read by the number rule of the options.
bool finiteWord(const std::string& word, double* value) {
  // `value` is written only on success. The finite test keeps infinities and NaN away from the
  // range checks in fitParseSmoothing.
  if (!InputParser_IsWholeNumber(word, true)) return false;
  const double parsed = InputParser_RealRuleDouble(word);
  if (!std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

// The smoothing factor of a first-order low-pass at `cutoff` Hz.
double lowPassAlpha(double cutoff, double rate) {
  // tau is the filter's time constant in seconds. At a cut-off of 1 Hz and a rate of 30 Hz it is
  // 0.159, and the factor is 1 / (1 + 4.77) = 0.173; a higher cut-off moves the factor toward 1,
  // which follows the input more closely.
  const double tau = 1.0 / (2.0 * kPi * cutoff);
  return 1.0 / (1.0 + tau * rate);
}

// One second-order low-pass section in direct form I.
struct Biquad {
  // The coefficients are already divided by a0, so a0 itself isn't stored.
  double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The sections of a Butterworth low-pass of `order` (even) at `cutoff` Hz:
// the analog poles paired into sections of quality 1 / (2 cos(theta)), the
// bilinear transform with the cut-off pre-warped.
std::vector<Biquad> butterworthSections(double rate, double cutoff, unsigned int order) {
  std::vector<Biquad> sections;
  // The tangent grows without bound as the cut-off nears half the rate, which is why the callers
  // refuse a cut-off at or above it.
  const double k = std::tan(kPi * cutoff / rate);
  const double kk = k * k;
  for (unsigned int s = 0; s < order / 2; ++s) {
    // Order 2 gives one section with a quality of 0.707; order 4 gives angles of pi/8 and 3 pi/8,
    // so qualities of 0.541 and 1.307.
    const double theta = kPi * (2.0 * s + 1.0) / (2.0 * order);
    const double q = 1.0 / (2.0 * std::cos(theta));
    const double norm = 1.0 / (1.0 + k / q + kk);
    Biquad b;
    // b0 + b1 + b2 comes to 4 kk norm, and so does 1 + a1 + a2, so a constant passes with a gain
    // of 1. runSections relies on this for its starting state.
    b.b0 = kk * norm;
    b.b1 = 2.0 * b.b0;
    b.b2 = b.b0;
    b.a1 = 2.0 * (kk - 1.0) * norm;
    b.a2 = (1.0 - k / q + kk) * norm;
    sections.push_back(b);
  }
  return sections;
}

// Runs the sections over `x` in place, each starting in the steady state of
// the first value (the sections pass a constant unchanged).
void runSections(const std::vector<Biquad>& sections, std::vector<double>& x) {
  if (x.empty()) return;
  for (const Biquad& b : sections) {
    // x[0] is read anew for each section, after the previous section has rewritten it, so the
    // history matches the input this section really gets.
    double x1 = x[0], x2 = x[0], y1 = x[0], y2 = x[0];
    for (double& v : x) {
      const double y = b.b0 * v + b.b1 * x1 + b.b2 * x2 - b.a1 * y1 - b.a2 * y2;
      x2 = x1;
      // The input has to be saved before `v` is overwritten with the output.
      x1 = v;
      y2 = y1;
      y1 = y;
      v = y;
    }
  }
}

// Whether value mID of a frame is an Euler angle in degrees.
bool isEulerAngle(const BVH_MotionCapture* mc, std::size_t mID) {
  if (mID >= mc->motionToJointLookup.size()) return false;
  const BVH_MotionToJoint_LookupTable& entry = mc->motionToJointLookup[mID];
  // Components of these rotations are filtered as plain numbers, without unwrapping.
  if (mc->jointHierarchy[entry.jointID].hasQuaternionRotation ||
      mc->jointHierarchy[entry.jointID].hasRodriguesRotation)
    return false;
  return entry.channelID == BVH_ROTATION_X || entry.channelID == BVH_ROTATION_Y ||
         entry.channelID == BVH_ROTATION_Z;
}

}  // namespace

bool fitParseSmoothing(const std::string& name, const std::string& a, const std::string& b,
                       fitSmoothing* smoothing, std::string* error) {
  double first = 0, second = 0;
  // A bad number is only reported inside the branch of a known filter, so an unknown name gets its
  // own message.
  const bool numbers = finiteWord(a, &first) && finiteWord(b, &second);
  if (name == "oneeuro") {
    if (!numbers || !(first > 0.0) || !(second >= 0.0) || first > 1e6 || second > 1e6) {
      *error = "--smooth oneeuro needs a positive minimum cut-off in Hz and a beta of 0 or more, "
               "got " + a + " " + b;
      return false;
    }
    smoothing->kind = fitSmoothingKind::oneEuro;
    smoothing->minimumCutoff = static_cast<float>(first);
    smoothing->beta = static_cast<float>(second);
    return true;
  }
  if (name == "butterworth") {
    // Exact comparison with whole numbers refuses 2.5 and makes the later cast to unsigned
    // lossless.
    const bool orderOK = numbers && (second == 2 || second == 4 || second == 6 || second == 8);
    if (!numbers || !(first > 0.0) || first > 1e6 || !orderOK) {
      *error = "--smooth butterworth needs a positive cut-off in Hz and an order of 2, 4, 6 or 8, "
               "got " + a + " " + b;
      return false;
    }
    smoothing->kind = fitSmoothingKind::butterworth;
    smoothing->cutoff = static_cast<float>(first);
    smoothing->order = static_cast<unsigned int>(second);
    return true;
  }
  *error = "--smooth knows the filters oneeuro and butterworth, not " + name;
  return false;
}

void fitOneEuro(float* x, std::size_t count, std::size_t stride, float rate, float minimumCutoff,
                float beta) {
  if (count < 2 || stride == 0 || !(rate > 0.0f)) return;
  double smoothed = x[0];
  double derivative = 0.0;
  const double derivativeAlpha = lowPassAlpha(kDerivativeCutoff, rate);
  for (std::size_t i = 1; i < count; ++i) {
    const double value = x[i * stride];
    // Speed is measured from the last smoothed value, in units per second. With 10 smoothed, 13
    // coming in, 30 Hz, a minimum of 1 Hz and a beta of 0.1: the speed is 90, the derivative goes
    // from 0 to 15.6, the cut-off becomes 2.56 Hz, the factor 0.349 and the result 11.05.
    const double speed = (value - smoothed) * static_cast<double>(rate);
    derivative += derivativeAlpha * (speed - derivative);
    const double cutoff = static_cast<double>(minimumCutoff) +
                          static_cast<double>(beta) * std::fabs(derivative);
    smoothed += lowPassAlpha(cutoff, rate) * (value - smoothed);
    x[i * stride] = static_cast<float>(smoothed);
  }
}

bool fitButterworthZeroPhase(float* x, std::size_t count, std::size_t stride, float rate,
                             float cutoff, unsigned int order) {
  // Written as negated comparisons so that a NaN rate or cut-off is refused too.
  if (stride == 0 || !(rate > 0.0f) || !(cutoff > 0.0f) || !(cutoff < rate / 2.0f) ||
      order < 2 || order % 2 != 0)
    return false;
  if (count < 2) return true;
  const std::vector<Biquad> sections = butterworthSections(rate, cutoff, order);
  // Each end padded with its point reflection, so that the filter's start-up
  // falls outside the motion: a few of its time constants, rate / cutoff
  // samples each, per section.
  const double settle = std::ceil(static_cast<double>(order) * rate / cutoff);
  // At 30 Hz, a cut-off of 6 Hz and order 2, settle is 10 and the floor is 9, so 10 values are
  // added at each end. The limit of count - 1 keeps the reflections inside the series.
  const std::size_t pad = std::min<std::size_t>(
      count - 1, std::max<std::size_t>(3 * (order + 1), static_cast<std::size_t>(settle)));
  std::vector<double> padded;
  padded.reserve(count + 2 * pad);
  const double first = x[0];
  const double last = x[(count - 1) * stride];
  // With a first value of 10 followed by 12, the value placed before the 10 is 8, so the slope
  // runs on through the end.
  for (std::size_t i = pad; i >= 1; --i) padded.push_back(2.0 * first - x[i * stride]);
  for (std::size_t i = 0; i < count; ++i) padded.push_back(x[i * stride]);
  for (std::size_t i = 1; i <= pad; ++i) padded.push_back(2.0 * last - x[(count - 1 - i) * stride]);
  runSections(sections, padded);
  // Running over the reversed series cancels the delay of the first pass, and the second reversal
  // restores the order. The attenuation applies twice, so the gain at the cut-off is 1/2 and not
  // 0.707.
  std::reverse(padded.begin(), padded.end());
  runSections(sections, padded);
  std::reverse(padded.begin(), padded.end());
  for (std::size_t i = 0; i < count; ++i) x[i * stride] = static_cast<float>(padded[pad + i]);
  return true;
}

bool fitSmoothMotion(BVH_MotionCapture* mc, const fitSmoothing& smoothing, std::string* error) {
  if (smoothing.kind == fitSmoothingKind::none) return true;
  if (mc == nullptr || !(mc->frameTime > 0.0f) || !std::isfinite(mc->frameTime)) {
    *error = "--smooth needs a positive frame time in the motion to know its rate";
    return false;
  }
  const float rate = 1.0f / mc->frameTime;
  // Tested ahead of the loop, so a refused cut-off leaves every channel untouched.
  if (smoothing.kind == fitSmoothingKind::butterworth && !(smoothing.cutoff < rate / 2.0f)) {
    *error = "--smooth butterworth: the cut-off must be below half the motion's rate (" +
             std::to_string(rate / 2.0f) + " Hz)";
    return false;
  }
  const std::size_t values = mc->numberOfValuesPerFrame;
  const std::size_t frames = mc->numberOfFrames;
  if (values == 0 || frames < 2 || mc->motionValues.size() < frames * values) return true;
  std::vector<float> turns(frames);
  for (std::size_t mID = 0; mID < values; ++mID) {
    float* series = mc->motionValues.data() + mID;
    const bool angle = isEulerAngle(mc, mID);
    if (angle) {
      // Unwrap: a step of more than half a turn goes the short way.
      float added = 0.0f;
      turns[0] = 0.0f;
      for (std::size_t f = 1; f < frames; ++f) {
        // The series still holds raw values here. For 170, -170, -160 the first step is -340, so
        // 360 is added and the value counts as 190; the next step is then 10, the 360 stays, and
        // the value counts as 200.
        const float step = series[f * values] + added - (series[(f - 1) * values] + turns[f - 1]);
        if (step > 180.0f) added -= 360.0f * std::round(step / 360.0f);
        else if (step < -180.0f) added += 360.0f * std::round(-step / 360.0f);
        turns[f] = added;
      }
      // Applied in a loop of its own, because the loop above needs the previous frame's raw value
      // along with its turns.
      for (std::size_t f = 1; f < frames; ++f) series[f * values] += turns[f];
    }
    if (smoothing.kind == fitSmoothingKind::oneEuro)
      fitOneEuro(series, frames, values, rate, smoothing.minimumCutoff, smoothing.beta);
    else
      fitButterworthZeroPhase(series, frames, values, rate, smoothing.cutoff, smoothing.order);
    if (angle)
      for (std::size_t f = 1; f < frames; ++f) series[f * values] -= turns[f];
  }
  return true;
}
