// The CSV dataset writer: one header row per file when the file is new, then
// one row per accepted frame in up to three files, 2D (normalised pixel
// positions and a visibility flag), 3D (world positions) and BVH (the raw
// channel values of the frame).
//
// The columns and headers are in csvColumns.h, the rows in csvRows.h, the
// skeleton filter in csvSkeletonFilter.h and the files on disk in
// csvDatasetFiles.h; this header includes them all.
//
// Rows are formatted in memory and appended to the files (opened with
// O_APPEND) in batches. The batch of every file goes out under one exclusive
// lock on all the dataset's files, so that runs appending to the same dataset
// at the same time add the rows of the same frames to every file in the same
// order; when one file does not take its batch whole, the batch is taken
// back out of every file and its rows count as not written. Row k of every
// file of one dataset therefore describes the same pose.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/export/appendOnlyFile.h"
#include "MotionCaptureLoader/export/backgroundJob.h"
#include "matrix/simpleRenderer.h"
#include "MotionCaptureLoader/export/csvColumns.h"
#include "MotionCaptureLoader/export/csvDatasetFiles.h"
#include "MotionCaptureLoader/export/csvRows.h"
#include "MotionCaptureLoader/export/csvSkeletonFilter.h"

// Filters the frame's pose and appends one row to every requested file.
// 1 when every requested file took its row whole, 0 when the pose was rejected
// or a file could not be opened or written. A non-zero
// encodeRotationsAsRadians is not supported: after the message it gives -1,
// on which the caller stops.
int dumpBVHToCSVBody(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                     const simpleRenderer* renderer, unsigned int fID, const char* filename2D,
                     const char* filename3D, const char* filenameBVH,
                     filteringResults* filterStats,
                     unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                     unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                     unsigned int filterWeirdSkeletons, unsigned int encodeRotationsAsRadians);

// Frames whose rows are yet to be formatted (csvDatasetWriterQueueRow): per
// frame its index, the files that take a row of it (bit k for file k) and the
// joint values its rows show, copied out of the transform in the order of the
// layout's joint lists.
struct csvQueuedFrames {
  const BVH_MotionCapture* motion = nullptr;  // the capture of the frames
  const simpleRenderer* renderer = nullptr;   // the camera of the 2D rows
  filteringResults* stats = nullptr;          // what the 2D rows count into
  std::vector<unsigned int> frameID;
  std::vector<unsigned char> files;
  std::vector<float> position2D;             // x, y of each 2D joint
  std::vector<unsigned char> occluded2D;     // the occlusion flag of each 2D joint
  std::vector<float> position3D;             // x, y, z of each 3D joint
  std::vector<keypointPosition> keypoints2D;  // with a keypoint layout: those of each 2D row
  std::vector<keypointPosition> keypoints3D;  // and of each 3D row
  void clear();
};

// The rows of consecutive frames formatted elsewhere (csvFormatRowOfFrame):
// per frame the files that take a row of it (bit k for file k), and per file
// its rows one after another, with the length of each.
struct csvFormattedFrames {
  std::vector<unsigned char> files;
  std::vector<char> text[3];
  std::size_t textSize[3] = {0, 0, 0};
  std::vector<std::size_t> rowLength[3];
  void clear();
  // Room for one more row of file k at the end of its text.
  char* roomForRow(unsigned int k, std::size_t rowRoom);
  void rowWritten(unsigned int k, const char* room, const char* end);
};

// The dataset files of one dump, kept open from frame to frame with the column
// layout and the row buffers, so that a frame costs no allocation. The files
// receive exactly what dumpBVHToCSVBody would write.
//
// Rows wait per file and go out together (see above) once `batchBytes` bytes
// wait in one of the files, and at the finish; with `batchBytes` 0 after
// every frame. A file that cannot be opened is refused for the rest of the
// dump, so that it never receives a row another file lacks; its rows count
// as lost.
struct csvDatasetHold;

