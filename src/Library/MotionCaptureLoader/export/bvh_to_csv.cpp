#include "MotionCaptureLoader/export/bvh_to_csv.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/export/csvDatasetHold.h"

namespace {

void awaitBackgroundBatch(csvDatasetWriter& writer);

// The selected name, or an empty text when the name is absent.
std::string nameOrEmpty(const char* name) { return name != nullptr ? std::string(name) : std::string(); }

// The joint values of a queued frame whose first 2D and 3D joints are at
// `first2D` and `first3D` of the copies.
struct queuedValues {
  const csvQueuedFrames* frames;
  std::size_t first2D;
  std::size_t first3D;
  bool occluded2D(std::size_t i, BVHJointID) const { return frames->occluded2D[first2D + i] != 0; }
  float position2D(std::size_t i, BVHJointID, int axis) const {
    return frames->position2D[2 * (first2D + i) + static_cast<std::size_t>(axis)];
  }
  float position3D(std::size_t i, BVHJointID, int axis) const {
    return frames->position3D[3 * (first3D + i) + static_cast<std::size_t>(axis)];
  }
};

}  // namespace

int csvDatasetWriterStartFile(csvDatasetWriter& writer, const BVH_MotionCapture* mc, unsigned int k) {
  if (k > CSV_BVH) return 0;
  const csvHeaderStep step =
      csvWriteHeaderOf(k, writer.filename[k].c_str(), mc, writer.layout, writer.hold);
  if (step == csvHeaderStep::ready) return 1;
  csvDatasetWriterRefuse(writer, k);
  // A file of other columns belongs to another dataset (another skeleton or
  // selection sharing the names): rows of this run in the other files would
  // no longer line up with its rows, so the whole dataset takes none.
  if (step == csvHeaderStep::otherColumns)
    for (unsigned int other = CSV_2D; other <= CSV_BVH; other++)
      if (csvDatasetWriterWants(writer, other)) csvDatasetWriterRefuse(writer, other);
  return 0;
}

void csvDatasetWriterStart(csvDatasetWriter& writer, const BVH_MotionCapture* mc,
                           const char* filename2D, const char* filename3D, const char* filenameBVH,
                           const csvColumnChoices& choices) {
  // Rows queued for an earlier start are dropped, like those waiting.
  awaitBackgroundBatch(writer);
  writer.queued.clear();
  writer.filename[CSV_2D] = nameOrEmpty(filename2D);
  writer.filename[CSV_3D] = nameOrEmpty(filename3D);
  writer.filename[CSV_BVH] = nameOrEmpty(filenameBVH);
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    writer.file[k].close();
    writer.refused[k] = false;
    writer.pendingSize[k] = 0;
    writer.pendingRows[k] = 0;
  }
  writer.rowsLost = 0;
  for (unsigned int& lost : writer.rowsLostIn) lost = 0;
  for (std::string& reason : writer.lostReason) reason.clear();
  writer.layout = csvComputeColumnLayout(mc);
  if (choices.keypoints != nullptr) csvUseKeypointColumns(writer.layout, mc, *choices.keypoints);
  if (choices.provenanceSource != nullptr)
    csvUseProvenanceColumns(writer.layout, *choices.provenanceSource);
  writer.keypointScratch.assign(writer.layout.keypointNames.size(), keypointPosition{});
  writer.rowRoom = csvRowRoom(writer.layout);
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++)
    if (!writer.filename[k].empty()) writer.pending[k].assign(writer.batchBytes + writer.rowRoom, 0);
}

void csvDatasetWriterRefuse(csvDatasetWriter& writer, unsigned int k) {
  if (k > CSV_BVH) return;
  awaitBackgroundBatch(writer);
  writer.refused[k] = true;
  writer.file[k].close();
}

namespace {

// Opens file k of the writer: the one the hold has, or the named one.
bool openWriterFile(csvDatasetWriter& writer, unsigned int k) {
  if (writer.hold != nullptr) {
    const int held = csvDatasetHoldDescriptor(*writer.hold, k);
    if (held < 0) errno = ENOENT;
    return held >= 0 && writer.file[k].openDuplicateOf(held);
  }
  return writer.file[k].open(writer.filename[k], writer.createMissingFiles);
}

}  // namespace

