// The NumPy archive of a dataset ("NAME.npz"), as numpy.savez writes one: a
// zip file of .npy arrays, stored, readable by numpy.load with
// allow_pickle=False. F frames, K keypoints, E edges, M mirror pairs:
//
//   keypoints_2d  float32 (F, K, 2)  pixels; 0, 0 where visibility is 0
//   visibility    uint8   (F, K)     2 visible, 1 occluded, 0 missing
//   keypoints_3d  float32 (F, K, 3)  the capture's units; NaN without a joint
//   frame         int32   (F,)       the frame's index in its source
//   source        int32   (F,)       index into sources
//   sources       <U      (S,)       the source files
//   frame_time    float32 (S,)       seconds per frame of each source
//   keypoint_names <U     (K,)
//   edges         int32   (E, 2)     0-based keypoint indices
//   mirror        int32   (M, 2)     left, right keypoint indices
//   camera_K, camera_R float32 (3, 3); camera_t float32 (3,)
//   image_size    int32   (2,)       width, height
//
// The per-frame arrays grow in anonymous temporary files beside the archive
// (npyStream), so memory does not grow with the frames; the archive is
// assembled from them at the end and takes its name only once it is whole
// (see shardFile.h). libzip writes zip64 entries once an array passes 4 GB.
#pragma once

#include <string>
#include <vector>

#include "MotionCaptureLoader/export/datasetCamera.h"
#include "MotionCaptureLoader/export/datasetKeypoints.h"
#include "MotionCaptureLoader/export/npyArray.h"
#include "MotionCaptureLoader/export/shardFile.h"

struct npzDatasetWriter {
  std::string directory;
  std::string baseName;
  datasetKeypointList keypoints;
  datasetCamera camera;
  std::string source;
  float frameTime = 0.0f;
  npyStream keypoints2D, visibility, keypoints3D, frame, sourceIndex;
  shardFile output;
  bool started = false;  // between a successful start and the finish
  bool failed = false;
  int error = 0;           // errno of the first failure
  std::string zipFailure;  // libzip's words, when it failed
};

// The archive of dataset D/NAME; the temporary files go in D. 1, else 0
// with `error` set (a missing or unwritable folder).
int npzDatasetWriterStart(npzDatasetWriter& writer, const std::string& directory,
                          const std::string& baseName, const datasetKeypointList& list,
                          const datasetCamera& camera, const std::string& source, float frameTime);
// The rows of an accepted frame.
void npzDatasetWriterAppend(npzDatasetWriter& writer, const datasetKeypointFrame& frame,
                            unsigned int fID);
// Writes the archive and gives it the first free name of D/NAME.npz,
// D/NAME.1.npz, ...: 1 with output.committedPath set, else 0 with nothing
// left behind.
int npzDatasetWriterFinish(npzDatasetWriter& writer);
// Drops the archive: nothing is left of it.
void npzDatasetWriterDiscard(npzDatasetWriter& writer);
// Why the archive could not be written.
std::string npzDatasetWriterFailure(const npzDatasetWriter& writer);

inline constexpr const char* kNPZExtension = ".npz";
