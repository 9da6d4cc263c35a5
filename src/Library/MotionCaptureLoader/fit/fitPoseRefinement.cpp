/*
 * Refines a fitted pose by damped least squares in two stages. Preparation chooses the channel
 * values to refine, records which joints each one moves and sizes the scratch buffers; refinement
 * then reuses that state. Each step differentiates the projected offsets by every chosen value,
 * solves the damped normal equations and accepts the clamped result only if the loss falls. The
 * calls share one scratch transform, so their order matters: the derivatives expect it to hold the
 * current pose, which is why the loss of that pose must be the last one evaluated before them.
 */
#include "MotionCaptureLoader/fit/fitPoseRefinement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "MotionCaptureLoader/calculate/bvh_project.h"

namespace {

// The step of a rotation's forward difference, in degrees, and of the root's
// position, as a share of the skeleton's size: small against what a step of
// the refinement moves, large against the rounding of the kinematics in float.
constexpr float kRotationStep = 0.1f;
// With a skeleton 180 units high the root is displaced by 0.18 units for its derivative.
constexpr float kPositionStepShare = 0.001f;
// The damping the steps start from (times the diagonal of the normal
// equations), and how it shrinks after a step that lowered the loss and grows
// after one that did not.
constexpr double kFirstDamping = 1e-3;
// A gain takes the damping from 1e-3 to 3e-4, nearer a plain Gauss-Newton step; a failed try takes
// it from 1e-3 to 1e-2, a shorter and more cautious one.
constexpr double kDampingAfterGain = 0.3;
constexpr double kDampingAfterLoss = 10.0;
constexpr double kLargestDamping = 1e8;

bool isRotation(char channel) {
  return channel == BVH_ROTATION_X || channel == BVH_ROTATION_Y || channel == BVH_ROTATION_Z;
}
bool isPosition(char channel) {
  return channel == BVH_POSITION_X || channel == BVH_POSITION_Y || channel == BVH_POSITION_Z;
}

// Whether `ancestor` is `jID` or lies above it.
bool leadsTo(const BVH_MotionCapture* mc, BVHJointID ancestor, BVHJointID jID) {
  for (unsigned int hops = 0; hops <= mc->jointHierarchySize; ++hops) {
    if (jID == ancestor) return true;
    if (mc->jointHierarchy[jID].isRoot || jID == mc->rootJointID) return false;
    const BVHJointID parent = mc->jointHierarchy[jID].parentJoint;
    if (parent >= mc->jointHierarchySize || parent == jID) return false;
    jID = parent;
  }
  return false;
}

// Parents before their children: by depth in the hierarchy, then by index.
void parentsFirst(const BVH_MotionCapture* mc, std::vector<BVHJointID>* joints) {
  std::stable_sort(joints->begin(), joints->end(), [mc](BVHJointID a, BVHJointID b) {
    const unsigned int la = mc->jointHierarchy[a].hierarchyLevel;
    const unsigned int lb = mc->jointHierarchy[b].hierarchyLevel;
    return la != lb ? la < lb : a < b;
  });
}

// Solves the symmetric positive definite system a x = b (n x n, row-major)
// by Cholesky's factorisation into `factor`; false when a is not positive
// definite.
bool solveSymmetric(const std::vector<double>& a, const std::vector<double>& b, std::size_t n,
                    std::vector<double>* factor, std::vector<double>* x) {
  std::vector<double>& l = *factor;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      double sum = a[i * n + j];
      for (std::size_t k = 0; k < j; ++k) sum -= l[i * n + k] * l[j * n + k];
      if (i == j) {
        // Written as a negation so that a NaN pivot is refused as well as a zero or negative one.
        if (!(sum > 0.0)) return false;
        l[i * n + i] = std::sqrt(sum);
      } else {
        l[i * n + j] = sum / l[j * n + j];
      }
    }
  // The intermediate y shares storage with the result. The backward pass runs from the last entry
  // down, so it reads each y before overwriting it and uses only entries that are already final.
  std::vector<double>& y = *x;
  for (std::size_t i = 0; i < n; ++i) {
    double sum = b[i];
    for (std::size_t k = 0; k < i; ++k) sum -= l[i * n + k] * y[k];
    y[i] = sum / l[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;) {
    double sum = y[i];
    for (std::size_t k = i + 1; k < n; ++k) sum -= l[k * n + i] * y[k];
    y[i] = sum / l[i * n + i];
  }
  return true;
}

// What one refinement passes to its helpers. It owns nothing, so everything it refers to must
// outlive the call.
struct Frame {
  const BVH_MotionCapture* mc;
  const simpleRenderer* renderer;
  const BVH_Transform* target;
  std::span<const float> weights;
  std::span<const BVHJointID> targeted;
  fitPoseRefinement* r;
};

// The weighted pixel offsets of the targeted joints, as the transform holds
// them projected; false when one of them is not in front of the camera.
bool offsets(const Frame& f, std::vector<double>* out) {
  BVH_Transform& t = *f.r->transform;
  for (std::size_t k = 0; k < f.targeted.size(); ++k) {
    const BVHJointID jID = f.targeted[k];
    bvh_projectJIDTo2DWithPoseMatrices(f.mc, &t, f.renderer, &f.r->camera, jID);
    if (!t.joint[jID].pos2DCalculated) return false;
    // The root of the weight makes the squared offset carry the weight itself: at weight 0.25, 6
    // pixels become 3, and 9 = 0.25 x 36.
    const double w = std::sqrt(static_cast<double>(f.weights[jID]));
    (*out)[2 * k] = w * (static_cast<double>(t.joint[jID].pos2D[0]) - f.target->joint[jID].pos2D[0]);
    (*out)[2 * k + 1] =
        w * (static_cast<double>(t.joint[jID].pos2D[1]) - f.target->joint[jID].pos2D[1]);
  }
  // The buffers are sized for all joints, so only the entries of the targeted ones are checked. A
  // negative weight gives NaN here and rejects the pose.
  return std::all_of(out->begin(), out->begin() + static_cast<std::ptrdiff_t>(2 * f.targeted.size()),
                     [](double v) { return std::isfinite(v); });
}

// The loss of a pose (left loaded in the transform): the squared weighted
// offsets plus the pull toward the anchor; not a number when it cannot be
// projected.
double loss(const Frame& f, const std::vector<float>& pose, const MotionBuffer& anchor,
            float pull, std::vector<double>* residual) {
  if (!bvh_loadTransformForMotionBuffer(f.mc, pose.data(), f.r->transform.get(), 0) ||
      !offsets(f, residual))
    return std::numeric_limits<double>::quiet_NaN();
  double sum = 0.0;
  for (std::size_t i = 0; i < 2 * f.targeted.size(); ++i) sum += (*residual)[i] * (*residual)[i];
  for (const fitRefinedValue& v : f.r->values) {
    // At a pull of 0.03, a value 10 degrees from its anchor adds 3 to the loss, as much as a joint
    // of weight 1 that is about 1.7 pixels off.
    const double change = static_cast<double>(pose[v.mID]) - anchor.motion[v.mID];
    sum += pull * change * change;
  }
  return sum;
}

// The Jacobian of the weighted offsets (rows) by the refined values
// (columns, row-major), about `pose`, whose projection the transform and
// `residual` hold.
void differentiate(const Frame& f, std::vector<float>* pose, const std::vector<double>& residual) {
  fitPoseRefinement& r = *f.r;
  BVH_Transform& t = *r.transform;
  const std::size_t n = r.values.size();
  // Entries skipped below stay zero, which tells the solver that the value has no effect on that
  // joint.
  std::fill(r.jacobian.begin(), r.jacobian.end(), 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const fitRefinedValue& v = r.values[i];
    const std::vector<BVHJointID>& moves = r.joints[v.joint].moves;
    float& value = (*pose)[v.mID];
    const float kept = value;
    value = kept + v.step;
    // The step is measured after rounding to float, since the sum may not be exactly `kept` plus
    // the step. For a large value the step can vanish altogether; h is then zero and the column is
    // left at zero.
    const double h = static_cast<double>(value) - kept;
    if (h != 0.0 &&
        bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(
            f.mc, pose->data(), &t, 0, moves.data(), static_cast<unsigned int>(moves.size()))) {
      for (const BVHJointID jID : moves) {
        // `moves` also holds joints that merely lead to a keypointed one or have no target in this
        // frame; those have no rows.
        const int row = r.row[jID];
        if (row < 0) continue;
        bvh_projectJIDTo2DWithPoseMatrices(f.mc, &t, f.renderer, &r.camera, jID);
        if (!t.joint[jID].pos2DCalculated) continue;
        const double w = std::sqrt(static_cast<double>(f.weights[jID]));
        const double x = w * (static_cast<double>(t.joint[jID].pos2D[0]) -
                              f.target->joint[jID].pos2D[0]);
        const double y = w * (static_cast<double>(t.joint[jID].pos2D[1]) -
                              f.target->joint[jID].pos2D[1]);
        const std::size_t at = static_cast<std::size_t>(row);
        // The base offsets come from `residual`, not from the transform, whose projections earlier
        // columns have overwritten. An offset going from 12.0 to 12.3 over a step of 0.1 gives a
        // slope of 3.
        const double dx = (x - residual[at]) / h, dy = (y - residual[at + 1]) / h;
        if (std::isfinite(dx) && std::isfinite(dy)) {
          r.jacobian[at * n + i] = dx;
          r.jacobian[(at + 1) * n + i] = dy;
        }
      }
    }
    // Each column must start from the unchanged pose, so both the value and the joints it moved
    // are put back, even when the perturbed load failed.
    value = kept;
    // The chains of the joints moved go back to the pose.
    bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(
        f.mc, pose->data(), &t, 0, moves.data(), static_cast<unsigned int>(moves.size()));
  }
}

}  // namespace