int csvDatasetWriterOpenAll(csvDatasetWriter& writer) {
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    if (writer.filename[k].empty() || writer.refused[k] || writer.file[k].isOpen()) continue;
    if (openWriterFile(writer, k)) continue;
    std::fprintf(stderr, "\033[31mCould not open the CSV file %s: %s\n\033[0m",
                 writer.filename[k].c_str(), std::strerror(errno));
    return 0;
  }
  return 1;
}

int csvDatasetWriterWants(const csvDatasetWriter& writer, unsigned int k) {
  return k <= CSV_BVH && !writer.filename[k].empty() ? 1 : 0;
}

namespace {

// Makes room for one more row of file k, opening the file with its first
// row; null when the file is refused (the row then counts as lost).
char* roomForRow(csvDatasetWriter& writer, unsigned int k) {
  if (!writer.refused[k] && !writer.file[k].isOpen() && !openWriterFile(writer, k))
    writer.refused[k] = true;
  if (writer.refused[k]) {
    writer.rowsLostIn[k]++;
    return nullptr;
  }
  // The row is formatted in place, after the rows already waiting.
  std::vector<char>& rows = writer.pending[k];
  if (rows.size() < writer.pendingSize[k] + writer.rowRoom)
    rows.resize(writer.pendingSize[k] + writer.rowRoom);
  return rows.data() + writer.pendingSize[k];
}

// A row of no fields after the source and frame fields ends after them,
// without the comma that would lead to the next field.
char* endAfterProvenance(const csvColumnLayout& layout, char* fields, char* end) {
  if (!layout.provenance || end != fields + 1) return end;
  fields[-1] = '\n';
  return fields;
}

void rowWritten(csvDatasetWriter& writer, unsigned int k, const char* room, const char* end) {
  writer.pendingSize[k] += static_cast<std::size_t>(end - room);
  writer.pendingRows[k]++;
}

}  // namespace

char* csvFormatRowOfFrame(unsigned int k, char* out, const csvColumnLayout& layout,
                          const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                          const simpleRenderer* renderer, unsigned int fID,
                          std::span<const keypointPosition> keypoints,
                          filteringResults* filterStats) {
  char* const fields = csvWriteProvenance(out, layout, fID);
  char* end = fields;
  if (layout.byKeypoint && k != CSV_BVH) {
    // A row holds a field group for every keypoint of the layout.
    if (keypoints.size() != layout.keypointNames.size()) return out;
    if (k == CSV_2D) end = csvWriteKeypointRow2D(fields, renderer, keypoints, filterStats);
    if (k == CSV_3D) end = csvWriteKeypointRow3D(fields, keypoints);
  } else if (k == CSV_2D) {
    end = csvWriteRow2D(fields, mc, bvhTransform, renderer, layout, filterStats);
  } else if (k == CSV_3D) {
    end = csvWriteRow3D(fields, bvhTransform, layout);
  } else if (k == CSV_BVH) {
    end = csvWriteRowBVH(fields, mc, fID, layout);
  } else {
    return out;
  }
  return endAfterProvenance(layout, fields, end);
}

std::span<const keypointPosition> csvKeypointsOfFrame(const csvColumnLayout& layout,
                                                      const BVH_MotionCapture* mc,
                                                      const BVH_Transform* bvhTransform,
                                                      const simpleRenderer* renderer,
                                                      std::vector<keypointPosition>& scratch) {
  if (!layout.byKeypoint) return {};
  if (scratch.size() != layout.keypointNames.size())
    scratch.assign(layout.keypointNames.size(), keypointPosition{});
  bvh_keypointPositions(mc, bvhTransform, renderer, layout.keypoints, scratch);
  return scratch;
}

