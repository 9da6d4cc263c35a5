#include "MotionCaptureLoader/fit/fitLimbFlips.h"

#include <array>
#include <cmath>
#include <optional>

#include "MotionCaptureLoader/keypoints/bodyStructure.h"

namespace {

using Vec = std::array<double, 3>;

constexpr double kDegrees = 57.29577951308232;
// The hip stretches at most this far behind the trunk, the knee bends at most
// this far the wrong way, in degrees.
constexpr double kLargestHipExtension = 30.0;
constexpr double kLargestKneeHyperextension = 15.0;
// The thigh spreads out at most this far from the trunk's plane, and crosses
// in front of the other at most this far, in degrees.
constexpr double kLargestHipAbduction = 45.0;
constexpr double kLargestHipAdduction = 30.0;
// The start pose shows the knee's (elbow's) axis when it bends by this much;
// the bend leaves its plane by at most the second, in degrees.
constexpr double kSmallestHingeBend = 10.0;
constexpr double kLargestHingeTilt = 35.0;
// A thigh pointing mostly sideways says little about stretching backwards.
constexpr double kSmallestSagittalShare = 0.3;
// The damped least-squares fit of a joint's values to turned points.
constexpr unsigned int kMostValueFitSteps = 16;
constexpr double kValueStepDegrees = 0.25;
constexpr double kFollowTolerance = 0.1;  // share of the bone's length a point may miss by
constexpr double kFollowAim = 0.001;      // share the fit stops at

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const Vec& a) { return std::sqrt(dot(a, a)); }
std::optional<Vec> unit(const Vec& a) {
  const double l = length(a);
  if (!(l > 1e-9) || !std::isfinite(l)) return std::nullopt;
  return scale(a, 1.0 / l);
}

Vec position(const BVH_Transform& t, BVHJointID jID) {
  const float* p = t.joint[jID].pos3D;
  return {p[0], p[1], p[2]};
}

// A world direction in the frame of a joint's chain transformation.
Vec intoJoint(const BVH_Transform& t, BVHJointID jID, const Vec& world) {
  const float* m = t.joint[jID].chainTransformation.m;
  return {m[0] * world[0] + m[4] * world[1] + m[8] * world[2],
          m[1] * world[0] + m[5] * world[1] + m[9] * world[2],
          m[2] * world[0] + m[6] * world[1] + m[10] * world[2]};
}

// The upper and lower bones of a limb in the frame of its upper joint.
bool limbInJoint(const BVH_Transform& t, const fitLeg& leg, Vec* upper, Vec* lower) {
  const std::optional<Vec> u =
      unit(intoJoint(t, leg.hip, sub(position(t, leg.knee), position(t, leg.hip))));
  const std::optional<Vec> l =
      unit(intoJoint(t, leg.hip, sub(position(t, leg.ankle), position(t, leg.knee))));
  if (!u || !l) return false;
  *upper = *u;
  *lower = *l;
  return true;
}

struct Axes {
  Vec side, up, forward;  // side points to the body's left
};

std::optional<Axes> trunkAxes(const fitLimbFlips& flips, const BVH_Transform& t) {
  const std::optional<Vec> across = unit(sub(position(t, flips.leftHip), position(t, flips.rightHip)));
  if (!across) return std::nullopt;
  const Vec rise = sub(position(t, flips.neck), position(t, flips.pelvis));
  const std::optional<Vec> up = unit(sub(rise, scale(*across, dot(rise, *across))));
  if (!up) return std::nullopt;
  const Vec forward = scale(cross(*across, *up), flips.forwardSign);
  // The left as forward and up say, whichever way the names put the hips.
  return Axes{cross(*up, forward), *up, forward};
}

// The point where the ray from `camera` through `point` meets the sphere of
// `radius` about `centre`: the nearer one when `nearer`, else the farther;
// where the ray misses the sphere, the ray's point closest to the centre.
std::optional<Vec> onRay(const Vec& camera, const Vec& point, const Vec& centre, double radius,
                         bool nearer) {
  const std::optional<Vec> u = unit(sub(point, camera));
  if (!u) return std::nullopt;
  const Vec toCentre = sub(centre, camera);
  const double along = dot(*u, toCentre);
  const double discriminant = along * along - dot(toCentre, toCentre) + radius * radius;
  const double root = discriminant > 0.0 ? std::sqrt(discriminant) : 0.0;
  return add(camera, scale(*u, nearer ? along - root : along + root));
}

// The rotation taking direction a onto direction b, applied to x.
std::optional<Vec> turn(const Vec& a, const Vec& b, const Vec& x) {
  const std::optional<Vec> ua = unit(a), ub = unit(b);
  if (!ua || !ub) return std::nullopt;
  const Vec v = cross(*ua, *ub);
  const double c = dot(*ua, *ub);
  if (c < -0.9999) return std::nullopt;  // opposite: no single turn
  return add(add(scale(x, c), cross(v, x)), scale(v, dot(v, x) / (1.0 + c)));
}

