#include "MotionCaptureLoader/export/bvh_to_csv.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/export/numberFormatting.h"

namespace {

enum csvFile : unsigned int { CSV_2D = 0, CSV_3D = 1, CSV_BVH = 2 };

const char* const alreadyExistsMessage[3] = {
    "We don't need to regenerate the CSV  header for 2D points, it already exists\n",
    "We don't need to regenerate the CSV header for 3D Points, it already exists\n",
    "We don't need to regenerate the CSV header for BVH motions, it already exists\n",
};

// Joints the writers and the filter may look at: those of the hierarchy that
// the joint array holds and the transform has room for.
unsigned int usableJointCount(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform) {
  std::size_t count = std::min<std::size_t>(mc->jointHierarchySize, mc->jointHierarchy.size());
  if (bvhTransform != nullptr) count = std::min(count, std::size(bvhTransform->joint));
  return static_cast<unsigned int>(count);
}

unsigned int entryOf(const std::vector<unsigned int>& table, BVHJointID jID) {
  return jID < table.size() ? table[jID] : 0;
}

// The 2D file leaves out hidden joints, and the end sites of joints hidden
// with any value but 2.
bool isHiddenIn2D(const BVH_MotionCapture* mc, BVHJointID jID) {
  if (mc->hideSelectedJoints.empty()) return false;
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  if (!joint.isEndSite) return entryOf(mc->hideSelectedJoints, jID) != 0;
  const unsigned int parentEntry = entryOf(mc->hideSelectedJoints, joint.parentJoint);
  return parentEntry != 0 && parentEntry != 2;
}

// End sites are named after their parent joint.
const std::string& groupNameOf(const BVH_MotionCapture* mc, BVHJointID jID) {
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  if (joint.isEndSite && joint.parentJoint < mc->jointHierarchy.size())
    return mc->jointHierarchy[joint.parentJoint].jointName;
  return joint.jointName;
}

void appendHeaderGroup(std::string& text, const char* first, const char* second,
                       const char* third, const BVH_MotionCapture* mc, BVHJointID jID) {
  const bool endSite = mc->jointHierarchy[jID].isEndSite != 0;
  const std::string& name = groupNameOf(mc, jID);
  const char* labels[3] = {first, second, third};
  for (unsigned int k = 0; k < 3; k++) {
    if (k > 0) text.push_back(',');
    text.append(labels[k]);
    if (endSite) text.append("EndSite_");
    text.append(name);
  }
}

void appendSeparator(std::string& text, bool& first) {
  if (!first) text.push_back(',');
  first = false;
}

void awaitBackgroundBatch(csvDatasetWriter& writer);

// The selected name, or an empty text when the name is absent.
std::string nameOrEmpty(const char* name) { return name != nullptr ? std::string(name) : std::string(); }

}  // namespace

int fileExists(const char* filename) {
  if (filename == nullptr) return 0;
  FILE* file = std::fopen(filename, "r");
  if (file == nullptr) return 0;
  std::fclose(file);
  return 1;
}

void considerIfJointIsSelected(const BVH_MotionCapture* mc, unsigned int jID,
                               int* isJointSelected, int* isJointEndSiteSelected) {
  if (isJointSelected == nullptr || isJointEndSiteSelected == nullptr) return;
  if (mc == nullptr || mc->selectedJoints.empty()) {
    *isJointSelected = 1;
    *isJointEndSiteSelected = 1;
    return;
  }
  *isJointSelected = 0;
  *isJointEndSiteSelected = 0;
  if (jID >= mc->jointHierarchy.size()) return;
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  if (joint.isEndSite) {
    if (entryOf(mc->selectedJoints, joint.parentJoint) != 0 && mc->selectionIncludesEndSites)
      *isJointEndSiteSelected = 1;
  } else if (entryOf(mc->selectedJoints, jID) != 0) {
    *isJointSelected = 1;
  }
}