namespace {

// The frame's keypoints for a row of file k: those given, else worked out.
std::span<const keypointPosition> keypointsOfRow(csvDatasetWriter& writer, unsigned int k,
                                                 const BVH_MotionCapture* mc,
                                                 const BVH_Transform* bvhTransform,
                                                 const simpleRenderer* renderer,
                                                 std::span<const keypointPosition> given) {
  if (!writer.layout.byKeypoint || k == CSV_BVH) return {};
  if (given.size() == writer.layout.keypointNames.size()) return given;
  return csvKeypointsOfFrame(writer.layout, mc, bvhTransform, renderer, writer.keypointScratch);
}

}  // namespace

int csvDatasetWriterAppendRow(csvDatasetWriter& writer, unsigned int k, const BVH_MotionCapture* mc,
                              const BVH_Transform* bvhTransform, const simpleRenderer* renderer,
                              unsigned int fID, filteringResults* filterStats,
                              std::span<const keypointPosition> keypoints) {
  if (!csvDatasetWriterWants(writer, k)) return 0;
  char* const room = roomForRow(writer, k);
  if (room == nullptr) return 0;
  char* const end = csvFormatRowOfFrame(
      k, room, writer.layout, mc, bvhTransform, renderer, fID,
      keypointsOfRow(writer, k, mc, bvhTransform, renderer, keypoints), filterStats);
  rowWritten(writer, k, room, end);
  return 1;
}

int csvDatasetWriterBatchDue(const csvDatasetWriter& writer) {
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++)
    if (writer.pendingRows[k] != 0 && writer.pendingSize[k] >= writer.batchBytes) return 1;
  return 0;
}

int csvDatasetWriterAppendFrame(csvDatasetWriter& writer, const BVH_MotionCapture* mc,
                                const BVH_Transform* bvhTransform, const simpleRenderer* renderer,
                                unsigned int fID, filteringResults* filterStats,
                                unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                                unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                                unsigned int filterWeirdSkeletons,
                                unsigned int encodeRotationsAsRadians) {
  if (mc == nullptr || bvhTransform == nullptr || renderer == nullptr || filterStats == nullptr)
    return 0;
  if (!csvSkeletonFilter(mc, bvhTransform, renderer, filterStats,
                         filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                         filterOutSkeletonsWithAnyLimbsOutOfImage, filterWeirdSkeletons))
    return 0;
  if (encodeRotationsAsRadians) {
    std::fprintf(stderr, "encodeRotationsAsRadians not implemented, please switch it off\n");
    return -1;
  }
  bool whole = true;
  // The keypoints of the 2D and the 3D row, worked out once.
  std::span<const keypointPosition> keypoints;
  if (csvDatasetWriterWants(writer, CSV_2D) || csvDatasetWriterWants(writer, CSV_3D))
    keypoints = csvKeypointsOfFrame(writer.layout, mc, bvhTransform, renderer, writer.keypointScratch);
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    if (!csvDatasetWriterWants(writer, k)) continue;
    if (!csvDatasetWriterAppendRow(writer, k, mc, bvhTransform, renderer, fID, filterStats,
                                   keypoints))
      whole = false;
  }
  if (csvDatasetWriterBatchDue(writer) && !csvDatasetWriterFlush(writer)) whole = false;
  return whole ? 1 : 0;
}

