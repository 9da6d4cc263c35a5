/*
 * Hands out a text held in memory line by line, and keeps beside the read position the first
 * reason for a refusal and a tally of odd numbers. Starting a reader clears all of this, while
 * rewinding moves only the position, so notes made in one pass are still there in the next. The
 * lines are views into the caller's text, not copies, so that text must outlive the reader and
 * each line taken from it.
 */
#include "MotionCaptureLoader/import/fromBVH.h"

#include <cstring>
#include <string>

void bvhTextReaderStart(BVHTextReader* reader, std::span<const char> text) {
  if (reader == nullptr) return;
  reader->text = text;
  reader->position = 0;
  reader->status = BVH_LoadStatus{};
  reader->oddNumbers = 0;
  reader->firstOddNumberLine = 0;
  reader->firstOddNumber.clear();
  reader->firstOddNumberValue = 0.0f;
}

int bvhTextReaderRewind(BVHTextReader* reader) {
  if (reader == nullptr) return 0;
  reader->position = 0;
  return 1;
}

// The line keeps its newline, and a last line without one is the rest of the text. For "ab\ncd"
// the calls give lengths 3 and 2, moving position to 3 and 5; the third returns 0 and leaves *line
// as it was.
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
  // The status doubles as the flag: once it holds a failure, later calls change nothing.
  if (reader->status.failure != BVH_LOAD_SUCCEEDED) return;
  reader->status.failure = failure;
  reader->status.line = line;
  reader->status.detail = std::move(detail);
}

// Takes a whole batch at once: count goes into the total, but line, first and value are kept only
// from the first batch that is not empty. Batches must therefore come in text order for the kept
// word to be the first in the text.
void bvhTextReaderNoteOddNumbers(BVHTextReader* reader, unsigned long long count,
                                 unsigned int line, std::string_view first, float value) {
  if (reader == nullptr || count == 0) return;
  if (reader->oddNumbers == 0) {
    // A hostile word may be long and hold control bytes: what is kept of it
    // for the message is short and printable.
    constexpr std::size_t kShownBytes = 40;
    std::string shown;
    // Works byte by byte, so a character stored in two bytes beyond ASCII shows as two question
    // marks.
    for (const char c : first.substr(0, kShownBytes))
      shown.push_back(c >= ' ' && c <= '~' ? c : '?');
    if (first.size() > kShownBytes) shown += "...";
    reader->firstOddNumberLine = line;
    reader->firstOddNumber = std::move(shown);
    reader->firstOddNumberValue = value;
  }
  reader->oddNumbers += count;
}