struct csvDatasetWriter {
  std::string filename[3];  // 2D, 3D, BVH; empty when not requested
  appendOnlyFile file[3];
  bool refused[3] = {false, false, false};  // no rows go to this file
  bool createMissingFiles = true;  // false once the header step created the files
  csvColumnLayout layout;
  std::size_t rowRoom = 0;  // csvRowRoom(layout)
  std::vector<keypointPosition> keypointScratch;  // the keypoints of the frame at hand
  std::size_t batchBytes = 0;
  std::vector<char> pending[3];    // whole rows not yet written, then room for one more
  std::size_t pendingSize[3] = {0, 0, 0};
  unsigned int pendingRows[3] = {0, 0, 0};
  unsigned int rowsLost = 0;       // rows not written whole
  unsigned int rowsLostIn[3] = {0, 0, 0};  // per file, with the rows of a refused file
  std::string lostReason[3];  // per file, why its first rows lost to a write were lost
  // Rows formatted and written on a worker thread (csvDatasetWriterQueueRow):
  // the frames being queued and those the worker has, and what the worker
  // counted, added to the counts of the caller once it has ended. While the worker runs it
  // alone uses the files, the row buffers and the counts above. The worker is
  // the last member, so that it has finished before anything it uses goes
  // away.
  // When given, the files are held by the run (csvDatasetHold.h): the header
  // steps make or hold them there, the rows go to the held files, and the
  // batches take no locks of their own (the hold has them all).
  csvDatasetHold* hold = nullptr;
  csvQueuedFrames queued;
  csvQueuedFrames handedOver;
  filteringResults* backgroundStatsOwner = nullptr;  // where backgroundStats go
  filteringResults backgroundStats;
  std::unique_ptr<backgroundJob> background;
};

// Records the names and the column layout (with the `choices` beyond the
// capture's joints); opens nothing yet.
void csvDatasetWriterStart(csvDatasetWriter& writer, const BVH_MotionCapture* mc,
                           const char* filename2D, const char* filename3D, const char* filenameBVH,
                           const csvColumnChoices& choices = {});
// The header step of file k (0 2D, 1 3D, 2 BVH), as dumpBVHToCSVHeader
// does it for that file alone, messages included. A header that cannot be
// created refuses the file (0); else 1. An existing file whose first line is
// not this run's header refuses every file of the dataset (0).
int csvDatasetWriterStartFile(csvDatasetWriter& writer, const BVH_MotionCapture* mc, unsigned int k);
// Opens every requested file that is not refused; 0 (with a message naming
// the file) when one cannot be opened.
int csvDatasetWriterOpenAll(csvDatasetWriter& writer);
// Refuses file k: it receives no rows; each is counted as lost.
void csvDatasetWriterRefuse(csvDatasetWriter& writer, unsigned int k);
// 1 when file k (0 2D, 1 3D, 2 BVH) is requested.
int csvDatasetWriterWants(const csvDatasetWriter& writer, unsigned int k);
// Formats the row of an accepted frame for file k into its batch (no
// filter runs here). 1 when the row waits whole, 0 when the file is refused.
// With a keypoint layout the row takes `keypoints`, the frame's keypoints
// (csvKeypointsOfFrame) when the caller has them, else works them out.
int csvDatasetWriterAppendRow(csvDatasetWriter& writer, unsigned int k, const BVH_MotionCapture* mc,
                              const BVH_Transform* bvhTransform, const simpleRenderer* renderer,
                              unsigned int fID, filteringResults* filterStats,
                              std::span<const keypointPosition> keypoints = {});
// 1 when a batch is due.
int csvDatasetWriterBatchDue(const csvDatasetWriter& writer);
// Filters the pose and, when it is kept, appends its rows as
// dumpBVHToCSVBody does (the result likewise), writing the batch when due.
int csvDatasetWriterAppendFrame(csvDatasetWriter& writer, const BVH_MotionCapture* mc,
                                const BVH_Transform* bvhTransform, const simpleRenderer* renderer,
                                unsigned int fID, filteringResults* filterStats,
                                unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                                unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                                unsigned int filterWeirdSkeletons,
                                unsigned int encodeRotationsAsRadians);
