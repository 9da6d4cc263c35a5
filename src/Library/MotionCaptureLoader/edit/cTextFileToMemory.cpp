/*
 * Reads a file whole and cuts it into lines without copying them. Loading resets the reader, reads
 * the bytes, counts the lines, sizes the pointer table from that count and then splits the text.
 * Counting has to come before splitting, which overwrites the terminators the count relies on. The
 * line pointers refer to the reader's own buffer, so resizing or replacing that buffer invalidates
 * them.
 */
#include "MotionCaptureLoader/edit/cTextFileToMemory.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <new>

namespace {

bool isLineTerminator(char c) { return c == '\n' || c == '\r'; }

// Lets the unique_ptr close the file on every way out, including a failed allocation.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The loaded text without its terminating zero byte.
std::uint64_t textLength(const cTextFileToMemory& reader) {
  return reader.buffer.empty() ? 0 : reader.buffer.size() - 1;
}

}  // namespace

std::vector<char> ctftm_readFileToMemory(const char* filename, std::uint64_t* length) {
  if (length != nullptr) *length = 0;
  if (filename == nullptr) return {};
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filename, "rb"));
  if (!file) return {};
  std::vector<char> bytes;
  try {
    // Read in blocks until the end, so that pipes and files that change size
    // while being read are handled without trusting a size asked beforehand.
    constexpr std::size_t block = 1 << 16;
    std::size_t used = 0;
    for (;;) {
      bytes.resize(used + block);
      const std::size_t got = std::fread(bytes.data() + used, 1, block, file.get());
      used += got;
      // fread returns less than asked only at the end or on an error, and ferror below tells the
      // two apart. A file of 70000 bytes takes two reads, 65536 and 4464.
      if (got < block) break;
    }
    if (std::ferror(file.get())) return {};
    // The extra byte ends the last line and also makes the result for an empty file non-empty,
    // which sets it apart from a failed read.
    bytes.resize(used + 1);
    bytes[used] = 0;
    bytes.shrink_to_fit();
    // Set only after the last allocation, so every failure leaves the length at 0.
    if (length != nullptr) *length = used;
  } catch (const std::bad_alloc&) {
    return {};
  }
  return bytes;
}

std::uint64_t ctftm_countNumberOfLines(cTextFileToMemory* reader) {
  if (reader == nullptr) return 0;
  const std::uint64_t size = textLength(*reader);
  std::uint64_t lines = 0;
  bool openLine = false;  // text seen after the last terminator
  for (std::uint64_t i = 0; i < size; i++) {
    // For the bytes a, CR, LF, b this counts 2 terminators, and the open text after them makes 3
    // lines.
    if (isLineTerminator(reader->buffer[i])) {
      lines++;
      openLine = false;
    } else {
      openLine = true;
    }
  }
  if (openLine) lines++;
  reader->numberOfLines = lines;
  return lines;
}

std::uint64_t ctftm_parselines(cTextFileToMemory* reader) {
  if (reader == nullptr) return 0;
  // A second split would find zero bytes instead of terminators, so it is refused once any line is
  // recorded.
  if (reader->allocatedStrings == 0 || reader->populatedStrings != 0 ||
      reader->strings.size() < reader->allocatedStrings) {
    fprintf(stderr, "ctftm_parselines: No scanning done..\n");
    return 0;
  }
  const std::uint64_t size = textLength(*reader);
  char* text = reader->buffer.data();
  std::uint64_t lineStart = 0;
  std::uint64_t i = 0;
  for (; i < size && reader->populatedStrings < reader->allocatedStrings; i++) {
    if (!isLineTerminator(text[i])) continue;
    // Ends the current line in place, so the pointer stored next reads as a C string.
    text[i] = 0;
    reader->strings[reader->populatedStrings++] = text + lineStart;
    lineStart = i + 1;
  }
  // The last line may lack a terminator; the zero byte after the text ends it.
  if (lineStart < size && reader->populatedStrings < reader->allocatedStrings)
    reader->strings[reader->populatedStrings++] = text + lineStart;
  reader->ptr = text + i;
  return i;
}

int ctftm_loadTextFileToMemory(cTextFileToMemory* reader, const char* filename) {
  if (reader == nullptr) return 0;
  *reader = cTextFileToMemory{};
  std::uint64_t size = 0;
  reader->buffer = ctftm_readFileToMemory(filename, &size);
  // Catches failed reads only; an empty file gets past this, has no lines to allocate, and is
  // turned down by the split at the end.
  if (reader->buffer.empty()) return 0;
  reader->bufferSize = size;
  reader->ptr = reader->buffer.data();

  const std::uint64_t lines = ctftm_countNumberOfLines(reader);
  // The table's size is kept in 32 bits, so a larger count would be cut off by the cast below.
  if (lines > std::numeric_limits<std::uint32_t>::max()) return 0;
  try {
    reader->strings.assign(static_cast<std::size_t>(lines), nullptr);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  reader->allocatedStrings = static_cast<std::uint32_t>(lines);
  reader->populatedStrings = 0;
  return ctftm_parselines(reader) != 0;
}

std::uint64_t ctftm_getNumberOfRecords(const cTextFileToMemory* reader) {
  return reader == nullptr ? 0 : reader->numberOfLines;
}

const char* ctftm_getRecords(const cTextFileToMemory* reader, std::uint64_t index) {
  // Checks against the lines actually recorded, since a slot that was allocated but not filled
  // holds a null pointer.
  if (reader == nullptr || index >= reader->populatedStrings || index >= reader->strings.size())
    return nullptr;
  return reader->strings[static_cast<std::size_t>(index)];
}
