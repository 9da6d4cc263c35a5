// Creating or replacing an output file so that readers only ever see the old
// file or the complete new one. The content goes into a uniquely named
// temporary file in the target's directory; only when every write, the flush
// and the close succeeded is it renamed over the target. On any failure the
// temporary file is removed and the target is left as it was.
//
// Targets that exist and are not regular files (a terminal, /dev/null, a
// pipe) cannot be replaced by a rename; they are written directly, with the
// same error checks.
//
// Typical use:
//   AtomicFile file;
//   if (!atomicFileOpen(&file, path)) return 0;
//   atomicFileWrite(&file, text);                  // or fprintf(atomicFileStream(&file), ...)
//   return atomicFileCommit(&file);                // 1 only when the target is complete
// An AtomicFile that goes out of scope uncommitted is discarded.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

struct AtomicFile {
  std::string targetPath;     // the file that is created or replaced
  std::string temporaryPath;  // empty when writing straight to the target
  FILE* stream = nullptr;     // open between atomicFileOpen and commit/discard
  int failed = 0;             // a write failed; the commit will refuse

  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();
};

// Opens a fresh temporary file next to `targetPath` (or the target itself when
// it exists and is not a regular file). 1 on success; 0 when nothing could be
// created (missing directory, no permission, the target is a directory).
// A replaced file keeps its permission bits.
int atomicFileOpen(AtomicFile* file, const char* targetPath);

// The open stream, for writers that format with fprintf and friends; errors
// on it are detected by atomicFileCommit. nullptr when the file is not open.
FILE* atomicFileStream(AtomicFile* file);

// Writes all `size` bytes. 0 on a write error, which also makes the later
// commit fail; once failed, further writes are refused.
int atomicFileWrite(AtomicFile* file, const void* data, std::size_t size);
int atomicFileWrite(AtomicFile* file, std::string_view text);

// Flushes and closes the file, checking both, and renames it over the target.
// 1 when the target now holds exactly what was written; else 0, the temporary
// file is gone and the target is untouched.
int atomicFileCommit(AtomicFile* file);

// Closes and removes the temporary file; the target is untouched.
void atomicFileDiscard(AtomicFile* file);

// Open, write `content`, commit: 1 when the target holds `content`.
int atomicFileWriteWhole(const char* targetPath, std::string_view content);
