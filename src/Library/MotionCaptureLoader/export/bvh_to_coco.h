// The COCO keypoints JSON file of a dataset ("NAME.coco.json"): one image and
// one annotation per written frame, one "person" category with the keypoint
// names and the skeleton, and the run's camera under the key "ossiform".
//
//   {"info": {"description", "version"}, "licenses": [],
//    "categories": [{"id": 1, "name": "person", "supercategory": "person",
//                    "keypoints": [names], "skeleton": [[a, b], ...]}],   (1-based)
//    "ossiform": {"camera": the dataset's camera file},
//    "images": [{"id", "width", "height", "file_name", "source", "frame"}, ...],
//    "annotations": [{"id", "image_id", "category_id": 1,
//                     "keypoints": [x1, y1, v1, ...], "num_keypoints",
//                     "bbox": [x, y, w, h], "area", "iscrowd": 0}, ...]}
//
// Pixels are those of the projection, as the shortest decimal that reads back
// as the same float; v is 2 visible, 1 occluded, 0 missing (x = y = 0);
// num_keypoints counts v > 0; bbox is the box of the keypoints with v > 0
// (0, 0, 0, 0 without any) and area its width times height. Ids count from 1.
//
// The document is streamed: the images go to the output's temporary file as
// they come, the annotations to an anonymous temporary file that is copied
// after them at the end, so memory does not grow with the frames. The file
// takes its name only once it is whole (see shardFile.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "MotionCaptureLoader/export/datasetJson.h"
#include "MotionCaptureLoader/export/datasetKeypoints.h"
#include "MotionCaptureLoader/export/shardFile.h"

// The streamed document: the parts before the images, then images and
// annotations one at a time.
struct cocoDocumentWriter {
  shardFile output;
  std::FILE* document = nullptr;     // the output's temporary file
  std::FILE* annotations = nullptr;  // the annotations until the end
  std::uint64_t images = 0;
  std::uint64_t annotationCount = 0;
  bool failed = false;
  int error = 0;     // errno of the first failure
  std::string text;  // reused for each object

  cocoDocumentWriter() = default;
  cocoDocumentWriter(const cocoDocumentWriter&) = delete;
  cocoDocumentWriter& operator=(const cocoDocumentWriter&) = delete;
  ~cocoDocumentWriter();
};

// Opens the temporary files beside `targetPath` and writes the categories and
// the camera (omitted when null). 1, else 0 with `error` set.
int cocoDocumentStart(cocoDocumentWriter& writer, const std::string& targetPath,
                      const datasetJson& categories, const datasetJson& ossiform);
void cocoDocumentAppendImage(cocoDocumentWriter& writer, const datasetJson& image);
void cocoDocumentAppendAnnotation(cocoDocumentWriter& writer, const datasetJson& annotation);
// Completes the document in its temporary file: 1 when every write succeeded.
// The caller then commits `output` (under a free shard name, or replacing).
int cocoDocumentFinish(cocoDocumentWriter& writer);
// Drops what was written.
void cocoDocumentDiscard(cocoDocumentWriter& writer);

// The categories entry of a keypoint list.
datasetJson cocoCategories(const datasetKeypointList& list);

// The image and the annotation of one frame, with ids `id`.
datasetJson cocoImageOfFrame(std::uint64_t id, unsigned int width, unsigned int height,
                             const std::string& fileName, const std::string& source,
                             unsigned int fID);
datasetJson cocoAnnotationOfFrame(std::uint64_t id, const datasetKeypointFrame& frame);

// The COCO file of one dump.
struct cocoDatasetWriter {
  cocoDocumentWriter document;
  std::string directory;
  std::string baseName;
  unsigned int width = 0;
  unsigned int height = 0;
  bool started = false;  // between a successful start and the finish
};
// Opens the file of dataset D/NAME (its shard name is chosen at the end).
int cocoDatasetWriterStart(cocoDatasetWriter& writer, const std::string& directory,
                           const std::string& baseName, const datasetKeypointList& list,
                           unsigned int width, unsigned int height, const datasetJson& ossiform);
// The image and annotation of an accepted frame; `fileName` is the image's file_name.
void cocoDatasetWriterAppend(cocoDatasetWriter& writer, const datasetKeypointFrame& frame,
                             const std::string& fileName, const std::string& source,
                             unsigned int fID);
// Completes the file and gives it the first free name of D/NAME.coco.json,
// D/NAME.1.coco.json, ...: 1 with document.output.committedPath set, else 0
// (nothing is left behind; document.error holds the reason).
int cocoDatasetWriterFinish(cocoDatasetWriter& writer);
// Drops the file: nothing is left of it.
void cocoDatasetWriterDiscard(cocoDatasetWriter& writer);

// The extension of the COCO file.
inline constexpr const char* kCOCOExtension = ".coco.json";
