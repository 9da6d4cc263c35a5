/*
 * Lets one thread gather its loader messages in memory: a thread-local pointer, set and cleared by
 * the collection that opened the stream, decides where they go.
 */
#include "MotionCaptureLoader/bvh_loader_messages.h"

#include <cstdlib>

namespace {

std::FILE*& collectingStream() {
  static thread_local std::FILE* stream = nullptr;
  return stream;
}

}  // namespace

std::FILE* bvh_messageStream() {
  std::FILE* stream = collectingStream();
  return stream != nullptr ? stream : stderr;
}

BVHCollectedMessages::BVHCollectedMessages() {
  if (collectingStream() != nullptr) return;
  stream = open_memstream(&buffer, &size);
  collectingStream() = stream;
}

BVHCollectedMessages::~BVHCollectedMessages() {
  if (stream == nullptr) return;
  collectingStream() = nullptr;
  // Closing comes before the free, because the stream owns the buffer's growth until then.
  std::fclose(stream);
  std::free(buffer);
}

std::string BVHCollectedMessages::text() {
  if (stream == nullptr || std::fflush(stream) != 0) return {};
  return std::string(buffer, size);
}