// Writes the waiting rows of every file under the lock of all of them; 1 when
// every file took its rows whole (or nothing waited). A batch still being
// written in the background ends first.
int csvDatasetWriterFlush(csvDatasetWriter& writer);
// csvDatasetWriterAppendRow done later on a worker thread: the joint values
// of the row are copied now, and once kQueuedFramesPerHandOver frames are
// queued (or at the finish) the worker appends their rows in order, writing
// each batch when due, as csvDatasetWriterAppendRow and csvDatasetWriterFlush
// called frame after frame would: the files receive the same bytes, the
// batches are the same, and what they lost and what the 2D rows counted is
// added once the worker has ended (at the latest in csvDatasetWriterFinish).
// The capture, the camera and the counts must be the same for every frame
// and stay as they are until then; the rows of one frame come in the order
// of their files. For captures whose rows can raise no message (see
// csvDatasetWriterCanQueueRows).
// `keypoints` as for csvDatasetWriterAppendRow.
void csvDatasetWriterQueueRow(csvDatasetWriter& writer, unsigned int k, const BVH_MotionCapture* mc,
                              const BVH_Transform* bvhTransform, const simpleRenderer* renderer,
                              unsigned int fID, filteringResults* filterStats,
                              std::span<const keypointPosition> keypoints = {});
// After the rows of a frame are queued: hands the queued frames to the
// worker once there are enough of them.
void csvDatasetWriterHandOverQueuedRows(csvDatasetWriter& writer);
// 1 when the rows of `mc` can be queued: without a BVH file, or when no BVH
// column of the layout lies outside a frame and every frame is held (a BVH
// row without its values prints a message, which must come when the frame is
// dumped).
int csvDatasetWriterCanQueueRows(const csvDatasetWriter& writer, const BVH_MotionCapture* mc);
inline constexpr unsigned int kQueuedFramesPerHandOver = 64;
// The row of file k (0 2D, 1 3D, 2 BVH) of one frame from its transform,
// formatted at `out`, which has csvRowRoom(layout) characters of room, as
// csvDatasetWriterAppendRow formats it; returns the end of the row.
// `keypoints` are the frame's keypoints with a keypoint layout
// (csvKeypointsOfFrame), `filterStats` what the 2D row counts. Touches
// nothing else: frames can be formatted side by side, each thread with
// keypoints and counts of its own.
char* csvFormatRowOfFrame(unsigned int k, char* out, const csvColumnLayout& layout,
                          const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                          const simpleRenderer* renderer, unsigned int fID,
                          std::span<const keypointPosition> keypoints,
                          filteringResults* filterStats);
// The keypoints the 2D and 3D rows of a frame take with a keypoint layout
// (none without one), worked out into `scratch` once for all the rows and
// formats of the frame.
std::span<const keypointPosition> csvKeypointsOfFrame(const csvColumnLayout& layout,
                                                      const BVH_MotionCapture* mc,
                                                      const BVH_Transform* bvhTransform,
                                                      const simpleRenderer* renderer,
                                                      std::vector<keypointPosition>& scratch);

// Appends the rows of `frames` (a run of frames, in frame order and after
// every row appended or queued before) on the calling thread, frame after
// frame as csvDatasetWriterAppendRow and csvDatasetWriterFlush would: the
// files receive the same bytes in the same batches, and the rows of a refused
// file count as lost. Rows queued for the worker are written first.
void csvDatasetWriterAppendFormattedFrames(csvDatasetWriter& writer,
                                           const csvFormattedFrames& frames);

// Writes what waits, closes the files; 1 when every row of the dump was
// written whole and every close succeeded.
int csvDatasetWriterFinish(csvDatasetWriter& writer);