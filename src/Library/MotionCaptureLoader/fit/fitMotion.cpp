#include "MotionCaptureLoader/fit/fitMotion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/fit/fitLimbFlips.h"
#include "MotionCaptureLoader/fit/fitPoseRefinement.h"
#include "MotionCaptureLoader/fit/fitProblem.h"
#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"
#include "MotionCaptureLoader/ik/ikFrameSolve.h"
#include "MotionCaptureLoader/ik/ikSolver.h"

namespace {

// A pass over the chains that lowers the best error by less than this share
// is a stalled pass; the fit of a frame ends after kPatience of them in a row.
constexpr float kSmallestWorthwhileGain = 0.0005f;
constexpr unsigned int kPatience = 8;
constexpr float kGradientExplosionThreshold = 50.0f;
constexpr float kLargestExtrapolatedStep = 90.0f;
// The weight of the pull toward the pose of the frame before (per squared
// degree, or unit of the root's position, that a value moves) against the
// squared pixel distances of the loss. It settles what 2D keypoints hardly
// tell (a limb's twist, how far a knee points toward the camera) the way the
// motion went so far, and keeps noisy keypoints from shaking the pose.
constexpr float kPullTowardPreviousPose = 0.03f;
// What a degree of a leg beyond its limits (fitLegPenalty) weighs against a
// pixel of mean error when a fitted pose and its mirrored legs are compared.
constexpr float kPixelsPerDegreeBeyondLimits = 0.1f;
// The refinement's pull toward the pose of the chains is kPullTowardPreviousPose
// while the chains leave the keypoints within kTrustedError pixels; beyond,
// it grows with the square of their error (a running mean of the squared
// error of the frames so far, each frame's share kNewFrameShare): against a
// weak pull, a refinement follows noisy keypoints (at 5 pixels of noise,
// mostly in the root's depth), and the noisier they are, the less a pixel of
// them should outweigh the pose the chains found.
constexpr float kTrustedError = 1.0f;
constexpr float kNewFrameShare = 0.03f;
// After its mirrored starts lost, a limb that stays beyond its limits is
// tried again this many frames later, so that a limb the keypoints keep
// there (noise, or a pose the limits do not foresee) does not make every
// frame cost four fits.
constexpr unsigned int kFramesBeforeTryingAgain = 8;

// What a fit works with: its problem, target, weights and buffers.
struct Workspace {
  std::unique_ptr<ikProblem> problem;
  std::unique_ptr<BVH_Transform> target = std::make_unique<BVH_Transform>();
  std::unique_ptr<BVH_Transform> measure = std::make_unique<BVH_Transform>();
  std::vector<float> weights;               // per joint: the confidence of its target
  std::vector<unsigned char> fitted;        // per joint: the problem's loss counts it
  std::vector<BVHJointID> targeted;         // joints with a target in this frame
  std::unique_ptr<MotionBuffer> solution;   // start in, fitted pose out
  std::unique_ptr<MotionBuffer> previous;   // the pose of the frame before
  std::unique_ptr<MotionBuffer> best;       // best pose of the passes
  std::unique_ptr<MotionBuffer> beforeLast; // the pose of the frame before that
  std::unique_ptr<MotionBuffer> ahead;      // the start extrapolated from the two
  std::unique_ptr<MotionBuffer> mirrored;   // a start with a leg mirrored
  std::unique_ptr<MotionBuffer> kept;       // the pose whose legs are mirrored
  std::unique_ptr<MotionBuffer> winner;     // the best of it and its mirrored fits
  std::unique_ptr<MotionBuffer> output;     // the frame's pose as given out: refined
  std::unique_ptr<BVH_Transform> limbs = std::make_unique<BVH_Transform>();
  fitLimbFlips flips;
  fitPoseRefinement refinement;
  bool refines = false;  // the refinement found values to refine
  float squaredError = 0;          // running mean of the chains' squared error per frame
  unsigned int framesRefined = 0;  // frames in that mean
  std::vector<unsigned int> waitBeforeMirroring;  // per limb: frames left before another try
  simpleRenderer renderer{};
  ~Workspace() {
    if (problem != nullptr) cleanProblem(problem.get());
    bvh_freeTransform(target.get());
    bvh_freeTransform(measure.get());
    bvh_freeTransform(limbs.get());
  }
};

struct Job {
  BVH_MotionCapture* mc;
  const fitKeypointTrack* track;
  const fitKeypointJoints* joints;
  const fitSettings* settings;
};

// The largest extent of the start pose's joints along an axis: the body's
// height, for a standing one. 1 when the pose cannot be loaded.
float skeletonSize(const BVH_MotionCapture* mc, const MotionBuffer& pose, BVH_Transform* t) {
  if (!bvh_loadTransformForMotionBuffer(mc, pose.motion.data(), t, 0)) return 1.0f;
  float size = 0.0f;
  for (int axis = 0; axis < 3; ++axis) {
    float low = std::numeric_limits<float>::infinity(), high = -low;
    for (BVHJointID jID = 0; jID < mc->jointHierarchySize; ++jID) {
      low = std::min(low, t->joint[jID].pos3D[axis]);
      high = std::max(high, t->joint[jID].pos3D[axis]);
    }
    if (high > low) size = std::max(size, high - low);
  }
  return size > 0.0f && std::isfinite(size) ? size : 1.0f;
}

bool prepareWorkspace(BVH_MotionCapture* mc, const simpleRenderer& renderer,
                      const MotionBuffer& startPose, const fitKeypointJoints& joints,
                      Workspace* ws, std::string* error) {
  ws->renderer = renderer;
  ws->solution = mallocNewMotionBufferAndCopy(mc, &startPose);
  ws->previous = mallocNewMotionBufferAndCopy(mc, &startPose);
  ws->best = mallocNewMotionBufferAndCopy(mc, &startPose);
  ws->beforeLast = mallocNewMotionBufferAndCopy(mc, &startPose);
  ws->ahead = mallocNewMotionBufferAndCopy(mc, &startPose);
  ws->mirrored = mallocNewMotionBufferAndCopy(mc, &startPose);
  ws->kept = mallocNewMotionBufferAndCopy(mc, &startPose);
  ws->winner = mallocNewMotionBufferAndCopy(mc, &startPose);
  ws->output = mallocNewMotionBufferAndCopy(mc, &startPose);
  ws->problem = allocateEmptyIKProblem();
  if (ws->solution == nullptr || ws->previous == nullptr || ws->best == nullptr ||
      ws->beforeLast == nullptr || ws->ahead == nullptr || ws->mirrored == nullptr ||
      ws->kept == nullptr || ws->winner == nullptr || ws->output == nullptr ||
      ws->problem == nullptr) {
    *error = "not enough memory for the fit";
    return false;
  }
  std::vector<unsigned char> keypointed(mc->jointHierarchySize, 0);
  for (const int joint : joints)
    if (joint >= 0 && static_cast<std::size_t>(joint) < keypointed.size()) keypointed[joint] = 1;
  if (!fitBuildProblem(ws->problem.get(), mc, &ws->renderer, ws->previous.get(),
                       ws->solution.get(), ws->target.get(), keypointed, error))
    return false;
  ws->weights.assign(mc->jointHierarchySize, 0.0f);
  ws->fitted.assign(mc->jointHierarchySize, 0);
  const ikProblem& problem = *ws->problem;
  for (unsigned int c = 0; c < problem.numberOfChains && c < IK_MAXIMUM_CHAINS; ++c)
    for (unsigned int p = 0; p < problem.chain[c].numberOfParts && p < IK_MAXIMUM_PARTS; ++p) {
      const ikChainParts& part = problem.chain[c].part[p];
      if (part.jointImportance != 0.0f && part.jID < ws->fitted.size()) ws->fitted[part.jID] = 1;
    }
  ws->problem->targetJointWeights = ws->weights;
  ws->problem->previousSolutionPull = kPullTowardPreviousPose;
  ws->flips = fitFindLimbFlips(mc, *ws->problem, startPose, ws->renderer.cameraOffsetPosition,
                               ws->limbs.get());
  ws->waitBeforeMirroring.assign(ws->flips.legs.size(), 0);
  // The joints a target can be set on: those keypoints reach and the
  // problem's loss counts.
  std::vector<unsigned char> targetable(keypointed.size(), 0);
  for (std::size_t j = 0; j < keypointed.size() && j < ws->fitted.size(); ++j)
    targetable[j] = keypointed[j] && ws->fitted[j];
  ws->refines = fitPrepareRefinement(mc, *ws->problem, targetable, ws->renderer,
                                     skeletonSize(mc, startPose, ws->limbs.get()),
                                     &ws->refinement);
  return true;
}

// Sets the targets of one frame; returns how many keypoints count.
unsigned int setTargets(Workspace* ws, const fitKeypointTrack& track,
                        const fitKeypointJoints& joints, unsigned int frame,
                        float minimumConfidence) {
  for (const BVHJointID jID : ws->targeted) {
    ws->target->joint[jID].pos2D[0] = 0.0f;
    ws->target->joint[jID].pos2D[1] = 0.0f;
    ws->weights[jID] = 0.0f;
  }
  ws->targeted.clear();
  for (std::size_t k = 0; k < track.keypoints() && k < joints.size(); ++k) {
    const int joint = joints[k];
    if (joint < 0 || static_cast<std::size_t>(joint) >= ws->fitted.size()) continue;
    const BVHJointID jID = static_cast<BVHJointID>(joint);
    if (!ws->fitted[jID] || ws->weights[jID] != 0.0f) continue;
    const float* point = track.keypoint(frame, k);
    if (point[2] < minimumConfidence || point[2] <= 0.0f) continue;
    if (point[0] == 0.0f && point[1] == 0.0f) continue;
    ws->target->joint[jID].pos2D[0] = point[0];
    ws->target->joint[jID].pos2D[1] = point[1];
    ws->weights[jID] = point[2];
    ws->targeted.push_back(jID);
  }
  return static_cast<unsigned int>(ws->targeted.size());
}

// Mean pixel distance of the pose's targeted joints to their targets; not a
// number when the pose cannot be projected.
float meanError(const BVH_MotionCapture* mc, Workspace* ws, const MotionBuffer& pose) {
  if (ws->targeted.empty()) return 0.0f;
  if (!bvh_loadTransformForMotionBuffer(mc, pose.motion.data(), ws->measure.get(), 0) ||
      !bvh_projectTo2D(mc, ws->measure.get(), &ws->renderer, 0, 0))
    return std::numeric_limits<float>::quiet_NaN();
  double sum = 0.0;
  for (const BVHJointID jID : ws->targeted) {
    const float* a = ws->measure->joint[jID].pos2D;
    const float* b = ws->target->joint[jID].pos2D;
    sum += std::hypot(static_cast<double>(a[0]) - b[0], static_cast<double>(a[1]) - b[1]);
  }
  return static_cast<float>(sum / static_cast<double>(ws->targeted.size()));
}

// Runs passes of the body problem from `start` until they stall, pulled
// toward `anchor`; the best pose of the passes is left in ws->best and its
// error returned (the start's error `startError` when no pass beats it).
// `passes` counts the passes run.
float solveFrom(const Job& job, Workspace* ws, const MotionBuffer& start, float startError,
                const MotionBuffer& anchor, unsigned int* passes) {
  const fitSettings& settings = *job.settings;
  ikProblem* problem = ws->problem.get();
  copyMotionBuffer(problem->currentSolution.get(), &start);
  updateProblemSolutionToAllChains(problem, problem->currentSolution.get());
  copyMotionBuffer(problem->previousSolution.get(), &anchor);
  copyMotionBuffer(ws->best.get(), &start);

  ikConfiguration config;
  config.learningRate = settings.learningRate;
  config.iterations = 1;
  config.epochs = settings.epochs;
  config.tryMaintainingLocalOptima = 1;
  config.gradientExplosionThreshold = kGradientExplosionThreshold;
  config.ikVersion = IK_VERSION;
  float best = startError;
  unsigned int stalled = 0;
  for (unsigned int pass = 1; pass <= settings.iterations; ++pass) {
    singleThreadedSolver(problem, &config);
    *passes += 1;
    const float error = meanError(job.mc, ws, *problem->currentSolution);
    if (std::isnan(error)) break;
    if (error < best * (1.0f - kSmallestWorthwhileGain)) stalled = 0;
    else ++stalled;
    if (error < best) {
      best = error;
      copyMotionBuffer(ws->best.get(), problem->currentSolution.get());
    }
    if (stalled >= kPatience) break;
  }
  return best;
}

// The pose the motion of the last two fitted frames leads to at constant
// speed; a value that turned by more than kLargestExtrapolatedStep (a
// rotation wrapping through +-180 degrees) keeps its last value.
void extrapolate(const MotionBuffer& last, const MotionBuffer& beforeLast, MotionBuffer* out) {
  for (std::size_t i = 0; i < out->motion.size() && i < last.motion.size() &&
                          i < beforeLast.motion.size();
       ++i) {
    const float step = last.motion[i] - beforeLast.motion[i];
    out->motion[i] = std::fabs(step) <= kLargestExtrapolatedStep ? last.motion[i] + step
                                                                : last.motion[i];
  }
}

// A leg of the fitted pose in ws->best that breaks its limits may be the
// mirror image of the true one in depth: the fit runs again from each
// mirrored start of the leg, and the pose with the least error and
// penalty together is kept in ws->best. Returns its error; true in
// `mirrored` when a mirrored start won. A limb whose mirrored starts all
// lost waits kFramesBeforeTryingAgain frames before it is tried again.
float repairLegs(const Job& job, Workspace* ws, float error, unsigned int* passes,
                 bool* mirrored) {
  for (std::size_t l = 0; l < ws->flips.legs.size(); ++l) {
    const fitLeg& leg = ws->flips.legs[l];
    unsigned int& wait = ws->waitBeforeMirroring[l];
    if (wait > 0) {
      --wait;
      continue;
    }
    if (!bvh_loadTransformForMotionBuffer(job.mc, ws->best->motion.data(), ws->limbs.get(), 0))
      return error;
    const float penalty = fitLegPenalty(ws->flips, leg, *ws->limbs);
    if (penalty <= 0.0f) continue;
    bool won = false;
    float bestScore = error + kPixelsPerDegreeBeyondLimits * penalty;
    copyMotionBuffer(ws->kept.get(), ws->best.get());
    copyMotionBuffer(ws->winner.get(), ws->best.get());
    for (const fitFlip flip : {fitFlip::thigh, fitFlip::shin, fitFlip::both}) {
      if (!fitMirrorLeg(job.mc, ws->flips, leg, flip, *ws->kept, ws->mirrored.get(),
                        ws->limbs.get()))
        continue;
      const float startError = meanError(job.mc, ws, *ws->mirrored);
      if (std::isnan(startError)) continue;
      const float candidate = solveFrom(job, ws, *ws->mirrored, startError, *ws->mirrored, passes);
      if (!bvh_loadTransformForMotionBuffer(job.mc, ws->best->motion.data(), ws->limbs.get(), 0))
        continue;
      const float score =
          candidate + kPixelsPerDegreeBeyondLimits * fitLegPenalty(ws->flips, leg, *ws->limbs);
      if (score < bestScore) {
        bestScore = score;
        error = candidate;
        *mirrored = true;
        won = true;
        copyMotionBuffer(ws->winner.get(), ws->best.get());
      }
    }
    copyMotionBuffer(ws->best.get(), ws->winner.get());
    if (!won) wait = kFramesBeforeTryingAgain;
  }
  return error;
}

// The pull of the refinement of a frame whose chains left `error` pixels.
float refinementPull(Workspace* ws, float error) {
  const float squared = error * error;
  ws->squaredError = ws->framesRefined == 0
                         ? squared
                         : (1.0f - kNewFrameShare) * ws->squaredError + kNewFrameShare * squared;
  ++ws->framesRefined;
  return kPullTowardPreviousPose *
         std::max(1.0f, ws->squaredError / (kTrustedError * kTrustedError));
}

// Fits one frame, starting from ws->solution; the fitted pose is left there.
fitFrameReport fitFrame(const Job& job, Workspace* ws, unsigned int frame, bool extrapolable) {
  const auto started = std::chrono::steady_clock::now();
  const fitSettings& settings = *job.settings;
  fitFrameReport report;
  report.frame = frame;
  report.keypointsUsed = setTargets(ws, *job.track, *job.joints, frame, settings.minimumConfidence);
  report.errorBefore = meanError(job.mc, ws, *ws->solution);
  report.errorAfter = report.errorBefore;
  if (report.keypointsUsed < settings.minimumKeypoints || report.keypointsUsed == 0) {
    // The pose given out for the frame before (ws->output) stays as it is.
    report.keptPrevious = 1;
    copyMotionBuffer(ws->beforeLast.get(), ws->solution.get());
  } else {
    copyMotionBuffer(ws->previous.get(), ws->solution.get());
    // The passes start from whichever lies closer to the keypoints: the pose
    // of the frame before or the one its motion leads to at constant speed.
    const MotionBuffer* start = ws->previous.get();
    float startError = report.errorBefore;
    if (extrapolable) {
      extrapolate(*ws->previous, *ws->beforeLast, ws->ahead.get());
      const float aheadError = meanError(job.mc, ws, *ws->ahead);
      if (aheadError < startError) {
        start = ws->ahead.get();
        startError = aheadError;
      }
    }
    report.errorAfter =
        solveFrom(job, ws, *start, startError, *ws->previous, &report.iterations);
    bool mirrored = false;
    report.errorAfter = repairLegs(job, ws, report.errorAfter, &report.iterations, &mirrored);
    copyMotionBuffer(ws->solution.get(), ws->best.get());
    copyMotionBuffer(ws->output.get(), ws->best.get());
    // The pose goes on to the next frame as the chains left it; what it is
    // given out as is that pose refined as a whole, pulled toward it.
    fitRefinementSettings refinement;
    refinement.pull = refinementPull(ws, report.errorAfter);
    if (ws->refines && fitRefinePose(job.mc, ws->renderer, *ws->target, ws->weights,
                                     ws->targeted, *ws->best, refinement, &ws->refinement,
                                     ws->output.get()) > 0)
      report.errorAfter = meanError(job.mc, ws, *ws->output);
    // A leg turned over has no speed to carry on with.
    copyMotionBuffer(ws->beforeLast.get(), mirrored ? ws->best.get() : ws->previous.get());
  }
  report.milliseconds =
      std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
  return report;
}

}  // namespace