namespace {

// Appends rows[k] (rowCount[k] rows) to every open file that has some, under
// the lock of all of them; on failure takes the batch back out of every file
// and adds its rows to the lost counts. True when every file took its rows.
bool writeBatch(appendOnlyFile* files, const std::string_view* rows, const unsigned int* rowCount,
                unsigned int& rowsLost, unsigned int* rowsLostIn, std::string* lostReason,
                bool locksHeld) {
  bool waiting[3] = {false, false, false};
  bool any = false;
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    waiting[k] = rowCount[k] != 0 && files[k].isOpen();
    any = any || waiting[k];
  }
  if (!any) return true;
  // Every file of the batch is locked, always in the order 2D, 3D, BVH so
  // that writers waiting for one another cannot wait in a circle, before
  // anything is appended; the sizes before the batch are where a failed
  // batch is cut back to. On a file system without locks the batch still
  // goes out, each file's rows in one write that holds whole rows only.
  bool locked[3] = {false, false, false};
  off_t sizeBefore[3] = {-1, -1, -1};
  bool allLocked = true;
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    if (!waiting[k]) continue;
    // Files held by the run are locked already, and stay so.
    locked[k] = locksHeld || files[k].lock();
    if (locked[k]) sizeBefore[k] = files[k].size();
    allLocked = allLocked && locked[k] && sizeBefore[k] >= 0;
  }
  bool whole = true;
  bool appended[3] = {false, false, false};
  unsigned int failedFile = CSV_2D;
  int error = 0;
  for (unsigned int k = CSV_2D; k <= CSV_BVH && whole; k++) {
    if (!waiting[k]) continue;
    appended[k] = allLocked;  // also when only a part was taken
    errno = 0;
    whole = allLocked ? files[k].appendAllLocked(rows[k]) : files[k].appendWhole(rows[k]);
    if (!whole) {
      failedFile = k;
      error = errno != 0 ? errno : EIO;
    }
  }
  if (!whole) {
    // The reason of the file that failed, and for the others that their
    // rows were taken back with it.
    const std::string reason = std::strerror(error);
    for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
      if (appended[k]) files[k].truncateTo(sizeBefore[k]);
      rowsLost += rowCount[k];
      rowsLostIn[k] += rowCount[k];
      if (rowCount[k] == 0 || !lostReason[k].empty()) continue;
      lostReason[k] = k == failedFile ? reason
                                      : "not written, as another file of the dataset could not "
                                        "take its rows (" + reason + ")";
    }
  }
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++)
    if (locked[k] && !locksHeld) files[k].unlock();
  return whole;
}

// The write of csvDatasetWriterFlush, for the one that owns the rows now.
bool flushPending(csvDatasetWriter& writer) {
  std::string_view rows[3];
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++)
    rows[k] = std::string_view(writer.pending[k].data(), writer.pendingSize[k]);
  const bool whole =
      writeBatch(writer.file, rows, writer.pendingRows, writer.rowsLost, writer.rowsLostIn,
                 writer.lostReason, writer.hold != nullptr);
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    writer.pendingSize[k] = 0;
    writer.pendingRows[k] = 0;
  }
  return whole;
}

// The worker's part: the rows of the handed-over frames in order, each batch
// written when due, the 2D rows counting into the worker's own counts.
void appendHandedOverRows(csvDatasetWriter& writer) {
  const csvQueuedFrames& frames = writer.handedOver;
  std::size_t first2D = 0;
  std::size_t first3D = 0;
  for (std::size_t q = 0; q < frames.frameID.size(); q++) {
    const queuedValues values{&frames, first2D, first3D};
    for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
      if ((frames.files[q] & (1u << k)) == 0) continue;
      char* const room = roomForRow(writer, k);
      if (room == nullptr) continue;
      char* const fields = csvWriteProvenance(room, writer.layout, frames.frameID[q]);
      char* end = fields;
      const std::size_t keypoints = writer.layout.keypointNames.size();
      if (writer.layout.byKeypoint && k == CSV_2D)
        end = csvWriteKeypointRow2D(
            fields, frames.renderer,
            std::span<const keypointPosition>(frames.keypoints2D).subspan(first2D, keypoints),
            &writer.backgroundStats);
      else if (writer.layout.byKeypoint && k == CSV_3D)
        end = csvWriteKeypointRow3D(
            fields, std::span<const keypointPosition>(frames.keypoints3D).subspan(first3D, keypoints));
      else if (k == CSV_2D)
        end = writeRow2D(fields, frames.motion, frames.renderer, writer.layout,
                         &writer.backgroundStats, values);
      else if (k == CSV_3D)
        end = writeRow3D(fields, writer.layout, values);
      if (k == CSV_BVH)
        end = csvWriteRowBVH(fields, frames.motion, frames.frameID[q], writer.layout);
      rowWritten(writer, k, room, endAfterProvenance(writer.layout, fields, end));
    }
    if ((frames.files[q] & (1u << CSV_2D)) != 0) first2D += csvGroups2D(writer.layout);
    if ((frames.files[q] & (1u << CSV_3D)) != 0) first3D += csvGroups3D(writer.layout);
    if (csvDatasetWriterBatchDue(writer)) flushPending(writer);
  }
}

