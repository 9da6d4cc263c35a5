#include "MotionCaptureLoader/export/bvh_to_coco.h"

#include <gtest/gtest.h>

#include <string>

namespace {

datasetKeypointFrame frameOf(std::vector<float> pixels, std::vector<unsigned char> visibility) {
  datasetKeypointFrame frame;
  frame.pixels = std::move(pixels);
  frame.visibility = std::move(visibility);
  frame.position3D.assign(3 * frame.visibility.size(), 0.0f);
  return frame;
}

TEST(COCO, AnAnnotationLabelsOnlyTheKeypointsInTheImageAndBoxesThem) {
  struct Case {
    const char* name;
    datasetKeypointFrame frame;
    const char* json;
  };
  const Case cases[] = {
      // The missing keypoint's pixel lies far out: it is written as 0, 0 and
      // left out of the count and of the box.
      {"visible, missing, occluded",
       frameOf({10.5f, 20.0f, 999.0f, 999.0f, 4.0f, 50.25f}, {2, 0, 1}),
       R"({"id":7,"image_id":7,"category_id":1,"keypoints":[10.5,20.0,2,0.0,0.0,0,4.0,50.25,1],)"
       R"("num_keypoints":2,"bbox":[4.0,20.0,6.5,30.25],"area":196.625,"iscrowd":0})"},
      {"nothing labelled", frameOf({3.0f, 4.0f}, {0}),
       R"({"id":7,"image_id":7,"category_id":1,"keypoints":[0.0,0.0,0],"num_keypoints":0,)"
       R"("bbox":[0.0,0.0,0.0,0.0],"area":0.0,"iscrowd":0})"},
      // Floats are written as the shortest text that reads back as the same float.
      {"shortest text", frameOf({0.1f, 582.18396f}, {2}),
       R"({"id":7,"image_id":7,"category_id":1,"keypoints":[0.1,582.18396,2],"num_keypoints":1,)"
       R"("bbox":[0.1,582.18396,0.0,0.0],"area":0.0,"iscrowd":0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cocoAnnotationOfFrame(7, c.frame).dump(), c.json);
  }
}

TEST(COCO, TheCategoryNamesTheKeypointsAndItsSkeletonCountsFromOne) {
  datasetKeypointList list;
  list.names = {"hip", "lhip", "lknee"};
  list.edges = {{0, 1}, {1, 2}};
  EXPECT_EQ(cocoCategories(list).dump(),
            R"([{"id":1,"name":"person","supercategory":"person",)"
            R"("keypoints":["hip","lhip","lknee"],"skeleton":[[1,2],[2,3]]}])");
}

}  // namespace