bool fitMotionToKeypoints(BVH_MotionCapture* mc, const simpleRenderer& renderer,
                          const fitKeypointTrack& track, const fitKeypointJoints& joints,
                          const MotionBuffer& startPose, const fitSettings& settings,
                          fitOutcome* outcome, std::string* error, const fitProgress& progress) {
  *outcome = fitOutcome{};
  if (mc == nullptr || mc->numberOfValuesPerFrame == 0 ||
      startPose.motion.size() != mc->numberOfValuesPerFrame) {
    *error = "the skeleton has no pose to start from";
    return false;
  }
  if (track.frames == 0 || joints.size() != track.keypoints()) {
    *error = track.source + ": no keypoint frames";
    return false;
  }
  if (std::none_of(joints.begin(), joints.end(), [](int j) { return j >= 0; })) {
    *error = track.source + ": none of its keypoints names a joint of the skeleton";
    return false;
  }
  const std::size_t values = mc->numberOfValuesPerFrame;
  if (track.frames > std::numeric_limits<std::size_t>::max() / values / sizeof(float)) {
    *error = track.source + ": too many frames";
    return false;
  }

  auto workspace = std::make_unique<Workspace>();
  if (!prepareWorkspace(mc, renderer, startPose, joints, workspace.get(), error)) return false;
  fitOutcome result;
  result.motion.assign(static_cast<std::size_t>(track.frames) * values, 0.0f);
  result.report.assign(track.frames, fitFrameReport{});
  const Job job{mc, &track, &joints, &settings};
  copyMotionBuffer(workspace->solution.get(), &startPose);
  for (unsigned int f = 0; f < track.frames; ++f) {
    // The first frames have no two fitted frames before them to extrapolate.
    result.report[f] = fitFrame(job, workspace.get(), f, f >= 2);
    std::copy(workspace->output->motion.begin(),
              workspace->output->motion.begin() + static_cast<std::ptrdiff_t>(values),
              result.motion.begin() + static_cast<std::ptrdiff_t>(f * values));
    if (progress) progress(f + 1, track.frames);
  }
  for (const fitFrameReport& report : result.report) result.framesKept += report.keptPrevious;
  *outcome = std::move(result);
  return true;
}

