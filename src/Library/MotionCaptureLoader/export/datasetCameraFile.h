// The camera file of a CSV dataset, "D/F.camera.json" beside "D/2d_F",
// "D/3d_F" and "D/bvh_F": the camera the 2D rows were projected through, in
// the OpenCV convention (width, height, K, distortion, R and t from the world
// of the 3D rows to the camera), the unit of the 3D rows, which coordinates
// they are in, how the 2D rows are normalised, and the keypoint layout of the
// rows: its keypoints in their order, the bones between them and the
// left/right pairs. Every run that appends to the dataset must agree with it
// in the camera, the units and the layout (the layout's name aside: a preset
// and a copy of its file are one layout).
#pragma once

#include <string>

#include "MotionCaptureLoader/bvh_rendererConfiguration.h"
#include "MotionCaptureLoader/export/datasetCamera.h"
#include "MotionCaptureLoader/keypoints/keypointLayout.h"

// What a dataset's rows are, as far as the camera file tells it.
struct datasetDescription {
  datasetCamera camera;  // of the renderer the rows were projected through
  std::string units;     // the unit of the 3D rows and of t; empty: those of the BVH file
  // The keypoint layout of the rows; null: the capture's own joints.
  const keypointLayout* layout = nullptr;
};

// "D/F.camera.json".
std::string datasetCameraFileName(const std::string& directory, const std::string& baseName);

// The text of the camera file (JSON, ending with a line end).
std::string datasetCameraFileText(const datasetDescription& description);

enum class datasetCameraFileCheck {
  agrees,   // the file describes this run's rows (it was made now, or it matches)
  differs,  // the file is of another camera, unit or layout, or not a camera file
  absent,   // there is no such file, and none was to be made
  notMade,  // the file does not exist and could not be made
};

// Whether the camera file `path` describes `description`: when it exists, it
// is read and the camera, the units and the layout are compared; when it does
// not, it is made with `makeWhenAbsent` (at once whole, so that of runs
// starting together on one dataset the first makes it and the others compare
// with it). `datasetLabel` names the dataset in the messages; a file that
// differs, cannot be read or cannot be made is named on standard error with
// the reason. A dataset whose file differs takes no rows of this run.
datasetCameraFileCheck datasetCameraFileAgree(const std::string& path,
                                              const datasetDescription& description,
                                              const std::string& datasetLabel, bool makeWhenAbsent);

// Rows that a dataset holds without a camera file were written before camera
// files were: through the default camera, with the capture's own joints and
// in the units of the BVH file. Whether this run's rows may join them: true,
// or false with a message naming what differs.
bool datasetRowsWithoutCameraFileAgree(const datasetDescription& description,
                                       const std::string& datasetLabel);

// Whether the dataset file `path` holds a row after its header line (false
// when it cannot be read).
bool datasetFileHoldsRows(const std::string& path);