// The result is built in a local object and moved out only at the end, so a failure at any point
// leaves `refinement` empty, which fitRefinePose answers with zero steps.
bool fitPrepareRefinement(const BVH_MotionCapture* mc, const ikProblem& problem,
                          const std::vector<unsigned char>& keypointed,
                          const simpleRenderer& renderer, float size,
                          fitPoseRefinement* refinement) {
  *refinement = fitPoseRefinement{};
  if (mc == nullptr || mc->jointHierarchySize == 0 ||
      mc->jointHierarchySize > BVH_TRANSFORM_MAX_JOINTS ||
      mc->jointToMotionLookup.size() < mc->jointHierarchySize ||
      mc->motionToJointLookup.size() < mc->numberOfValuesPerFrame)
    return false;
  const unsigned int joints = mc->jointHierarchySize;
  // The joints that lead to a keypointed joint.
  std::vector<unsigned char> needed(joints, 0);
  // A joint leads to itself, so the keypointed joints are marked too. Joints beyond the end of
  // `keypointed` count as unmarked.
  for (BVHJointID k = 0; k < joints && k < keypointed.size(); ++k)
    if (keypointed[k])
      for (BVHJointID a = 0; a < joints; ++a)
        if (leadsTo(mc, a, k)) needed[a] = 1;
  // The joints the chains own, and every joint above them.
  std::vector<unsigned char> refined(joints, 0);
  std::vector<float> lower(mc->numberOfValuesPerFrame, 0.0f), upper(lower);
  std::vector<unsigned char> limited(mc->numberOfValuesPerFrame, 0);
  for (unsigned int c = 0; c < problem.numberOfChains && c < IK_MAXIMUM_CHAINS; ++c)
    for (unsigned int p = 0; p < problem.chain[c].numberOfParts && p < IK_MAXIMUM_PARTS; ++p) {
      const ikChainParts& part = problem.chain[c].part[p];
      // An end effector is only a target of its chain, so it does not by itself make its joint a
      // refined one.
      if (part.endEffector || part.jID >= joints) continue;
      for (BVHJointID a = 0; a < joints; ++a)
        if (leadsTo(mc, a, part.jID)) refined[a] = 1;
      if (!part.limits) continue;
      // `mIDEnd` is inclusive: a part from 12 to 14 limits the values 12, 13 and 14.
      for (unsigned int k = 0; k < 3 && part.mIDStart + k <= part.mIDEnd; ++k) {
        const std::size_t mID = static_cast<std::size_t>(part.mIDStart) + k;
        // Where several parts limit the same value, the first one met sets the window.
        if (mID >= limited.size() || limited[mID]) continue;
        limited[mID] = 1;
        lower[mID] = part.minimumLimitMID[k];
        upper[mID] = part.maximumLimitMID[k];
      }
    }

  fitPoseRefinement r;
  for (BVHJointID jID = 0; jID < joints; ++jID)
    if (needed[jID]) r.everything.push_back(jID);
  parentsFirst(mc, &r.everything);
  // The floor on the size keeps the step above zero for a skeleton of zero size.
  const float positionStep = std::max(size, 1e-3f) * kPositionStepShare;
  for (const BVHJointID jID : r.everything) {
    if (!refined[jID]) continue;
    const BVH_Joint& joint = mc->jointHierarchy[jID];
    const bool root = joint.isRoot || jID == mc->rootJointID;
    bool movesKeypoints = false;  // a rotation moves the joints below
    for (const BVHJointID d : r.everything)
      if (d != jID && leadsTo(mc, jID, d)) movesKeypoints = true;
    // A rotation with no needed joint below it would give an empty column. Quaternion and
    // Rodrigues channels are left out because their components are not independent angles in
    // degrees.
    const bool turns = movesKeypoints && !joint.hasQuaternionRotation && !joint.hasRodriguesRotation;
    fitRefinedJoint refinedJoint;
    refinedJoint.jID = jID;
    for (const BVHJointID d : r.everything)
      if (leadsTo(mc, jID, d)) refinedJoint.moves.push_back(d);
    // The slot this joint takes if it is stored. When none of its channels qualifies nothing
    // refers to the index, and the next joint uses it.
    const unsigned int index = static_cast<unsigned int>(r.joints.size());
    bool any = false;
    const BVHMotionChannelID first = mc->jointToMotionLookup[jID].jointMotionOffset;
    for (unsigned int c = 0; c < joint.loadedChannels; ++c) {
      const std::size_t mID = static_cast<std::size_t>(first) + c;
      if (mID >= mc->numberOfValuesPerFrame) break;
      // The kind of a value comes from the lookup, not from its place among the channels, so any
      // channel order works.
      const char channel = mc->motionToJointLookup[mID].channelID;
      fitRefinedValue value;
      value.mID = static_cast<BVHMotionChannelID>(mID);
      value.joint = index;
      if (isRotation(channel) && turns) {
        value.step = kRotationStep;
      } else if (isPosition(channel) && root) {
        value.step = positionStep;
      } else {
        continue;
      }
      value.limited = limited[mID] != 0;
      value.lower = lower[mID];
      value.upper = upper[mID];
      r.values.push_back(value);
      any = true;
    }
    if (any) r.joints.push_back(std::move(refinedJoint));
  }
  if (r.values.empty()) return false;
  r.transform = bvh_newZeroedTransform();
  if (r.transform == nullptr ||
      !simpleRendererPreparePoseMatrices(&renderer, nullptr, ROTATION_ORDER_NONE, &r.camera))
    return false;
  // Two rows per joint is the most a frame can need, so the buffers fit whichever joints are
  // targeted and no frame has to resize them.
  const std::size_t n = r.values.size(), m = 2 * static_cast<std::size_t>(joints);
  r.row.assign(joints, -1);
  r.residual.assign(m, 0.0);
  r.trial.assign(m, 0.0);
  r.jacobian.assign(m * n, 0.0);
  r.normal.assign(n * n, 0.0);
  r.factor.assign(n * n, 0.0);
  r.damped.assign(n * n, 0.0);
  r.gradient.assign(n, 0.0);
  r.descent.assign(n, 0.0);
  r.step.assign(n, 0.0);
  r.start.assign(mc->numberOfValuesPerFrame, 0.0f);
  r.candidate.assign(mc->numberOfValuesPerFrame, 0.0f);
  *refinement = std::move(r);
  return true;
}