// Appends rows formatted elsewhere frame after frame, each batch written
// when due.
void appendFormattedRun(csvDatasetWriter& writer, const csvFormattedFrames& frames) {
  std::size_t at[3] = {0, 0, 0};    // where the next row of file k starts in its text
  std::size_t row[3] = {0, 0, 0};   // the next row of file k
  for (const unsigned char files : frames.files) {
    for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
      if ((files & (1u << k)) == 0) continue;
      const std::size_t length = frames.rowLength[k][row[k]++];
      char* const room = roomForRow(writer, k);
      if (room != nullptr) {
        std::memcpy(room, frames.text[k].data() + at[k], length);
        rowWritten(writer, k, room, room + length);
      }
      at[k] += length;
    }
    if (csvDatasetWriterBatchDue(writer)) flushPending(writer);
  }
}

// Waits for the worker and adds what its rows counted to the caller's counts.
void awaitBackgroundBatch(csvDatasetWriter& writer) {
  if (!writer.background) return;
  writer.background->wait();
  if (writer.backgroundStatsOwner != nullptr) {
    writer.backgroundStatsOwner->invisibleJoints += writer.backgroundStats.invisibleJoints;
    writer.backgroundStatsOwner->visibleJoints += writer.backgroundStats.visibleJoints;
  }
  writer.backgroundStats = filteringResults{};
}

// Hands the queued frames to the worker, after the ones it has.
void handOverQueue(csvDatasetWriter& writer) {
  if (writer.queued.frameID.empty()) return;
  awaitBackgroundBatch(writer);
  if (!writer.background) writer.background = std::make_unique<backgroundJob>();
  std::swap(writer.handedOver, writer.queued);
  writer.queued.clear();
  writer.backgroundStatsOwner = writer.handedOver.stats;
  csvDatasetWriter* const owner = &writer;
  writer.background->run([owner] { appendHandedOverRows(*owner); });
}

}  // namespace

void csvFormattedFrames::clear() {
  files.clear();
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    textSize[k] = 0;
    rowLength[k].clear();
  }
}

char* csvFormattedFrames::roomForRow(unsigned int k, std::size_t rowRoom) {
  if (text[k].size() < textSize[k] + rowRoom) text[k].resize(textSize[k] + rowRoom);
  return text[k].data() + textSize[k];
}

void csvFormattedFrames::rowWritten(unsigned int k, const char* room, const char* end) {
  const std::size_t length = static_cast<std::size_t>(end - room);
  textSize[k] += length;
  rowLength[k].push_back(length);
}

void csvDatasetWriterAppendFormattedFrames(csvDatasetWriter& writer,
                                           const csvFormattedFrames& frames) {
  // Rows queued or waiting come first.
  handOverQueue(writer);
  awaitBackgroundBatch(writer);
  appendFormattedRun(writer, frames);
}

void csvQueuedFrames::clear() {
  frameID.clear();
  files.clear();
  position2D.clear();
  occluded2D.clear();
  position3D.clear();
  keypoints2D.clear();
  keypoints3D.clear();
}

int csvDatasetWriterCanQueueRows(const csvDatasetWriter& writer, const BVH_MotionCapture* mc) {
  if (mc == nullptr) return 0;
  if (!csvDatasetWriterWants(writer, CSV_BVH) || writer.layout.columnsBVH.empty()) return 1;
  // Every frame the rows may be asked for has its values.
  if (bvh_framesHeld(mc) < mc->numberOfFrames) return 0;
  for (const csvBVHColumn& column : writer.layout.columnsBVH)
    if (column.mID >= mc->numberOfValuesPerFrame) return 0;
  return 1;
}

