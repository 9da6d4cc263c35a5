// Dataset files that several runs, even several processes at once, may append
// to. Whole rows are handed to the system in single writes on a descriptor
// opened with O_APPEND, so rows of concurrent writers never interleave; a
// write that is not taken whole reports failure, and the part of it that was
// taken is removed again.
//
// Writers that must keep several files in step (the rows of one frame in the
// 2D, 3D and BVH files of a dataset) hold an exclusive advisory lock (flock)
// on every file of the set, taken in one fixed order, while they append to
// all of them; every run of this program takes the same locks.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

class appendOnlyFile {
 public:
  appendOnlyFile() = default;
  appendOnlyFile(const appendOnlyFile&) = delete;
  appendOnlyFile& operator=(const appendOnlyFile&) = delete;
  appendOnlyFile(appendOnlyFile&& other) noexcept;
  appendOnlyFile& operator=(appendOnlyFile&& other) noexcept;
  ~appendOnlyFile();

  // Opens `path` for appending, creating it when absent if
  // `createWhenMissing`; false on failure.
  bool open(const std::string& path, bool createWhenMissing = true);
  // Takes a descriptor of its own for the file `descriptor` has open (the
  // same open file, with its appending and its lock); false on failure.
  bool openDuplicateOf(int descriptor);
  bool isOpen() const { return descriptor >= 0; }
  // Appends `text` in a single write; true only when all of it was taken.
  // After a short write the file is cut back to its size before the write,
  // unless another writer appended in the meantime.
  bool appendWhole(std::string_view text);
  // Takes (waiting for it) or releases the exclusive lock on the file.
  bool lock();
  void unlock();
  // The file's size, -1 when it cannot be known.
  off_t size() const;
  // Under the lock: appends all of `text`, continuing after short writes.
  bool appendAllLocked(std::string_view text);
  // Under the lock: cuts the file back to `length` bytes.
  bool truncateTo(off_t length);
  // Closes the file; false when the system reports an error on close.
  bool close();

 private:
  void cutShortWrite(ssize_t done);
  int descriptor = -1;
};

enum class headerCreation { created, alreadyExists, failed };

// Creates `path` holding exactly `content`, unless a file of that name
// exists (a symbolic link that names nothing counts as a failure: rows
// appended through it would go to a file without a header). The content is written to a temporary file of the same directory
// first and linked into place, so no other process ever sees the file
// without its content.
headerCreation createFileWithContentUnlessItExists(const std::string& path,
                                                   std::string_view content);
