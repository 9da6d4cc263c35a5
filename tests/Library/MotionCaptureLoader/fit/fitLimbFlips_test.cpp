// The mirrored starts of a leg: the knee (the ankle) moved to the other point
// where its camera ray meets the sphere of the bone's length about the joint
// above, the rest of the body as it was; and the limits of a leg.
#include "MotionCaptureLoader/fit/fitLimbFlips.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MotionCaptureLoader/fit/fitProblem.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "matrix/simpleRenderer.h"
#include "support/test_support.h"

namespace {

using Vec = std::array<double, 3>;

Vec at(const BVH_Transform& t, BVHJointID jID) {
  return {t.joint[jID].pos3D[0], t.joint[jID].pos3D[1], t.joint[jID].pos3D[2]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double distance(const Vec& a, const Vec& b) {
  const Vec d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(dot(d, d));
}
// The distance of point p from the line through the origin (the camera) and q.
double offRay(const Vec& p, const Vec& q) {
  const double along = dot(p, q) / dot(q, q);
  return distance(p, {q[0] * along, q[1] * along, q[2] * along});
}

class FitLimbFlips : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bvh_loadBVH(ossiform_test::exampleMotion().c_str(), &mc, 1.0f), 1);
    simpleRendererDefaults(&renderer, 1920, 1080, 582.18f, 582.53f);
    simpleRendererInitialize(&renderer);
    start = std::make_unique<MotionBuffer>();
    start->motion.assign(mc.motionValues.begin(),
                         mc.motionValues.begin() + mc.numberOfValuesPerFrame);
    start->bufferSize = mc.numberOfValuesPerFrame;
    // The hip 3 metres in front of the camera.
    start->motion[0] = 0;
    start->motion[1] = 0;
    start->motion[2] = -300;
    solution = mallocNewMotionBufferAndCopy(&mc, start.get());
    previous = mallocNewMotionBufferAndCopy(&mc, start.get());
    problem = allocateEmptyIKProblem();
    std::string error;
    ASSERT_TRUE(fitBuildProblem(problem.get(), &mc, &renderer, previous.get(), solution.get(),
                                target.get(),
                                std::vector<unsigned char>(mc.jointHierarchySize, 1), &error))
        << error;
  }
  void TearDown() override {
    if (problem != nullptr) cleanProblem(problem.get());
  }

  BVH_MotionCapture mc;
  simpleRenderer renderer{};
  std::unique_ptr<MotionBuffer> start, solution, previous;
  std::unique_ptr<ikProblem> problem;
  std::unique_ptr<BVH_Transform> target = std::make_unique<BVH_Transform>();
};

TEST_F(FitLimbFlips, AMirroredBoneEndsAtTheOtherPointOfItsCameraRay) {
  auto before = std::make_unique<BVH_Transform>();
  auto after = std::make_unique<BVH_Transform>();
  const fitLimbFlips flips =
      fitFindLimbFlips(&mc, *problem, *start, renderer.cameraOffsetPosition, after.get());
  ASSERT_TRUE(flips.usable);
  unsigned int legsTried = 0;
  for (const fitLeg& leg : flips.legs) {
    if (!leg.isLeg) continue;
    ++legsTried;
    ASSERT_EQ(bvh_loadTransformForMotionBuffer(&mc, start->motion.data(), before.get(), 0), 1);
    // The start pose keeps the limits of the legs it is tried on.
    EXPECT_EQ(fitLegPenalty(flips, leg, *before), 0.0f);
    const Vec hip = at(*before, leg.hip), knee = at(*before, leg.knee);
    const Vec ankle = at(*before, leg.ankle);
    const double thigh = distance(knee, hip), shin = distance(ankle, knee);
    for (const fitFlip flip : {fitFlip::thigh, fitFlip::shin, fitFlip::both}) {
      SCOPED_TRACE(static_cast<int>(flip));
      auto out = mallocNewMotionBufferAndCopy(&mc, start.get());
      ASSERT_TRUE(fitMirrorLeg(&mc, flips, leg, flip, *start, out.get(), after.get()));
      ASSERT_EQ(bvh_loadTransformForMotionBuffer(&mc, out->motion.data(), after.get(), 0), 1);
      const Vec knee2 = at(*after, leg.knee), ankle2 = at(*after, leg.ankle);
      EXPECT_LT(distance(at(*after, leg.hip), hip), 1e-3 * thigh);
      // The knee: the ray through the camera at the origin and the knee,
      // x = s*u with u its direction, meets the sphere |x - hip| = thigh at
      // s = u.hip +- sqrt((u.hip)^2 - |hip|^2 + thigh^2); the two roots sum
      // to 2 u.hip, so the other point lies at 2 u.hip - |knee|.
      const double kneeRange = std::sqrt(dot(knee, knee));
      const Vec u{knee[0] / kneeRange, knee[1] / kneeRange, knee[2] / kneeRange};
      const double otherKnee = 2 * dot(u, hip) - kneeRange;
      if (flip == fitFlip::shin) {
        EXPECT_LT(distance(knee2, knee), 0.01 * thigh);
      } else {
        EXPECT_LT(offRay(knee2, knee), 0.01 * thigh);
        EXPECT_NEAR(std::sqrt(dot(knee2, knee2)), otherKnee, 0.01 * thigh);
        EXPECT_GT(distance(knee2, knee), 0.05 * thigh);  // the two roots are apart here
      }
      // The ankle stays on its own ray, at the shin's length from the knee,
      // where that ray meets the sphere about the moved knee (|w.knee2|^2 -
      // |knee2|^2 + shin^2 >= 0, w the ray's direction); where it passes the
      // sphere by, the ankle comes as close to it as the shin lets it.
      const double ankleRange = std::sqrt(dot(ankle, ankle));
      const Vec w{ankle[0] / ankleRange, ankle[1] / ankleRange, ankle[2] / ankleRange};
      const double meets = dot(w, knee2) * dot(w, knee2) - dot(knee2, knee2) + shin * shin;
      if (meets >= 0) {
        EXPECT_LT(offRay(ankle2, ankle), 0.01 * shin);
      } else {
        EXPECT_LT(offRay(ankle2, ankle), offRay(knee2, ankle) - shin + 0.01 * shin);
      }
      EXPECT_NEAR(distance(ankle2, knee2), shin, 1e-3 * shin);
      if (flip == fitFlip::shin) {
        EXPECT_NEAR(std::sqrt(dot(ankle2, ankle2)), 2 * dot(w, knee) - ankleRange, 0.01 * shin);
      }
      // Only the values of the leg's hip and knee change.
      for (std::size_t m = 0; m < out->motion.size(); ++m) {
        const bool ofLeg = (m >= leg.hipValues && m < leg.hipValues + 3u) ||
                           (m >= leg.kneeValues && m < leg.kneeValues + 3u);
        if (!ofLeg) {
          EXPECT_EQ(out->motion[m], start->motion[m]) << m;
        }
      }
    }
  }
  EXPECT_EQ(legsTried, 2u);
}

}  // namespace