bool load(const BVH_MotionCapture* mc, const MotionBuffer& pose, BVH_Transform* t) {
  return bvh_loadTransformForMotionBuffer(mc, pose.motion.data(), t, 0) != 0;
}

// Fits the three values from `first` on so that joints a and b reach their
// targets, until they miss by less than kFollowAim of `bone`; true when they
// miss by less than kFollowTolerance of it. The transform is left loaded with
// the pose.
bool fitValues(const BVH_MotionCapture* mc, MotionBuffer* pose, BVHMotionChannelID first,
               BVHJointID a, const Vec& targetA, BVHJointID b, const Vec& targetB,
               double bone, BVH_Transform* t) {
  const double aim = kFollowAim * bone, tolerance = kFollowTolerance * bone;
  if (static_cast<std::size_t>(first) + 3 > pose->motion.size()) return false;
  float* values = pose->motion.data() + first;
  auto residual = [&](std::array<double, 6>* r) {
    if (!load(mc, *pose, t)) return false;
    const Vec da = sub(position(*t, a), targetA), db = sub(position(*t, b), targetB);
    *r = {da[0], da[1], da[2], db[0], db[1], db[2]};
    return std::isfinite(dot(da, da) + dot(db, db));
  };
  auto norm2 = [](const std::array<double, 6>& r) {
    double s = 0;
    for (const double v : r) s += v * v;
    return s;
  };
  std::array<double, 6> r{};
  if (!residual(&r)) return false;
  double damping = 1e-3;
  for (unsigned int step = 0; step < kMostValueFitSteps; ++step) {
    if (norm2(r) < aim * aim) break;
    double jacobian[6][3];
    for (int k = 0; k < 3; ++k) {
      const float kept = values[k];
      values[k] = static_cast<float>(kept + kValueStepDegrees);
      std::array<double, 6> moved{};
      const bool ok = residual(&moved);
      values[k] = kept;
      if (!ok) return false;
      for (int i = 0; i < 6; ++i) jacobian[i][k] = (moved[i] - r[i]) / kValueStepDegrees;
    }
    double m[3][3] = {}, g[3] = {};
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 3; ++k) {
        g[k] += jacobian[i][k] * r[i];
        for (int l = 0; l < 3; ++l) m[k][l] += jacobian[i][k] * jacobian[i][l];
      }
    const double trace = m[0][0] + m[1][1] + m[2][2];
    bool improved = false;
    for (int attempt = 0; attempt < 6 && !improved; ++attempt) {
      double s[3][3];
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) s[k][l] = m[k][l] + (k == l ? damping * trace + 1e-12 : 0.0);
      // Cramer's rule on the 3x3 system s * delta = -g.
      const double det = s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
                         s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
                         s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
      if (!(std::fabs(det) > 1e-300)) return false;
      double delta[3];
      for (int k = 0; k < 3; ++k) {
        double c[3][3];
        for (int i = 0; i < 3; ++i)
          for (int l = 0; l < 3; ++l) c[i][l] = l == k ? -g[i] : s[i][l];
        delta[k] = (c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                    c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                    c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0])) /
                   det;
      }
      const float kept[3] = {values[0], values[1], values[2]};
      for (int k = 0; k < 3; ++k) values[k] = static_cast<float>(kept[k] + delta[k]);
      std::array<double, 6> tried{};
      if (residual(&tried) && norm2(tried) < norm2(r)) {
        r = tried;
        damping *= 0.3;
        improved = true;
      } else {
        for (int k = 0; k < 3; ++k) values[k] = kept[k];
        damping *= 10.0;
      }
    }
    if (!improved) break;
  }
  if (!residual(&r)) return false;
  return norm2(r) < tolerance * tolerance;
}

std::optional<BVHMotionChannelID> ownedValues(const ikProblem& problem, BVHJointID jID) {
  for (unsigned int c = 0; c < problem.numberOfChains && c < IK_MAXIMUM_CHAINS; ++c)
    for (unsigned int p = 0; p < problem.chain[c].numberOfParts && p < IK_MAXIMUM_PARTS; ++p) {
      const ikChainParts& part = problem.chain[c].part[p];
      if (part.jID == jID && !part.endEffector && part.mIDEnd == part.mIDStart + 2)
        return part.mIDStart;
    }
  return std::nullopt;
}

}  // namespace

