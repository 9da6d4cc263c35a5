// Creating or replacing an output file so that readers only ever see the old
// file or the complete new one. The content goes into a uniquely named
// temporary file in the target's directory; only when every write, the flush
// and the close succeeded is it renamed over the target. On any failure the
// temporary file is removed and the target is left as it was.
//
// Some targets are written in place instead, with the same error checks on
// every write and on the close:
// - targets that are not regular files (a terminal, /dev/null, a pipe), as
//   there is nothing to rename over; a name for the program's own standard
//   output or error (/dev/stdout with the output redirected to a file) is
//   written through that stream, at its position, so that neither what was
//   written before nor what follows is lost; so is a descriptor named by
//   /dev/fd/N or /proc/self/fd/N that is open for writing;
// - an existing writable file in a directory the user may not write, where no
//   temporary file can be made;
// - a file named through a symbolic link (the default rule) that is not a
//   regular file in a directory the user may write, or that is named through
//   /dev or /proc (a descriptor of this process). A regular file a link names
//   in a writable directory is replaced by the rename like any other; the link
//   stays a link either way. A link that names nothing is refused rather than
//   creating a file somewhere else.
// A replaced regular file keeps its permission bits and, where the system
// allows it, its owner and group.
//
// Typical use:
//   AtomicFile file;
//   if (!atomicFileOpen(&file, path)) return 0;
//   atomicFileWrite(&file, text);                  // or fprintf(atomicFileStream(&file), ...)
//   return atomicFileCommit(&file);                // 1 only when the target is complete
// An AtomicFile that goes out of scope uncommitted is discarded. A run ended
// by SIGINT, SIGTERM or SIGHUP while a temporary file is open removes that
// file first, unless the run ignores or handles the signal itself.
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
  int error = 0;              // errno of the first failure of open, write or commit

  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();
};

// What a symbolic link at the target's name means.
enum class atomicFileLinkRule {
  writeThroughLink,  // the named file is the one the link names (see above)
  replaceLinkEntry,  // the link is only a name: it is replaced, never followed
};

// Opens a fresh temporary file next to `targetPath` (or the target itself in
// the cases above). 1 on success; 0 when nothing could be created (missing
// directory, no permission, the target is a directory, a dangling link).
int atomicFileOpen(AtomicFile* file, const char* targetPath,
                   atomicFileLinkRule links = atomicFileLinkRule::writeThroughLink);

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

// The system's words for why the last open, write or commit of `file` failed
// ("Permission denied", "Broken pipe"); empty when nothing failed.
std::string atomicFileFailureReason(const AtomicFile* file);

// Closes and removes the temporary file; the target is untouched.
void atomicFileDiscard(AtomicFile* file);

// Open, write `content`, commit: 1 when the target holds `content`; on 0,
// errno holds the system's reason.
int atomicFileWriteWhole(const char* targetPath, std::string_view content,
                         atomicFileLinkRule links = atomicFileLinkRule::writeThroughLink);
