// Dataset files that several runs, even several processes at once, may append
// to. Whole rows are handed to the system in single writes on a descriptor
// opened with O_APPEND, so rows of concurrent writers never interleave; a
// write that is not taken whole reports failure, and the part of it that was
// taken is removed again.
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

  // Opens (creating it when absent) `path` for appending; false on failure.
  bool open(const std::string& path);
  bool isOpen() const { return descriptor >= 0; }
  // Appends `text` in a single write; true only when all of it was taken.
  // After a short write the file is cut back to its size before the write,
  // unless another writer appended in the meantime.
  bool appendWhole(std::string_view text);
  // Closes the file; false when the system reports an error on close.
  bool close();

 private:
  void cutShortWrite(ssize_t done);
  int descriptor = -1;
};

enum class headerCreation { created, alreadyExists, failed };

// Creates `path` holding exactly `content`, unless a file of that name
// exists. The content is written to a temporary file of the same directory
// first and linked into place, so no other process ever sees the file
// without its content.
headerCreation createFileWithContentUnlessItExists(const std::string& path,
                                                   std::string_view content);