int csvSkeletonFilter(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                      const simpleRenderer* renderer, filteringResults* filterStats,
                      unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                      unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                      unsigned int filterWeirdSkeletons) {
  if (mc == nullptr || bvhTransform == nullptr || renderer == nullptr || filterStats == nullptr)
    return 0;
  const unsigned int joints = usableJointCount(mc, bvhTransform);

  if (filterOutSkeletonsWithAnyLimbsBehindTheCamera) {
    for (unsigned int j = 0; j < joints; j++) {
      if (bvhTransform->joint[j].isBehindCamera) {
        filterStats->filteredOutCSVPoses++;
        filterStats->filteredOutCSVBehindPoses++;
        return 0;
      }
    }
  }

  if (filterOutSkeletonsWithAnyLimbsOutOfImage) {
    for (unsigned int j = 0; j < joints; j++) {
      const float x = bvhTransform->joint[j].pos2D[0];
      const float y = bvhTransform->joint[j].pos2D[1];
      if (x < 0.0f || y < 0.0f || x > renderer->width || y > renderer->height) {
        filterStats->filteredOutCSVPoses++;
        filterStats->filteredOutCSVOutPoses++;
        return 0;
      }
    }
  }

  if (filterWeirdSkeletons) {
    unsigned int collapsed = 0;
    for (unsigned int j = 0; j < joints; j++) {
      if (bvhTransform->joint[j].pos2D[0] < 0.5f && bvhTransform->joint[j].pos2D[1] < 0.5f)
        collapsed++;
    }
    // Every joint in the top-left corner pixel: the projection collapsed. With
    // no joints at all this holds too.
    if (collapsed == mc->jointHierarchySize) {
      filterStats->filteredOutCSVPoses++;
      return 0;
    }
  }
  return 1;
}

csvColumnLayout csvComputeColumnLayout(const BVH_MotionCapture* mc) {
  csvColumnLayout layout;
  if (mc == nullptr) return layout;
  // Joints beyond the capacity of a transform have no positions; leaving
  // them out of the header keeps every row as long as its header.
  const unsigned int joints =
      std::min(usableJointCount(mc, nullptr), BVH_TRANSFORM_MAX_JOINTS);
  for (BVHJointID jID = 0; jID < joints; jID++) {
    int isJointSelected = 0;
    int isJointEndSiteSelected = 0;
    considerIfJointIsSelected(mc, jID, &isJointSelected, &isJointEndSiteSelected);
    const BVH_Joint& joint = mc->jointHierarchy[jID];
    const bool included = joint.isEndSite ? isJointEndSiteSelected != 0 : isJointSelected != 0;
    if (!included) continue;
    if (!isHiddenIn2D(mc, jID)) layout.joints2D.push_back(jID);
    layout.joints3D.push_back(jID);
    if (joint.isEndSite) continue;
    const unsigned int channels =
        std::min<unsigned int>(joint.loadedChannels, static_cast<unsigned int>(joint.channelType.size()));
    for (unsigned int c = 0; c < channels; c++) {
      csvBVHColumn column;
      column.jID = jID;
      column.channelType = static_cast<unsigned char>(joint.channelType[c]);
      if (jID < mc->jointToMotionLookup.size() && column.channelType < BVH_CHANNEL_SLOTS)
        column.mID = mc->jointToMotionLookup[jID].channelIDMotionOffset[column.channelType];
      layout.columnsBVH.push_back(column);
    }
  }
  return layout;
}

void csvFormatHeader2D(std::string& text, const BVH_MotionCapture* mc, const csvColumnLayout& layout) {
  bool first = true;
  for (const BVHJointID jID : layout.joints2D) {
    appendSeparator(text, first);
    appendHeaderGroup(text, "2DX_", "2DY_", "visible_", mc, jID);
  }
  text.push_back('\n');
}

void csvFormatHeader3D(std::string& text, const BVH_MotionCapture* mc, const csvColumnLayout& layout) {
  bool first = true;
  for (const BVHJointID jID : layout.joints3D) {
    appendSeparator(text, first);
    appendHeaderGroup(text, "3DX_", "3DY_", "3DZ_", mc, jID);
  }
  text.push_back('\n');
}