float fitLegPenalty(const fitLimbFlips& flips, const fitLeg& leg, const BVH_Transform& t) {
  const std::optional<Vec> thigh = unit(sub(position(t, leg.knee), position(t, leg.hip)));
  const std::optional<Vec> shin = unit(sub(position(t, leg.ankle), position(t, leg.knee)));
  if (!thigh || !shin) return 0.0f;
  double penalty = 0.0;
  const std::optional<Axes> axes = leg.isLeg ? trunkAxes(flips, t) : std::nullopt;
  if (axes) {
    const double ahead = dot(*thigh, axes->forward), rise = dot(*thigh, axes->up);
    if (std::hypot(ahead, rise) > kSmallestSagittalShare) {
      const double extension = std::atan2(-ahead, -rise) * kDegrees;
      if (extension > kLargestHipExtension) penalty += extension - kLargestHipExtension;
    }
    const double outward = dot(*thigh, axes->side) * (leg.left ? 1.0 : -1.0);
    const double spread = std::asin(std::fmax(-1.0, std::fmin(1.0, outward))) * kDegrees;
    if (spread > kLargestHipAbduction) penalty += spread - kLargestHipAbduction;
    if (-spread > kLargestHipAdduction) penalty += -spread - kLargestHipAdduction;
  }
  if (leg.hasHinge) {
    Vec upper{}, lower{};
    if (limbInJoint(t, leg, &upper, &lower)) {
      const Vec axis{leg.hinge[0], leg.hinge[1], leg.hinge[2]};
      const Vec toward = cross(axis, upper);
      const double bend = std::atan2(dot(lower, toward), dot(lower, upper)) * kDegrees;
      const double tilt =
          std::asin(std::fmax(-1.0, std::fmin(1.0, dot(lower, axis)))) * kDegrees;
      if (-bend > kLargestKneeHyperextension) penalty += -bend - kLargestKneeHyperextension;
      if (std::fabs(tilt) > kLargestHingeTilt) penalty += std::fabs(tilt) - kLargestHingeTilt;
    }
  } else if (axes) {
    const double bend =
        std::atan2(dot(cross(*thigh, *shin), axes->side), dot(*thigh, *shin)) * kDegrees;
    if (-bend > kLargestKneeHyperextension) penalty += -bend - kLargestKneeHyperextension;
  }
  return static_cast<float>(penalty);
}

fitLimbFlips fitFindLimbFlips(const BVH_MotionCapture* mc, const ikProblem& problem,
                              const MotionBuffer& startPose, const float* cameraOffsetPosition,
                              BVH_Transform* transform) {
  fitLimbFlips flips;
  if (mc == nullptr || transform == nullptr) return flips;
  for (int i = 0; i < 3; ++i) flips.cameraCentre[i] = -cameraOffsetPosition[i];
  const bvhBodyStructure body = bvh_findBodyStructure(mc);
  const std::optional<BVHJointID> pelvis = body[bodyRole::hip];
  const std::optional<BVHJointID> lhip = body[bodyRole::lhip], rhip = body[bodyRole::rhip];
  std::optional<BVHJointID> neck = body[bodyRole::neck];
  if (!neck) neck = body[bodyRole::chest];
  if (!body.found || !pelvis || !lhip || !rhip || !neck) return flips;
  flips.pelvis = *pelvis;
  flips.leftHip = *lhip;
  flips.rightHip = *rhip;
  flips.neck = *neck;

  struct Roles {
    bodyRole hip, knee, ankle, toe, bigToe;
    bool left, isLeg;
  };
  const Roles sides[4] = {{bodyRole::lhip, bodyRole::lknee, bodyRole::lfoot, bodyRole::ltoe,
                           bodyRole::lbigtoe, true, true},
                          {bodyRole::rhip, bodyRole::rknee, bodyRole::rfoot, bodyRole::rtoe,
                           bodyRole::rbigtoe, false, true},
                          {bodyRole::lshoulder, bodyRole::lelbow, bodyRole::lhand,
                           bodyRole::count, bodyRole::count, true, false},
                          {bodyRole::rshoulder, bodyRole::relbow, bodyRole::rhand,
                           bodyRole::count, bodyRole::count, false, false}};
  std::vector<fitLeg> legs;
  for (const Roles& r : sides) {
    const std::optional<BVHJointID> hip = body[r.hip], knee = body[r.knee], ankle = body[r.ankle];
    if (!hip || !knee || !ankle) continue;
    const std::optional<BVHMotionChannelID> hipValues = ownedValues(problem, *hip);
    const std::optional<BVHMotionChannelID> kneeValues = ownedValues(problem, *knee);
    if (!hipValues || !kneeValues) continue;
    fitLeg leg;
    leg.hip = *hip;
    leg.knee = *knee;
    leg.ankle = *ankle;
    leg.left = r.left;
    leg.isLeg = r.isLeg;
    leg.hipValues = *hipValues;
    leg.kneeValues = *kneeValues;
    std::optional<BVHJointID> below;
    if (r.isLeg) {
      below = body[r.toe];
      if (!below) below = body[r.bigToe];
    } else {
      // The first joint below the wrist.
      for (BVHJointID j = 0; j < mc->jointHierarchySize && !below; ++j)
        if (mc->jointHierarchy[j].parentJoint == *ankle && j != *ankle) below = j;
    }
    if (below) {
      leg.below = *below;
      leg.hasBelow = true;
    }
    legs.push_back(leg);
  }
  if (legs.empty() || !load(mc, startPose, transform)) return flips;
  flips.usable = true;
  // The toes of the start pose point forward.
  if (const std::optional<Axes> axes = trunkAxes(flips, *transform)) {
    double ahead = 0.0;
    for (const fitLeg& leg : legs)
      if (leg.isLeg && leg.hasBelow)
        ahead += dot(sub(position(*transform, leg.below), position(*transform, leg.ankle)),
                     axes->forward);
    if (ahead < 0.0) flips.forwardSign = -1.0f;
  }
  for (fitLeg& leg : legs) {
    Vec upper{}, lower{};
    if (limbInJoint(*transform, leg, &upper, &lower)) {
      const std::optional<Vec> axis = unit(cross(upper, lower));
      const double bend = std::acos(std::fmax(-1.0, std::fmin(1.0, dot(upper, lower)))) * kDegrees;
      if (axis && bend >= kSmallestHingeBend) {
        leg.hasHinge = true;
        for (int i = 0; i < 3; ++i) leg.hinge[i] = (*axis)[i];
      }
    }
    if (fitLegPenalty(flips, leg, *transform) == 0.0f) flips.legs.push_back(leg);
  }
  return flips;
}