// Works on a copy in `r.start` and writes to `pose` only after an accepted step. `refinement` is
// changed throughout, so two calls must not share one at the same time.
unsigned int fitRefinePose(const BVH_MotionCapture* mc, const simpleRenderer& renderer,
                           const BVH_Transform& target, std::span<const float> weights,
                           std::span<const BVHJointID> targeted, const MotionBuffer& anchor,
                           const fitRefinementSettings& settings, fitPoseRefinement* refinement,
                           MotionBuffer* pose) {
  fitPoseRefinement& r = *refinement;
  const std::size_t values = mc != nullptr ? mc->numberOfValuesPerFrame : 0;
  if (r.values.empty() || r.transform == nullptr || targeted.empty() ||
      pose->motion.size() < values || anchor.motion.size() < values ||
      r.start.size() != values || targeted.size() > r.row.size())
    return 0;
  // Checked before the row table is touched, so an early return leaves it all -1.
  for (const BVHJointID jID : targeted)
    if (jID >= r.row.size() || jID >= weights.size()) return 0;
  const Frame f{mc, &renderer, &target, weights, targeted, &r};
  // The third targeted joint, k = 2, gets rows 4 and 5 for its x and y.
  for (std::size_t k = 0; k < targeted.size(); ++k) r.row[targeted[k]] = static_cast<int>(2 * k);

  std::copy(pose->motion.begin(), pose->motion.begin() + static_cast<std::ptrdiff_t>(values),
            r.start.begin());
  std::vector<float>& x = r.start;
  // A value outside its window at the start keeps the window open to it.
  std::vector<float> lowest(r.values.size()), highest(r.values.size());
  // With a window of 0 to 150 and a start of -5 the value may move within -5 to 150. Without the
  // widening the first step would be forced to jump to the limit.
  for (std::size_t i = 0; i < r.values.size(); ++i) {
    const fitRefinedValue& v = r.values[i];
    lowest[i] = v.limited ? std::min(v.lower, x[v.mID]) : -std::numeric_limits<float>::infinity();
    highest[i] = v.limited ? std::max(v.upper, x[v.mID]) : std::numeric_limits<float>::infinity();
  }

  const std::size_t n = r.values.size(), m = 2 * targeted.size();
  const float pull = settings.pull;
  // If the start cannot be projected this is NaN, the loop never runs and the pose is left alone.
  double current = loss(f, x, anchor, pull, &r.residual);
  unsigned int steps = 0;
  double damping = kFirstDamping;
  bool moved = false;
  for (unsigned int iteration = 0; iteration < settings.iterations && std::isfinite(current);
       ++iteration) {
    // The transform holds x projected (the last loss was of x).
    differentiate(f, &x, r.residual);
    // Builds the gradient and the Gauss-Newton matrix, both without the factor 2 of the squared
    // loss, which cancels in the solve. The pull adds only to the diagonal, as each value is tied
    // to its own anchor.
    for (std::size_t i = 0; i < n; ++i) {
      double g = 0.0;
      for (std::size_t k = 0; k < m; ++k) g += r.jacobian[k * n + i] * r.residual[k];
      r.gradient[i] =
          g + pull * (static_cast<double>(x[r.values[i].mID]) - anchor.motion[r.values[i].mID]);
      for (std::size_t j = 0; j <= i; ++j) {
        double h = 0.0;
        for (std::size_t k = 0; k < m; ++k) h += r.jacobian[k * n + i] * r.jacobian[k * n + j];
        r.normal[i * n + j] = r.normal[j * n + i] = h + (i == j ? pull : 0.0);
      }
    }
    bool gained = false;
    double candidateLoss = current;
    // Retries change only the damping; the derivatives stay valid because x has not moved. The
    // damping carries over to the next iteration, and reaching the largest one ends the
    // refinement.
    while (damping < kLargestDamping) {
      std::copy(r.normal.begin(), r.normal.begin() + static_cast<std::ptrdiff_t>(n * n),
                r.damped.begin());
      for (std::size_t i = 0; i < n; ++i) {
        // Scaling by the diagonal treats degrees and position units alike: 40 becomes 40.04 at a
        // damping of 1e-3. The tiny constant keeps the entry positive for a value that affects
        // nothing when the pull is zero.
        r.damped[i * n + i] += damping * r.normal[i * n + i] + 1e-12;
        r.descent[i] = -r.gradient[i];
      }
      if (!solveSymmetric(r.damped, r.descent, n, &r.factor, &r.step)) {
        damping *= kDampingAfterLoss;
        continue;
      }
      // Starts from the whole frame so that the values not refined reach the kinematics unchanged.
      r.candidate = x;
      for (std::size_t i = 0; i < n; ++i) {
        const fitRefinedValue& v = r.values[i];
        const double value = static_cast<double>(x[v.mID]) + r.step[i];
        // Clamping and rounding come before the loss is taken, so the decision rests on exactly
        // the values that would be stored.
        r.candidate[v.mID] = static_cast<float>(
            std::clamp(value, static_cast<double>(lowest[i]), static_cast<double>(highest[i])));
      }
      candidateLoss = loss(f, r.candidate, anchor, pull, &r.trial);
      if (std::isfinite(candidateLoss) && candidateLoss < current) {
        gained = true;
        // The floor lets the damping grow again, since a factor of 10 could not raise it from
        // zero.
        damping = std::max(damping * kDampingAfterGain, 1e-9);
        break;
      }
      damping *= kDampingAfterLoss;
    }
    if (!gained) break;
    const double gain = current - candidateLoss;
    // `x` refers to `r.start`, so this swaps buffers without allocating. The residual has to
    // follow, because the next derivatives are taken against it.
    std::swap(x, r.candidate);
    std::swap(r.residual, r.trial);
    current = candidateLoss;
    moved = true;
    ++steps;
    // With a smallest gain of 1e-4 and a loss of 2000, a step that gained less than 0.2 is the
    // last; it is still kept and counted.
    if (gain < settings.smallestGain * candidateLoss) break;
    // The transform holds the accepted pose (its loss was the last one taken).
  }
  // The table outlives the call. A row left behind would make a later frame fill derivatives for a
  // joint it does not target.
  for (const BVHJointID jID : targeted) r.row[jID] = -1;
  if (moved)
    std::copy(x.begin(), x.end(), pose->motion.begin());
  return steps;
}
