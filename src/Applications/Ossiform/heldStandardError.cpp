/*
 * Diverts descriptor 2 into an in-memory file and hands back what was written there. The
 * constructor saves a duplicate of the real standard error and points descriptor 2 at the memory
 * file; mark() reports the position reached, so that a caller can split the text later; finish()
 * restores the descriptor and reads the file back. The two descriptors are either both open or
 * both -1, and ok() looks at the saved one alone. The diversion covers the whole process, so one
 * object affects what every thread writes.
 */
#include "Ossiform/heldStandardError.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

// On any failure both members end at -1 and descriptor 2 still leads where it did, so the object
// is inert: ok() is false, mark() gives 0 and finish() an empty string.
heldStandardError::heldStandardError() {
  // Text still buffered in the stream belongs before the diversion; without this flush it would
  // end up in the held text.
  std::fflush(stderr);
  held = ::memfd_create("ossiform-messages", MFD_CLOEXEC);
  if (held < 0) return;
  // The duplicate is the only way back to the real standard error once dup2 has replaced
  // descriptor 2. Close-on-exec keeps it out of programs the process may start.
  saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved < 0 || ::dup2(held, STDERR_FILENO) < 0) {
    // Reached when either call failed, so the duplicate is closed only if it was made; setting it
    // to -1 is what makes ok() false.
    if (saved >= 0) ::close(saved);
    saved = -1;
    ::close(held);
    held = -1;
  }
}

// After an earlier finish() this does nothing, since ok() is false by then; otherwise the text
// returned here is discarded.
heldStandardError::~heldStandardError() { finish(); }

// Gives a byte offset into the text finish() will return. A caller that marks after 120 bytes
// finds the earlier messages in bytes 0 to 119 and the later ones from 120 on.
off_t heldStandardError::mark() {
  if (!ok()) return 0;
  std::fflush(stderr);
  // Descriptor 2 is a duplicate of this one and shares its file offset, so the current position is
  // the end of what has been written through descriptor 2.
  const off_t at = ::lseek(held, 0, SEEK_CUR);
  return at > 0 ? at : 0;
}

// Works once: the first call closes both descriptors and sets them to -1, and a later call returns
// an empty string.
std::string heldStandardError::finish() {
  std::string text;
  if (!ok()) return text;
  // This must come before the descriptor is restored, or buffered text of the held period would go
  // to the real standard error and be absent from the result.
  std::fflush(stderr);
  // Restoring comes before reading, so that new messages go to the real standard error and the
  // size taken below covers the held text. Only an interrupted call is repeated.
  while (::dup2(saved, STDERR_FILENO) < 0 && errno == EINTR) {
  }
  ::close(saved);
  saved = -1;
  // The size is taken from the end of the file, and pread below uses offsets of its own, so the
  // shared file position does not matter to the reading.
  const off_t size = ::lseek(held, 0, SEEK_END);
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // A read may return fewer bytes than asked for, so it goes on from where the last one stopped;
    // an interrupted read is repeated, and an end of file or another error stops the loop.
    while (done < text.size()) {
      const ssize_t got = ::pread(held, text.data() + done, text.size() - done,
                                  static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    // Cuts off the zero bytes that resize() put in when the reading stopped early, leaving just
    // what was read.
    text.resize(done);
  }
  ::close(held);
  held = -1;
  return text;
}
