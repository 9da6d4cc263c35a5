// Standard error held back for a while: everything any thread of the process
// writes to descriptor 2 goes to an unnamed file in memory instead, in the
// order written, until finish() puts the descriptor back and hands the text
// over. The dump made beside a load uses it, so that its messages, written
// while the load still runs, can come out where they come when the two run
// one after the other.
#pragma once

#include <sys/types.h>

#include <string>

class heldStandardError {
 public:
  heldStandardError();  // ok() says whether the descriptor is held
  ~heldStandardError();  // puts the descriptor back, dropping the text
  heldStandardError(const heldStandardError&) = delete;
  heldStandardError& operator=(const heldStandardError&) = delete;

  bool ok() const { return saved >= 0; }
  // How much has been written so far.
  off_t mark();
  // Puts descriptor 2 back; the text written meanwhile.
  std::string finish();

 private:
  int saved = -1;
  int held = -1;
};