bool fitMirrorLeg(const BVH_MotionCapture* mc, const fitLimbFlips& flips, const fitLeg& leg,
                  fitFlip flip, const MotionBuffer& from, MotionBuffer* out,
                  BVH_Transform* transform) {
  if (!copyMotionBuffer(out, &from) || !load(mc, *out, transform)) return false;
  const Vec camera{flips.cameraCentre[0], flips.cameraCentre[1], flips.cameraCentre[2]};
  const Vec hip = position(*transform, leg.hip), knee = position(*transform, leg.knee);
  const Vec ankle = position(*transform, leg.ankle);
  const BVHJointID tip = leg.hasBelow ? leg.below : leg.ankle;
  const double thigh = length(sub(knee, hip)), shin = length(sub(ankle, knee));
  if (!(thigh > 0.0) || !(shin > 0.0)) return false;

  // Where the knee and the ankle go: each on its own camera ray.
  const bool flipThigh = flip != fitFlip::shin;
  Vec newKnee = knee;
  if (flipThigh) {
    const std::optional<Vec> nearer = onRay(camera, knee, hip, thigh, true);
    const std::optional<Vec> farther = onRay(camera, knee, hip, thigh, false);
    if (!nearer || !farther) return false;
    newKnee = length(sub(*nearer, knee)) > length(sub(*farther, knee)) ? *nearer : *farther;
  }
  const std::optional<Vec> nearAnkle = onRay(camera, ankle, newKnee, shin, true);
  const std::optional<Vec> farAnkle = onRay(camera, ankle, newKnee, shin, false);
  if (!nearAnkle || !farAnkle) return false;
  // The shin keeps the side of the ray it had, unless it is the one flipped.
  const std::optional<Vec> nearNow = onRay(camera, ankle, knee, shin, true);
  const std::optional<Vec> farNow = onRay(camera, ankle, knee, shin, false);
  if (!nearNow || !farNow) return false;
  const bool nearerNow = length(sub(*nearNow, ankle)) < length(sub(*farNow, ankle));
  const bool flipShin = flip != fitFlip::thigh;
  const Vec newAnkle = (nearerNow != flipShin) ? *nearAnkle : *farAnkle;

  // The hip turns the leg so that the knee reaches its place.
  if (flipThigh) {
    const std::optional<Vec> ankleFollows = turn(sub(knee, hip), sub(newKnee, hip), sub(ankle, hip));
    if (!ankleFollows) return false;
    if (!fitValues(mc, out, leg.hipValues, leg.knee, newKnee, leg.ankle, add(hip, *ankleFollows),
                   thigh, transform))
      return false;
  }
  // The knee turns the shin so that the ankle reaches its place.
  const Vec kneeNow = position(*transform, leg.knee), ankleNow = position(*transform, leg.ankle);
  const Vec belowNow = position(*transform, tip);
  const std::optional<Vec> belowFollows =
      turn(sub(ankleNow, kneeNow), sub(newAnkle, kneeNow), sub(belowNow, kneeNow));
  if (!belowFollows) return false;
  return fitValues(mc, out, leg.kneeValues, leg.ankle, newAnkle, tip,
                   add(kneeNow, *belowFollows), shin, transform);
}
