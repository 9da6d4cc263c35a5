// A test fixture holding the shipped example motion, the default camera of the
// dataset dump and a transform record to compute poses into.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "matrix/simpleRenderer.h"
#include "support/test_support.h"

class ExampleMotion : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bvh_loadBVH(ossiform_test::exampleMotion().c_str(), &mc, 1.0f), 1);
    simpleRendererDefaults(&renderer, 1920, 1080, 582.18396f, 582.5292f);
    simpleRendererInitialize(&renderer);
  }
  void TearDown() override { bvh_free(&mc); }
  BVH_MotionCapture mc;
  simpleRenderer renderer;
  std::unique_ptr<BVH_Transform> transform = std::make_unique<BVH_Transform>();
};
