#include "MotionCaptureLoader/export/csvDatasetFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "MotionCaptureLoader/export/appendOnlyFile.h"
#include "MotionCaptureLoader/export/csvDatasetHold.h"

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
                               const csvColumnLayout& layout, csvDatasetHold* hold) {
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
  // An existing file of this run's columns is held from here on.
  const auto existing = [&]() {
    const csvHeaderStep step = checkExistingHeader(name, header);
    if (hold != nullptr && step == csvHeaderStep::ready) csvDatasetHoldExisting(*hold, k, name);
    return step;
  };
  if (fileExists(name)) {
    std::fputs(alreadyExistsMessage[k], stderr);
    return mc == nullptr ? csvHeaderStep::ready : existing();
  }
  if (mc == nullptr) return csvHeaderStep::ready;
  // Another run may create the file at the same moment; only one of them
  // writes the header. A held file gets its name only at the end.
  errno = 0;
  const headerCreation creation =
      hold != nullptr
          ? (csvDatasetHoldCreate(*hold, k, name, header) ? headerCreation::created
                                                          : headerCreation::failed)
          : createFileWithContentUnlessItExists(name, header);
  const int error = errno != 0 ? errno : EIO;
  if (creation == headerCreation::alreadyExists) {
    std::fputs(alreadyExistsMessage[k], stderr);
    return existing();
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

struct datasetFileScan {
  datasetFileState state = datasetFileState::absent;
  std::uint64_t lineEnds = 0;   // line ends in the file: the header's, then one per whole row
  bool endsWithLineEnd = true;  // false when the last row was cut short
};

// Reads the whole file once: its rows are the lines after the first, and a
// file whose last byte is not a line end holds the start of a row that was
// never finished (a run killed in the middle of a write, a full disk).
datasetFileScan scanOf(int descriptor) {
  datasetFileScan scan;
  if (descriptor < 0) return scan;
  char block[65536];
  char last = '\n';
  for (;;) {
    const ssize_t got = ::read(descriptor, block, sizeof(block));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      scan.state = datasetFileState::unreadable;
      return scan;
    }
    if (got == 0) break;
    scan.lineEnds += static_cast<std::uint64_t>(std::count(block, block + got, '\n'));
    last = block[got - 1];
  }
  scan.endsWithLineEnd = last == '\n';
  // Anything after the end of the first line is a row.
  const bool rows = scan.lineEnds > 1 || (scan.lineEnds == 1 && !scan.endsWithLineEnd);
  scan.state = rows ? datasetFileState::rows : datasetFileState::headerOnly;
  return scan;
}

// The whole rows of a scanned file (the lines after the header that end).
std::uint64_t wholeRowsOf(const datasetFileScan& scan) {
  return scan.lineEnds > 0 ? scan.lineEnds - 1 : 0;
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
  datasetFileScan scan[3];
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    if (descriptor[k] >= 0) {
      scan[k] = scanOf(descriptor[k]);
      state[k] = scan[k].state;
    }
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
  // Files that hold rows must end with a whole row and hold as many rows as
  // each other; a row appended after a cut one would be glued to it, and
  // row k would no longer describe one pose in every file.
  bool torn = false;
  bool sameCounts = true;
  std::uint64_t fewestRows = UINT64_MAX;
  std::uint64_t firstCount = UINT64_MAX;
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    if (state[k] != datasetFileState::rows && state[k] != datasetFileState::headerOnly) continue;
    const std::uint64_t rows = wholeRowsOf(scan[k]);
    torn = torn || !scan[k].endsWithLineEnd;
    if (firstCount == UINT64_MAX) firstCount = rows;
    sameCounts = sameCounts && rows == firstCount;
    fewestRows = std::min(fewestRows, rows);
  }
  if (anyRows && (torn || !sameCounts)) {
    std::string counts;
    for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
      if (state[k] != datasetFileState::rows && state[k] != datasetFileState::headerOnly) continue;
      if (!counts.empty()) counts += ", ";
      counts += names[k] + " " + std::to_string(wholeRowsOf(scan[k])) + " whole rows";
      if (!scan[k].endsWithLineEnd) counts += " and the start of one more";
    }
    std::fprintf(stderr,
                 "\033[31mThe files of the dataset %s do not end on the same row (%s), as after "
                 "a run that was stopped while writing, so no rows are appended to the dataset. "
                 "To repair it, "
                 "keep the header and the first %llu rows of every file (head -n %llu)\n\033[0m",
                 datasetLabel.c_str(), counts.c_str(),
                 static_cast<unsigned long long>(fewestRows),
                 static_cast<unsigned long long>(fewestRows + 1));
    return false;
  }
  return true;
}

namespace {

// Why rows cannot be appended to the dataset file `name`, or nullptr when
// they can: an existing file must be one that takes appended rows, a missing
// one must be creatable in its directory.
const char* whyNotAppendable(const std::string& name, bool lookedAgain = false) {
  struct stat status;
  if (::stat(name.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(status.st_mode)) return nullptr;  // a device or a pipe takes what comes
    int descriptor;
    do {
      descriptor = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return std::strerror(errno);
    ::close(descriptor);
    return nullptr;
  }
  if (errno != ENOENT) return std::strerror(errno);
  if (::lstat(name.c_str(), &status) == 0) {
    // Another run may have made the file since: looked at once more, a link
    // that still names nothing is refused.
    if (!lookedAgain) return whyNotAppendable(name, true);
    if (S_ISLNK(status.st_mode)) return "a symbolic link that names nothing";
  }
  const std::string::size_type slash = name.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : name.substr(0, slash == 0 ? 1 : slash);
  if (::access(directory.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return nullptr;
}

}  // namespace

bool csvDatasetFilesCanBeAppended(const std::string (&names)[3], const bool (&requested)[3],
                                  const std::string& datasetLabel) {
  // A dataset of one file cannot be misaligned; its header step names what
  // fails.
  unsigned int files = 0;
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++)
    if (requested[k] && !names[k].empty()) files++;
  if (files < 2) return true;
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
    if (!requested[k] || names[k].empty()) continue;
    const char* const why = whyNotAppendable(names[k]);
    if (why == nullptr) continue;
    std::fprintf(stderr,
                 "\033[31mRows cannot be appended to %s (%s), so no rows are appended to any "
                 "file of the dataset %s: its files stay aligned\n\033[0m",
                 names[k].c_str(), why, datasetLabel.c_str());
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
