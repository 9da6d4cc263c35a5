#include "MotionCaptureLoader/import/fromBVH.h"

#include <cstring>
#include <string>

void bvhTextReaderStart(BVHTextReader* reader, std::span<const char> text) {
  if (reader == nullptr) return;
  reader->text = text;
  reader->position = 0;
  reader->status = BVH_LoadStatus{};
}

int bvhTextReaderRewind(BVHTextReader* reader) {
  if (reader == nullptr) return 0;
  reader->position = 0;
  return 1;
}

int bvhTextReaderNextLine(BVHTextReader* reader, std::string_view* line) {
  if (reader == nullptr || line == nullptr) return 0;
  const std::size_t size = reader->text.size();
  const std::size_t start = reader->position;
  if (start >= size) return 0;
  const char* first = reader->text.data() + start;
  const void* newline = std::memchr(first, '\n', size - start);
  const std::size_t length =
      newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - first) + 1
                         : size - start;
  *line = std::string_view(first, length);
  reader->position = start + length;
  return 1;
}

// Records the first reason the text is refused; later ones are consequences.
void bvhTextReaderRefuse(BVHTextReader* reader, BVH_LoadFailure failure, unsigned int line,
                std::string detail) {
  if (reader->status.failure != BVH_LOAD_SUCCEEDED) return;
  reader->status.failure = failure;
  reader->status.line = line;
  reader->status.detail = std::move(detail);
}