void csvFormatHeaderBVH(std::string& text, const BVH_MotionCapture* mc, const csvColumnLayout& layout) {
  bool first = true;
  for (const csvBVHColumn& column : layout.columnsBVH) {
    appendSeparator(text, first);
    text.append(mc->jointHierarchy[column.jID].jointName);
    text.push_back('_');
    text.append(bvh_channelName(column.channelType));
  }
  text.push_back('\n');
}

std::size_t csvRowRoom(const csvColumnLayout& layout) {
  // A 2D group is two numbers, a flag and three commas; a 3D group three
  // numbers and three commas; a BVH field one number and a comma.
  const std::size_t room2D = layout.joints2D.size() * (2 * FIXED_FLOAT_TEXT_ROOM + 4);
  const std::size_t room3D = layout.joints3D.size() * (3 * FIXED_FLOAT_TEXT_ROOM + 3);
  const std::size_t roomBVH = layout.columnsBVH.size() * (FIXED_FLOAT_TEXT_ROOM + 1);
  return std::max(room2D, std::max(room3D, roomBVH)) + 1;
}

namespace {

// The rows read their joint values through `values`: from the transform, or
// from the copy made when the frame was queued. Joint i of the layout's list
// is joint jID; joints beyond the capacity of a transform are left out.
constexpr std::size_t kTransformCapacity = std::tuple_size_v<decltype(BVH_Transform::joint)>;

template <typename JointValues>
char* writeRow2D(char* out, const BVH_MotionCapture* mc, const simpleRenderer* renderer,
                 const csvColumnLayout& layout, filteringResults* filterStats, JointValues values) {
  bool first = true;
  for (std::size_t i = 0; i < layout.joints2D.size(); i++) {
    const BVHJointID jID = layout.joints2D[i];
    if (jID >= kTransformCapacity) continue;
    const bool occluded = values.occluded2D(i, jID);
    if (occluded)
      filterStats->invisibleJoints++;
    else
      filterStats->visibleJoints++;
    if (!first) *out++ = ',';
    first = false;
    if (mc->jointHierarchy[jID].erase2DCoordinates) {
      for (const char c : {'0', ',', '0', ',', '0'}) *out++ = c;
      continue;
    }
    out = writeFixedFloat<6>(out, values.position2D(i, jID, 0) / renderer->width);
    *out++ = ',';
    out = writeFixedFloat<6>(out, values.position2D(i, jID, 1) / renderer->height);
    *out++ = ',';
    *out++ = occluded ? '0' : '1';
  }
  *out++ = '\n';
  return out;
}

template <typename JointValues>
char* writeRow3D(char* out, const csvColumnLayout& layout, JointValues values) {
  bool first = true;
  for (std::size_t i = 0; i < layout.joints3D.size(); i++) {
    const BVHJointID jID = layout.joints3D[i];
    if (jID >= kTransformCapacity) continue;
    if (!first) *out++ = ',';
    first = false;
    out = writeFixedFloat<6>(out, values.position3D(i, jID, 0));
    *out++ = ',';
    out = writeFixedFloat<6>(out, values.position3D(i, jID, 1));
    *out++ = ',';
    out = writeFixedFloat<6>(out, values.position3D(i, jID, 2));
  }
  *out++ = '\n';
  return out;
}

// The joint values of the transform.
struct transformValues {
  const BVH_Transform* transform;
  bool occluded2D(std::size_t, BVHJointID jID) const { return transform->joint[jID].isOccluded != 0; }
  float position2D(std::size_t, BVHJointID jID, int axis) const { return transform->joint[jID].pos2D[axis]; }
  float position3D(std::size_t, BVHJointID jID, int axis) const { return transform->joint[jID].pos3D[axis]; }
};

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

char* csvWriteRow2D(char* out, const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                    const simpleRenderer* renderer, const csvColumnLayout& layout,
                    filteringResults* filterStats) {
  return writeRow2D(out, mc, renderer, layout, filterStats, transformValues{bvhTransform});
}

char* csvWriteRow3D(char* out, const BVH_Transform* bvhTransform, const csvColumnLayout& layout) {
  return writeRow3D(out, layout, transformValues{bvhTransform});
}

char* csvWriteRowBVH(char* out, const BVH_MotionCapture* mc, unsigned int fID,
                     const csvColumnLayout& layout) {
  const std::span<const float> pose = bvh_pose(mc, fID);
  bool first = true;
  for (const csvBVHColumn& column : layout.columnsBVH) {
    float value = 0.0f;
    if (column.mID < pose.size())
      value = pose[column.mID];
    else
      std::fprintf(stderr, "\033[31mbvh_getJointChannelAtFrame overflowed..\n\033[0m");
    if (!first) *out++ = ',';
    first = false;
    out = writeFixedFloat<5>(out, value);
  }
  *out++ = '\n';
  return out;
}

namespace {

enum class headerStep { ready, failed, otherColumns };

// Whether the existing file `name` begins with exactly `header` (which ends
// with its line end); rows are only appended under the header of their own
// columns, as rows of other columns (another skeleton, another selection)
// would be read under the wrong names. A file that cannot be opened for
// reading is taken as it is: nothing is known against it.
headerStep checkExistingHeader(const char* name, const std::string& header) {
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return headerStep::ready;
  std::string start(header.size(), '\0');
  errno = 0;
  const std::size_t got = std::fread(start.data(), 1, start.size(), file);
  const int error = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  if (error != 0) {
    std::fprintf(stderr, "\033[31mCould not read the CSV file %s: %s\n\033[0m", name,
                 std::strerror(error));
    return headerStep::failed;
  }
  if (got == header.size() && start == header) return headerStep::ready;
  std::fprintf(stderr,
               "\033[31m%s does not begin with the header of this run's columns: no rows are "
               "appended to it\n\033[0m",
               name);
  return headerStep::otherColumns;
}

// The header of file k when `name` is requested and does not exist yet,
// else the "already exists" message. Fails when the header could not be
// created, or when the existing file's header names other columns.
headerStep writeHeaderOf(unsigned int k, const char* name, const BVH_MotionCapture* mc,
                         const csvColumnLayout& layout) {
  if (name == nullptr || name[0] == 0) {
    std::fputs(alreadyExistsMessage[k], stderr);
    return headerStep::ready;
  }
  std::string header;
  if (mc != nullptr) {
    if (k == CSV_2D) csvFormatHeader2D(header, mc, layout);
    if (k == CSV_3D) csvFormatHeader3D(header, mc, layout);
    if (k == CSV_BVH) csvFormatHeaderBVH(header, mc, layout);
  }
  if (fileExists(name)) {
    std::fputs(alreadyExistsMessage[k], stderr);
    return mc == nullptr ? headerStep::ready : checkExistingHeader(name, header);
  }
  if (mc == nullptr) return headerStep::ready;
  // Another run may create the file at the same moment; only one of them
  // writes the header.
  errno = 0;
  const headerCreation creation = createFileWithContentUnlessItExists(name, header);
  const int error = errno != 0 ? errno : EIO;
  if (creation == headerCreation::alreadyExists) {
    std::fputs(alreadyExistsMessage[k], stderr);
    return checkExistingHeader(name, header);
  }
  if (creation == headerCreation::failed) {
    std::fprintf(stderr, "\033[31mCould not create the CSV file %s: %s\n\033[0m", name,
                 std::strerror(error));
    return headerStep::failed;
  }
  return headerStep::ready;
}

}  // namespace

namespace {

// What a file of a dataset holds when a run starts.
enum class datasetFileState { absent, unreadable, headerOnly, rows };

datasetFileState stateOf(int descriptor) {
  if (descriptor < 0) return datasetFileState::absent;
  // Anything after the end of the first line is a row.
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, block, sizeof(block));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return datasetFileState::unreadable;
    if (got == 0) return datasetFileState::headerOnly;
    const char* const end = block + got;
    const char* const lineEnd =
        static_cast<const char*>(std::memchr(block, '\n', static_cast<std::size_t>(got)));
    if (lineEnd == nullptr) continue;
    if (lineEnd + 1 < end) return datasetFileState::rows;
    char next;
    ssize_t more;
    do {
      more = ::read(descriptor, &next, 1);
    } while (more < 0 && errno == EINTR);
    return more > 0 ? datasetFileState::rows : datasetFileState::headerOnly;
  }
}

}  // namespace

