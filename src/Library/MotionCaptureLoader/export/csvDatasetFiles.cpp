#include "MotionCaptureLoader/export/csvDatasetFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "MotionCaptureLoader/export/appendOnlyFile.h"

namespace {

const char* const alreadyExistsMessage[3] = {
    "We don't need to regenerate the CSV  header for 2D points, it already exists\n",
    "We don't need to regenerate the CSV header for 3D Points, it already exists\n",
    "We don't need to regenerate the CSV header for BVH motions, it already exists\n",
};

}  // namespace

int fileExists(const char* filename) {
  if (filename == nullptr) return 0;
  FILE* file = std::fopen(filename, "r");
  if (file == nullptr) return 0;
  std::fclose(file);
  return 1;
}

namespace {

// Whether the existing file `name` begins with exactly `header` (which ends
// with its line end); rows are only appended under the header of their own
// columns, as rows of other columns (another skeleton, another selection)
// would be read under the wrong names. A file that cannot be opened for
// reading is taken as it is: nothing is known against it.
csvHeaderStep checkExistingHeader(const char* name, const std::string& header) {
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return csvHeaderStep::ready;
  std::string start(header.size(), '\0');
  errno = 0;
  const std::size_t got = std::fread(start.data(), 1, start.size(), file);
  const int error = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  if (error != 0) {
    std::fprintf(stderr, "\033[31mCould not read the CSV file %s: %s\n\033[0m", name,
                 std::strerror(error));
    return csvHeaderStep::failed;
  }
  if (got == header.size() && start == header) return csvHeaderStep::ready;
  std::fprintf(stderr,
               "\033[31m%s does not begin with the header of this run's columns: no rows are "
               "appended to it\n\033[0m",
               name);
  return csvHeaderStep::otherColumns;
}

}  // namespace

// The header of file k when `name` is requested and does not exist yet,
// else the "already exists" message. Fails when the header could not be
// created, or when the existing file's header names other columns.
csvHeaderStep csvWriteHeaderOf(unsigned int k, const char* name, const BVH_MotionCapture* mc,
                               const csvColumnLayout& layout) {
  if (name == nullptr || name[0] == 0) {
    std::fputs(alreadyExistsMessage[k], stderr);
    return csvHeaderStep::ready;
  }
  std::string header;
  if (mc != nullptr) {
    if (k == CSV_2D) csvFormatHeader2D(header, mc, layout);
    if (k == CSV_3D) csvFormatHeader3D(header, mc, layout);
    if (k == CSV_BVH) csvFormatHeaderBVH(header, mc, layout);
  }
  if (fileExists(name)) {
    std::fputs(alreadyExistsMessage[k], stderr);
    return mc == nullptr ? csvHeaderStep::ready : checkExistingHeader(name, header);
  }
  if (mc == nullptr) return csvHeaderStep::ready;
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
    return csvHeaderStep::failed;
  }
  return csvHeaderStep::ready;
}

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
    const bool created = csvWriteHeaderOf(k, names[k], mc, layout) == csvHeaderStep::ready;
    if (headerFailed != nullptr) headerFailed[k] = created ? 0 : 1;
    allCreated = allCreated && created;
  }
  return allCreated ? 1 : 0;
}
