// The two-fold ambiguity of a bone seen in 2D, and how a fit gets out of it.
//
// A bone of known length from a joint placed in 3D to a child seen at a pixel
// can point to either of the two points where the child's camera ray meets
// the sphere of the bone's length about the joint: toward the camera or away
// from it. The 2D error cannot tell them apart, so a fit that follows the
// motion frame by frame may take the wrong one where the two meet (the bone
// across the camera's view) and keep it while the limb swings on. A leg shows
// the wrong one by what it does: the hip stretched far behind the trunk, the
// knee bent the wrong way.
//
// The legs are found from the skeleton's body structure (hip, knee, ankle and
// the joint below it) and from the fit's problem (the values of the hip and
// the knee). The trunk's axes are read from every pose: the side axis from
// the right hip to the left, up from the pelvis to the neck, forward the side
// axis crossed with up; the toes of the start pose decide which way forward
// points, so a skeleton whose left and right are named the other way round
// reads the same. A limb whose start pose already breaks its limits (another
// kind of joint, or an unusual pose) is left alone.
//
// A mirrored start of a leg reflects the knee (the thigh's flip), the ankle
// (the shin's flip), or both, along their camera rays about the joint above,
// and turns that joint's three values so that the limb below it follows
// rigidly (a damped least-squares fit of the values to the turned points).
#pragma once

#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"

// One limb: a leg (hip, knee, ankle and the joint below the ankle) or an arm
// (shoulder, elbow, wrist and the joint below the wrist), and the first of
// the three values of its two upper joints.
struct fitLeg {
  BVHJointID hip = 0, knee = 0, ankle = 0, below = 0;  // below: the joint under the ankle
  bool hasBelow = false;
  bool left = false;
  bool isLeg = true;
  BVHMotionChannelID hipValues = 0, kneeValues = 0;
  // The axis the knee (elbow) bends about in the start pose, in the frame of
  // the hip (shoulder) joint; none when the start pose holds it straight.
  bool hasHinge = false;
  double hinge[3] = {0, 0, 0};
};

struct fitLimbFlips {
  bool usable = false;             // a pelvis, both hips and a neck were found
  BVHJointID pelvis = 0, leftHip = 0, rightHip = 0, neck = 0;
  float forwardSign = 1.0f;        // -1: the toes of the start pose point the other way
  std::vector<fitLeg> legs;        // the limbs whose start pose keeps their limits
  // The camera's place in the skeleton's space: the origin less the camera's
  // offset. (A camera turned by --camera has it elsewhere; the mirrored starts
  // are then only near the other point of each ray, which the passes of the
  // fit that follow them settle, and they are kept only when they win.)
  float cameraCentre[3] = {0, 0, 0};
};

// How far beyond its limits a limb is in the pose of `transform` (loaded):
// for a leg, degrees the hip stretches behind the trunk past 30, spreads the
// thigh out past 45 or crosses it in past 30; for both, degrees the knee
// (elbow) bends the wrong way past 15 about the axis of the start pose, or
// leaves that bend's plane by more than 35. 0 within them.
float fitLegPenalty(const fitLimbFlips& flips, const fitLeg& leg, const BVH_Transform& transform);

// The legs of a skeleton that the fit's problem moves, checked on the start
// pose. `transform` is scratch.
fitLimbFlips fitFindLimbFlips(const BVH_MotionCapture* mc, const ikProblem& problem,
                              const MotionBuffer& startPose, const float* cameraOffsetPosition,
                              BVH_Transform* transform);

// Which bones of a leg a mirrored start reflects.
enum class fitFlip : unsigned char { thigh = 1, shin = 2, both = 3 };

// Writes into `out` the pose `from` with the chosen bones of `leg` mirrored;
// false when the values cannot be turned so (the limb could not follow).
// `transform` is scratch.
bool fitMirrorLeg(const BVH_MotionCapture* mc, const fitLimbFlips& flips, const fitLeg& leg,
                  fitFlip flip, const MotionBuffer& from, MotionBuffer* out,
                  BVH_Transform* transform);