bool csvDatasetStaysAligned(const std::string (&names)[3], const bool (&requested)[3],
                            const std::string& datasetLabel) {
  static const char* const kinds[3] = {"2D", "3D", "BVH"};
  int descriptor[3] = {-1, -1, -1};
  datasetFileState state[3] = {datasetFileState::absent, datasetFileState::absent,
                               datasetFileState::absent};
  // Read under the locks that writers take for each batch, in their order,
  // so that a batch in progress is seen whole or not at all.
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    if (names[k].empty()) continue;
    do {
      descriptor[k] = ::open(names[k].c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (descriptor[k] < 0 && errno == EINTR);
    if (descriptor[k] < 0) {
      // A file that exists but cannot be read is not held against the run.
      if (errno != ENOENT && errno != ENOTDIR) state[k] = datasetFileState::unreadable;
      continue;
    }
    while (::flock(descriptor[k], LOCK_SH) != 0 && errno == EINTR) {
    }
  }
  bool anyRows = false;
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    if (descriptor[k] >= 0) state[k] = stateOf(descriptor[k]);
    anyRows = anyRows || state[k] == datasetFileState::rows;
  }
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++)
    if (descriptor[k] >= 0) ::close(descriptor[k]);  // also releases the lock

  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    const char* problem = nullptr;
    if (!requested[k] && state[k] != datasetFileState::absent)
      problem = "exists, but this run does not write it";
    else if (requested[k] && anyRows && (state[k] == datasetFileState::absent ||
                                         state[k] == datasetFileState::headerOnly))
      problem = "holds no rows while the other files of the dataset hold some";
    if (problem == nullptr) continue;
    std::fprintf(stderr,
                 "\033[31mThe %s file %s %s: its rows would no longer line up with those of the "
                 "others, so no rows are appended to the dataset %s\n\033[0m",
                 kinds[k], names[k].c_str(), problem, datasetLabel.c_str());
    return false;
  }
  return true;
}

