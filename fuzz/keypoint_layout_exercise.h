// One input of the keypoint layout fuzz harness, shared with the test that
// replays the harness's corpus in the normal test build: the bytes are parsed
// as a layout text; a layout that is accepted is resolved on the example
// capture and described as --printLayout describes it. A refused text must
// give a message that names the label and a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "MotionCaptureLoader/keypoints/keypointLayout.h"
#include "MotionCaptureLoader/keypoints/keypointResolver.h"

namespace keypoint_layout_exercise {

template <typename Wrong>
std::uint64_t replay(std::string_view text, const BVH_MotionCapture* capture, Wrong&& wrong) {
  keypointLayout layout;
  std::string error;
  if (!bvh_parseKeypointLayout(text, "fuzz.layout", layout, error)) {
    if (error.rfind("fuzz.layout:", 0) != 0) wrong("a refusal that does not name the file");
    if (!layout.keypoints.empty()) wrong("a refused layout that keeps keypoints");
    return error.size();
  }
  if (layout.keypoints.empty()) wrong("an accepted layout without keypoints");
  for (const keypointPair& pair : layout.edges)
    if (pair.a >= layout.keypoints.size() || pair.b >= layout.keypoints.size())
      wrong("an edge outside the keypoints");
  for (const keypointPair& pair : layout.mirrors)
    if (pair.a >= layout.keypoints.size() || pair.b >= layout.keypoints.size())
      wrong("a mirror pair outside the keypoints");
  const keypointResolution resolution = bvh_resolveKeypoints(capture, layout);
  if (resolution.keypoints.size() != layout.keypoints.size())
    wrong("a resolution of another number of keypoints");
  return bvh_describeKeypointResolution(capture, layout, resolution).size() +
         bvh_missingKeypointNames(layout, resolution).size();
}

}  // namespace keypoint_layout_exercise
