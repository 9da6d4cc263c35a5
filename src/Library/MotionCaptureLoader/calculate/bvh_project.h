// Projection of a forward-kinematics result through the pinhole camera: the
// pixel position of every joint, whether it lies in front of the camera, and on
// request which joints are hidden behind the torso or behind a nearer joint
// that lands almost on the same pixel.
//
// Every projected joint has its two flags cleared first, then exactly one of
// them set: `pos2DCalculated` in front of the camera, `isBehindCamera` behind
// it (or beyond the far plane). A transform reused from pose to pose therefore
// always describes the pose projected last.
//
// The renderer is only read, so one renderer may serve several threads, each
// projecting its own transform.
#pragma once

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "matrix/simpleRenderer.h"

// Stores a joint's window position. Both flags are cleared before one of them
// is set, so a record reused for many poses never keeps a flag of an earlier
// pose. The window depth is negative behind the camera and beyond the far
// plane; a NaN depth fails the test as well.
inline void bvh_storeJointProjection(BVH_TransformedJoint& joint, float x, float y, float w) {
  joint.pos2DCalculated = 0;
  joint.isBehindCamera = 0;
  if (w >= 0.0f) {
    joint.pos2D[0] = x;
    joint.pos2D[1] = y;
    joint.pos2DCalculated = 1;
  } else {
    joint.pos2D[0] = 0.0f;
    joint.pos2D[1] = 0.0f;
    joint.isBehindCamera = 1;
  }
}

// Joints closer than this many pixels can hide one another.
constexpr float BVH_OCCLUSION_DISTANCE_PIXELS = 6.0f;

// Projects every joint the skip marks accept. With `occlusions` the torso
// rectangle of this pose and the occlusion flags are computed too; with
// `directRendering` the renderer's stored matrices are used as they are.
// 0 for a null or unprepared transform, a hierarchy above the capacity or one
// without joints, else 1.
// With `torsoCornersFound` given, the message of a torso rectangle that could
// not be made is not printed: *torsoCornersFound receives the corners found
// (below 4) when it would have been, else kNoTorsoMessage, so that a caller
// working on several frames at once prints it (bvh_printTorsoCornersMissing)
// in frame order.
int bvh_projectTo2D(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                    const simpleRenderer* renderer, unsigned int occlusions,
                    unsigned int directRendering, unsigned int* torsoCornersFound = nullptr);
inline constexpr unsigned int kNoTorsoMessage = ~0u;
// The message of a torso rectangle of which only `found` corners were projected.
void bvh_printTorsoCornersMissing(unsigned int found);

// Projects one joint; 0 when the skip marks exclude it (nothing changes), or
// when it lies outside the hierarchy or the capacity, else 1. `occlusions` is
// not used.
int bvh_projectJIDTo2D(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                       const simpleRenderer* renderer, BVHJointID jID, unsigned int occlusions,
                       unsigned int directRendering);

// bvh_projectJIDTo2D without direct rendering, with the camera matrices that
// simpleRendererPreparePoseMatrices built for the renderer without object
// rotation: the same results for callers that project many joints through one
// unchanging renderer. 0 for null pointers and as bvh_projectJIDTo2D.
int bvh_projectJIDTo2DWithPoseMatrices(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                       const simpleRenderer* renderer,
                                       const simpleRendererPoseMatrices* camera, BVHJointID jID);

// The torso's projected corners and their bounding box. `calculated` is
// cleared first and set only when all four corners were projected in front of
// the camera for the current pose; 1 in that case, else 0.
// With `torsoCornersFound` given, nothing is printed (see bvh_projectTo2D).
int bvh_populateRectangle2DFromProjections(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                           rectangleArea* area,
                                           unsigned int* torsoCornersFound = nullptr);

// Sets `isOccluded` of every joint and counts the occlusions in
// `jointsOccludedIn2DProjection` (a joint hidden by several others counts once
// per hiding joint). The torso hides only when its rectangle was projected for
// this pose. Always 1 (0 for null arguments).
int bvh_projectTo2DHandleOcclusions(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform);

// Whether a joint of a projected pose can be seen: projected in front of the
// camera, at a finite pixel from a finite point in front of the camera plane
// (Z < 0 after the renderer's camera offset), and not occluded when
// occlusions were tested. A joint behind the camera has the pixel (0, 0).
bool bvh_jointIsVisible(const simpleRenderer* renderer, const BVH_TransformedJoint& joint,
                        bool occlusionsTested);