bool fitReplaceMotion(BVH_MotionCapture* mc, std::vector<float> motion) {
  if (mc == nullptr || mc->numberOfValuesPerFrame == 0 || motion.empty() ||
      motion.size() % mc->numberOfValuesPerFrame != 0 ||
      motion.size() > std::numeric_limits<unsigned int>::max())
    return false;
  mc->numberOfFrames = static_cast<unsigned int>(motion.size() / mc->numberOfValuesPerFrame);
  mc->numberOfFramesEncountered = mc->numberOfFrames;
  mc->motionValuesSize = static_cast<unsigned int>(motion.size());
  mc->motionValues = std::move(motion);
  return true;
}

std::string fitReportCSV(const std::vector<fitFrameReport>& report) {
  std::string text = "frame,keypoints_used,error_before_px,error_after_px,iterations,milliseconds,"
                     "kept_previous\n";
  char row[160];
  for (const fitFrameReport& r : report) {
    std::snprintf(row, sizeof row, "%u,%u,%0.3f,%0.3f,%u,%0.3f,%u\n", r.frame, r.keypointsUsed,
                  static_cast<double>(r.errorBefore), static_cast<double>(r.errorAfter),
                  r.iterations, static_cast<double>(r.milliseconds),
                  static_cast<unsigned int>(r.keptPrevious));
    text += row;
  }
  return text;
}