int dumpBVHToCSVHeader(const BVH_MotionCapture* mc, const char* filename2D, const char* filename3D,
                       const char* filenameBVH, int* headerFailed) {
  const char* names[3] = {filename2D, filename3D, filenameBVH};
  const csvColumnLayout layout = csvComputeColumnLayout(mc);
  bool allCreated = true;
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    const bool created = writeHeaderOf(k, names[k], mc, layout) == headerStep::ready;
    if (headerFailed != nullptr) headerFailed[k] = created ? 0 : 1;
    allCreated = allCreated && created;
  }
  return allCreated ? 1 : 0;
}

int csvDatasetWriterStartFile(csvDatasetWriter& writer, const BVH_MotionCapture* mc, unsigned int k) {
  if (k > CSV_BVH) return 0;
  const headerStep step = writeHeaderOf(k, writer.filename[k].c_str(), mc, writer.layout);
  if (step == headerStep::ready) return 1;
  csvDatasetWriterRefuse(writer, k);
  // A file of other columns belongs to another dataset (another skeleton or
  // selection sharing the names): rows of this run in the other files would
  // no longer line up with its rows, so the whole dataset takes none.
  if (step == headerStep::otherColumns)
    for (unsigned int other = CSV_2D; other <= CSV_BVH; other++)
      if (csvDatasetWriterWants(writer, other)) csvDatasetWriterRefuse(writer, other);
  return 0;
}

