// The dataset dump: after the command line has edited the loaded motion, every
// frame is put through forward kinematics and the pinhole camera, filtered,
// and appended as rows to the CSV dataset files, optionally drawn as one SVG
// file per frame; the filter statistics follow on standard error.
#pragma once

#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_rendererConfiguration.h"
#include "MotionCaptureLoader/calculate/bvh_frameProjection.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/export/bvh_to_csv.h"
#include "matrix/simpleRenderer.h"

// The training formats a dump writes beside its CSV files, for the frames the
// CSV files take: "D/NAME.coco.json" and "D/NAME.npz", NAME the base name F
// without ".csv". Each run writes files of its own (the next free shard name,
// NAME.1.coco.json, ... when one exists); they take their names only once
// they are whole.
struct dumpDatasetFormats {
  bool coco = false;
  bool npz = false;
  // With a layout the 2D and 3D files hold its keypoints in its order; the
  // run says once which of them the capture lacks.
  const keypointLayout* layout = nullptr;
  // With provenance every CSV file's rows start with the fields source (this
  // text: the file name as given to --from) and frame (the frame's index).
  bool provenance = false;
  std::string source;
  // The unit the 3D rows are in when the capture was converted to one (the
  // camera file names it); empty: the units of the BVH file.
  std::string units;
};

class bvhFramesArriving;
struct csvDatasetHold;

// A dump made while its capture is still being loaded: its frames come
// through `arriving` as the reader has them, and its CSV files are held by
// `hold` until the caller knows whether the load succeeded (it then commits
// or takes back the hold). Only a dump of CSV files alone, in blocks on
// several threads, is made so; any other one is `abandoned` before it does
// anything, and so is one whose frames are revoked: nothing of an abandoned
// dump is to be kept.
struct dumpBesideLoad {
  bvhFramesArriving* arriving = nullptr;
  csvDatasetHold* hold = nullptr;
  bool abandoned = false;
};

// Dumps every frame of `mc` into `directory`: the CSV files "D/2d_F",
// "D/3d_F", "D/bvh_F" (F = `filename`, each when its flag is set and
// `convertToCSV` is) and, with `convertToSVG`, "D/%06u.svg" per frame. The
// caller zeroes `filterStats` before the call.
// Result: 1 when an SVG file was written for every frame, else 0.
// A camera configuration marked defined, and a non-zero
// encodeRotationsAsRadians, are not supported: the dump says so and stops;
// the status the run must end with (1 and 0 respectively) is stored in
// *endRunWithStatus when it is given.
// CSV rows and SVG files that could not be written are reported on standard
// error; *outputIncomplete, when given, is then 1 (else 0). `formats`, when
// given, adds the training formats to the CSV dataset.
// With `threads` above 1 a dump of the CSV files alone works its frames out
// in blocks on that many threads (dumpFrameBlocks.h), when the motion allows
// it; the files, the messages and the counts are the same as on one thread.
// Drawings and the training formats are worked out frame after frame.
int dumpBVHToSVGCSV(const char* directory, const char* filename, int convertToSVG,
                    int convertToCSV, int useCSV_2D_Output, int useCSV_3D_Output,
                    int useCSV_BVH_Output, const BVH_MotionCapture* mc,
                    const BVH_RendererConfiguration* renderConfig, filteringResults* filterStats,
                    unsigned int occlusions,
                    unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                    unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                    unsigned int filterWeirdSkeletons, unsigned int encodeRotationsAsRadians,
                    int* endRunWithStatus = nullptr, int* outputIncomplete = nullptr,
                    const dumpDatasetFormats* formats = nullptr, unsigned int threads = 1,
                    dumpBesideLoad* besideLoad = nullptr);

// The statistics lines of a dump of `numberOfFrames` frames, on standard error.
void bvh_printDumpStatistics(const filteringResults* filterStats, unsigned int numberOfFrames,
                             int useCSV_2D_Output, int useCSV_3D_Output, int useCSV_BVH_Output,
                             unsigned int occlusions);