void csvDatasetWriterQueueRow(csvDatasetWriter& writer, unsigned int k, const BVH_MotionCapture* mc,
                              const BVH_Transform* bvhTransform, const simpleRenderer* renderer,
                              unsigned int fID, filteringResults* filterStats,
                              std::span<const keypointPosition> keypoints) {
  if (!csvDatasetWriterWants(writer, k)) return;
  csvQueuedFrames& frames = writer.queued;
  frames.motion = mc;
  frames.renderer = renderer;
  frames.stats = filterStats;
  // A row for a file at or before one the last frame has starts a new frame.
  if (frames.frameID.empty() || frames.frameID.back() != fID || (frames.files.back() >> k) != 0) {
    frames.frameID.push_back(fID);
    frames.files.push_back(0);
  }
  frames.files.back() = static_cast<unsigned char>(frames.files.back() | (1u << k));
  if (writer.layout.byKeypoint && k != CSV_BVH) {
    const std::span<const keypointPosition> row =
        keypointsOfRow(writer, k, mc, bvhTransform, renderer, keypoints);
    std::vector<keypointPosition>& into = k == CSV_2D ? frames.keypoints2D : frames.keypoints3D;
    into.insert(into.end(), row.begin(), row.end());
    return;
  }
  if (k == CSV_2D) {
    for (const BVHJointID jID : writer.layout.joints2D) {
      const bool held = jID < kTransformCapacity;
      const BVH_TransformedJoint* joint = held ? &bvhTransform->joint[jID] : nullptr;
      frames.position2D.push_back(held ? joint->pos2D[0] : 0.0f);
      frames.position2D.push_back(held ? joint->pos2D[1] : 0.0f);
      frames.occluded2D.push_back(held && !bvh_jointIsVisible(renderer, *joint, true) ? 1 : 0);
    }
  }
  if (k == CSV_3D) {
    for (const BVHJointID jID : writer.layout.joints3D) {
      const bool held = jID < kTransformCapacity;
      for (int axis = 0; axis < 3; axis++)
        frames.position3D.push_back(held ? bvhTransform->joint[jID].pos3D[axis] : 0.0f);
    }
  }
}

void csvDatasetWriterHandOverQueuedRows(csvDatasetWriter& writer) {
  if (writer.queued.frameID.size() >= kQueuedFramesPerHandOver) handOverQueue(writer);
}

int csvDatasetWriterFlush(csvDatasetWriter& writer) {
  // Queued rows come before the ones waiting here.
  handOverQueue(writer);
  awaitBackgroundBatch(writer);
  return flushPending(writer) ? 1 : 0;
}

int csvDatasetWriterFinish(csvDatasetWriter& writer) {
  bool complete = csvDatasetWriterFlush(writer) == 1;
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    complete = writer.file[k].close() && complete;
    if (writer.rowsLostIn[k] != 0) complete = false;
  }
  return complete && writer.rowsLost == 0 ? 1 : 0;
}

int dumpBVHToCSVBody(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                     const simpleRenderer* renderer, unsigned int fID, const char* filename2D,
                     const char* filename3D, const char* filenameBVH,
                     filteringResults* filterStats,
                     unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                     unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                     unsigned int filterWeirdSkeletons, unsigned int encodeRotationsAsRadians) {
  if (mc == nullptr || bvhTransform == nullptr || renderer == nullptr || filterStats == nullptr)
    return 0;
  // Rejected poses open nothing, so the filter runs before the layout is built.
  if (!csvSkeletonFilter(mc, bvhTransform, renderer, filterStats,
                         filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                         filterOutSkeletonsWithAnyLimbsOutOfImage, filterWeirdSkeletons))
    return 0;
  csvDatasetWriter writer;
  csvDatasetWriterStart(writer, mc, filename2D, filename3D, filenameBVH);
  // The filters already ran and counted; the writer must not count again.
  const int appended = csvDatasetWriterAppendFrame(writer, mc, bvhTransform, renderer, fID,
                                                   filterStats, 0, 0, 0, encodeRotationsAsRadians);
  const int closed = csvDatasetWriterFinish(writer);
  if (appended < 0) return appended;
  return appended == 1 && closed == 1 ? 1 : 0;
}