void csvDatasetWriterStart(csvDatasetWriter& writer, const BVH_MotionCapture* mc,
                           const char* filename2D, const char* filename3D, const char* filenameBVH) {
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
  writer.layout = csvComputeColumnLayout(mc);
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

int csvDatasetWriterWants(const csvDatasetWriter& writer, unsigned int k) {
  return k <= CSV_BVH && !writer.filename[k].empty() ? 1 : 0;
}

namespace {

// Makes room for one more row of file k, opening the file with its first
// row; null when the file is refused (the row then counts as lost).
char* roomForRow(csvDatasetWriter& writer, unsigned int k) {
  if (!writer.refused[k] && !writer.file[k].isOpen() &&
      !writer.file[k].open(writer.filename[k], writer.createMissingFiles))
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

void rowWritten(csvDatasetWriter& writer, unsigned int k, const char* room, const char* end) {
  writer.pendingSize[k] += static_cast<std::size_t>(end - room);
  writer.pendingRows[k]++;
}

}  // namespace

int csvDatasetWriterAppendRow(csvDatasetWriter& writer, unsigned int k, const BVH_MotionCapture* mc,
                              const BVH_Transform* bvhTransform, const simpleRenderer* renderer,
                              unsigned int fID, filteringResults* filterStats) {
  if (!csvDatasetWriterWants(writer, k)) return 0;
  char* const room = roomForRow(writer, k);
  if (room == nullptr) return 0;
  char* end = room;
  if (k == CSV_2D) end = csvWriteRow2D(room, mc, bvhTransform, renderer, writer.layout, filterStats);
  if (k == CSV_3D) end = csvWriteRow3D(room, bvhTransform, writer.layout);
  if (k == CSV_BVH) end = csvWriteRowBVH(room, mc, fID, writer.layout);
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
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    if (!csvDatasetWriterWants(writer, k)) continue;
    if (!csvDatasetWriterAppendRow(writer, k, mc, bvhTransform, renderer, fID, filterStats))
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
                unsigned int& rowsLost, unsigned int* rowsLostIn) {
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
    locked[k] = files[k].lock();
    if (locked[k]) sizeBefore[k] = files[k].size();
    allLocked = allLocked && locked[k] && sizeBefore[k] >= 0;
  }
  bool whole = true;
  bool appended[3] = {false, false, false};
  for (unsigned int k = CSV_2D; k <= CSV_BVH && whole; k++) {
    if (!waiting[k]) continue;
    appended[k] = allLocked;  // also when only a part was taken
    whole = allLocked ? files[k].appendAllLocked(rows[k]) : files[k].appendWhole(rows[k]);
  }
  if (!whole) {
    for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
      if (appended[k]) files[k].truncateTo(sizeBefore[k]);
      rowsLost += rowCount[k];
      rowsLostIn[k] += rowCount[k];
    }
  }
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++)
    if (locked[k]) files[k].unlock();
  return whole;
}

// The write of csvDatasetWriterFlush, for the one that owns the rows now.
bool flushPending(csvDatasetWriter& writer) {
  std::string_view rows[3];
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++)
    rows[k] = std::string_view(writer.pending[k].data(), writer.pendingSize[k]);
  const bool whole =
      writeBatch(writer.file, rows, writer.pendingRows, writer.rowsLost, writer.rowsLostIn);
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
      char* end = room;
      if (k == CSV_2D)
        end = writeRow2D(room, frames.motion, frames.renderer, writer.layout,
                         &writer.backgroundStats, values);
      if (k == CSV_3D) end = writeRow3D(room, writer.layout, values);
      if (k == CSV_BVH)
        end = csvWriteRowBVH(room, frames.motion, frames.frameID[q], writer.layout);
      rowWritten(writer, k, room, end);
    }
    if ((frames.files[q] & (1u << CSV_2D)) != 0) first2D += writer.layout.joints2D.size();
    if ((frames.files[q] & (1u << CSV_3D)) != 0) first3D += writer.layout.joints3D.size();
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

void csvQueuedFrames::clear() {
  frameID.clear();
  files.clear();
  position2D.clear();
  occluded2D.clear();
  position3D.clear();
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
                              unsigned int fID, filteringResults* filterStats) {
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
  if (k == CSV_2D) {
    for (const BVHJointID jID : writer.layout.joints2D) {
      const bool held = jID < kTransformCapacity;
      const BVH_TransformedJoint* joint = held ? &bvhTransform->joint[jID] : nullptr;
      frames.position2D.push_back(held ? joint->pos2D[0] : 0.0f);
      frames.position2D.push_back(held ? joint->pos2D[1] : 0.0f);
      frames.occluded2D.push_back(held && joint->isOccluded ? 1 : 0);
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
