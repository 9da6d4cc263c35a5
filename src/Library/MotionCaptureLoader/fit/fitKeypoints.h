// The 2D keypoints of a clip that a skeleton is fitted to, and the readers of
// the three forms they come in:
// - the tool's own 2D CSV file: header groups "2DX_name,2DY_name,visible_name"
//   name the keypoints (other columns, such as a row's source and frame, are
//   skipped); positions are normalised to the image and are scaled back to
//   pixels with the camera's size; the visibility flag is the confidence, and
//   "0,0,0" marks a keypoint that is missing;
// - a folder of OpenPose-style JSON files, one frame per file in name order,
//   each holding people[0].pose_keypoints_2d as x, y, confidence in pixels
//   (a frame without people has no keypoints);
// - a COCO keypoints JSON file: the keypoint names of its person category,
//   one frame per image in the order of `images`, the first annotation of
//   each image as x, y, v in pixels, where v = 0 is a missing keypoint, a v
//   between 0 and 1 (a detector's result file) is the confidence and any
//   larger v (COCO's 1 and 2) is confidence 1.
//
// Readers take the bytes of one file and the name to report; the loader above
// them opens files and folders. Every failure names the file (and the line or
// frame where it helps) in `error` and leaves the track empty: a clip is read
// whole or not at all. Coordinates and confidences must be finite.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct fitKeypointTrack {
  std::vector<std::string> names;  // the keypoints, in the order of every frame
  unsigned int frames = 0;
  // frames x names.size() x {x, y, confidence}; x and y in pixels, a missing
  // keypoint has confidence 0.
  std::vector<float> values;
  std::string source;  // the file or folder read

  std::size_t keypoints() const { return names.size(); }
  const float* keypoint(unsigned int frame, std::size_t k) const {
    return values.data() + (static_cast<std::size_t>(frame) * names.size() + k) * 3;
  }
};

// The tool's 2D CSV file; `width` and `height` are the camera's image size.
bool fitReadKeypointCSV(std::string_view bytes, const std::string& fileName, float width,
                        float height, fitKeypointTrack* track, std::string* error);

// One OpenPose-style frame: appends `keypoints` triples to `values` (zeros for
// a frame without people). Fewer than `keypoints` triples is an error.
bool fitReadOpenPoseFrame(std::string_view bytes, const std::string& fileName,
                          std::size_t keypoints, std::vector<float>* values, std::string* error);

// A COCO keypoints JSON file.
bool fitReadCOCOKeypoints(std::string_view bytes, const std::string& fileName,
                          fitKeypointTrack* track, std::string* error);

// The JSON files of a folder, in name order.
bool fitListOpenPoseFolder(const std::string& folder, std::vector<std::string>* files,
                           std::string* error);

// Reads a whole file; false (with the reason in `error`) when it cannot.
bool fitReadWholeFile(const std::string& path, std::string* bytes, std::string* error);

// Loads keypoints from `path`: a folder is read as OpenPose frames with the
// keypoint names `openPoseNames` (which must not be empty), a file ending in
// ".json" as COCO keypoints, any other file as the tool's 2D CSV.
bool fitLoadKeypoints(const std::string& path, const std::vector<std::string>& openPoseNames,
                      float width, float height, fitKeypointTrack* track, std::string* error);

// Whether `path` names a folder (the OpenPose form).
bool fitKeypointsAreAFolder(const std::string& path);
