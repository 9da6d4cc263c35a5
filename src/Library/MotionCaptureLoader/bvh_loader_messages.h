// Where the loader and the edits that follow a load write their messages.
//
// They go to standard error, unless the calling thread collects them: a
// caller that loads several files side by side gives each load a collection
// of its own and writes the collections out whole, in the order one thread
// would have loaded the files, so that the text is the same as from one
// thread.
#pragma once

#include <cstdio>
#include <string>

// The stream for the messages of this thread: standard error, or the
// collection this thread opened.
std::FILE* bvh_messageStream();

// While it lives, the messages of the thread that made it are kept in memory
// (when the memory for them cannot be had, they go to standard error as
// before). Collections do not nest: a second one on the same thread leaves
// the messages with the first.
class BVHCollectedMessages {
 public:
  BVHCollectedMessages();
  ~BVHCollectedMessages();
  BVHCollectedMessages(const BVHCollectedMessages&) = delete;
  BVHCollectedMessages& operator=(const BVHCollectedMessages&) = delete;

  // What was said on this thread since the collection began.
  std::string text();

 private:
  std::FILE* stream = nullptr;
  char* buffer = nullptr;
  std::size_t size = 0;
};
