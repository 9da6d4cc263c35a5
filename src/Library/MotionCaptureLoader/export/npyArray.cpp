/*
 * Turns values already laid out in memory into .npy bytes, along two routes that share one header
 * builder. Whole arrays are joined in memory, texts being decoded and padded to a common width
 * first. Growing arrays use a stream: open writes a header for zero rows, append adds and counts
 * rows, finish overwrites the header with the final count, and release gives up the file. The
 * first error sticks in the stream, after which appends do nothing and finish returns 0.
 */
#include "MotionCaptureLoader/export/npyArray.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "MotionCaptureLoader/export/shardFile.h"

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr char kMagic[] = "\x93NUMPY";
constexpr std::size_t kMagicBytes = 6;
constexpr std::size_t kAlignment = 64;

std::string shapeText(const std::vector<std::uint64_t>& shape) {
  std::string text = "(";
  for (std::size_t i = 0; i < shape.size(); i++) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  // Python reads (5) as a plain number; the comma in (5,) makes it a tuple.
  if (shape.size() == 1) text += ",";
  text += ")";
  return text;
}

}  // namespace

const char* npyFloat32() { return kLittleEndian ? "<f4" : ">f4"; }
const char* npyInt32() { return kLittleEndian ? "<i4" : ">i4"; }
const char* npyUInt8() { return "|u1"; }
std::string npyUnicode(std::size_t width) {
  return std::string(kLittleEndian ? "<U" : ">U") + std::to_string(width);
}

std::string npyHeader(const std::string& descr, const std::vector<std::uint64_t>& shape,
                      std::size_t totalBytes) {
  std::string dict =
      "{'descr': '" + descr + "', 'fortran_order': False, 'shape': " + shapeText(shape) + ", }";
  // Magic, version with length field, dict and line end: a dict of 60 characters needs 71 bytes,
  // which rounds up to 128.
  const std::size_t least = kMagicBytes + 4 + dict.size() + 1;
  std::size_t total = (least + kAlignment - 1) / kAlignment * kAlignment;
  // A totalBytes that is too small is ignored, so a caller that depends on the size has to check
  // the result, as npyStreamFinish does.
  if (totalBytes >= least) total = totalBytes;
  dict.append(total - least, ' ');
  dict.push_back('\n');
  const std::size_t headerLength = dict.size();
  std::string header(kMagic, kMagicBytes);
  header.push_back('\x01');
  header.push_back('\x00');
  // The length leaves out the ten bytes before the dict but counts padding and line end: 118 for a
  // header of 128 bytes. The low byte goes first on every machine, whatever the order of the
  // values.
  header.push_back(static_cast<char>(headerLength & 0xFF));
  header.push_back(static_cast<char>((headerLength >> 8) & 0xFF));
  header += dict;
  return header;
}

std::string npyArray(const std::string& descr, const std::vector<std::uint64_t>& shape,
                     std::string_view data) {
  std::string array = npyHeader(descr, shape);
  array.append(data);
  return array;
}

std::u32string npyDecodeUTF8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1, c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, least = 0x10000;
    }
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; k++) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (next & 0x3F);
    }
    // The test against least rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    // Surrogates and values past U+10FFFF are no characters either.
    if (valid && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(U'\uFFFD');
      // Skipping one byte, not the claimed length, keeps good text after a broken lead byte: E2 41
      // gives U+FFFD and then A.
      i++;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

std::string npyUnicodeArray(const std::vector<std::string>& texts) {
  std::vector<std::u32string> decoded;
  std::size_t width = 1;
  for (const std::string& text : texts) {
    decoded.push_back(npyDecodeUTF8(text));
    width = std::max(width, decoded.back().size());
  }
  std::string data;
  data.reserve(texts.size() * width * 4);
  for (const std::u32string& text : decoded) {
    for (std::size_t k = 0; k < width; k++) {
      // Shorter texts are filled with zero code points; at width 3, "ab" takes 12 bytes, the last
      // four zero.
      const std::uint32_t c = k < text.size() ? static_cast<std::uint32_t>(text[k]) : 0;
      char bytes[4];
      std::memcpy(bytes, &c, 4);  // in the machine's order, as the type word says
      data.append(bytes, 4);
    }
  }
  return npyArray(npyUnicode(width), {texts.size()}, data);
}

npyStream::~npyStream() {
  if (file != nullptr) std::fclose(file);
}

namespace {

void noteFailure(npyStream& stream) {
  // Later failures do not replace the first error. EIO stands in when errno is 0, which is why the
  // writers clear errno before each attempt; a stale value would otherwise be recorded.
  if (!stream.failed) stream.error = errno != 0 ? errno : EIO;
  stream.failed = true;
}

std::vector<std::uint64_t> fullShape(const npyStream& stream) {
  std::vector<std::uint64_t> shape{stream.rows};
  shape.insert(shape.end(), stream.rowShape.begin(), stream.rowShape.end());
  return shape;
}

}  // namespace

int npyStreamOpen(npyStream& stream, const std::string& directory, const std::string& descr,
                  const std::vector<std::uint64_t>& rowShape, std::size_t itemSize) {
  if (stream.file != nullptr) std::fclose(stream.file);
  stream.file = anonymousTemporaryFile(directory);
  stream.descr = descr;
  stream.rowShape = rowShape;
  stream.rows = 0;
  stream.failed = false;
  stream.error = 0;
  stream.rowBytes = itemSize;
  // With 4-byte items and a row shape of (17, 2) a row has 136 bytes; an empty row shape leaves
  // one item per row.
  for (const std::uint64_t size : rowShape) stream.rowBytes *= size;
  if (stream.file == nullptr) {
    noteFailure(stream);
    return 0;
  }
  // This header, still with zero rows, holds the place: finish writes the same number of bytes
  // over it, so the rows behind it never move.
  const std::string header = npyHeader(descr, fullShape(stream), kNpyStreamHeaderBytes);
  errno = 0;
  if (std::fwrite(header.data(), 1, header.size(), stream.file) != header.size())
    noteFailure(stream);
  return stream.failed ? 0 : 1;
}

void npyStreamAppendRow(npyStream& stream, const void* row) {
  if (stream.file == nullptr || stream.failed) return;
  errno = 0;
  if (std::fwrite(row, 1, stream.rowBytes, stream.file) != stream.rowBytes) {
    noteFailure(stream);
    return;
  }
  // Counted only after the whole row was accepted, so the final shape includes no partial row.
  stream.rows++;
}

int npyStreamFinish(npyStream& stream) {
  if (stream.file == nullptr) return 0;
  if (stream.failed) return 0;
  const std::string header = npyHeader(stream.descr, fullShape(stream), kNpyStreamHeaderBytes);
  errno = 0;
  // A header of another size would overwrite the first rows or leave a gap before them. The flush
  // after the rewrite brings out buffered write errors before success is reported.
  if (header.size() != kNpyStreamHeaderBytes || std::fflush(stream.file) != 0 ||
      std::fseek(stream.file, 0, SEEK_SET) != 0 ||
      std::fwrite(header.data(), 1, header.size(), stream.file) != header.size() ||
      std::fflush(stream.file) != 0 || std::fseek(stream.file, 0, SEEK_SET) != 0) {
    noteFailure(stream);
    return 0;
  }
  return 1;
}

std::FILE* npyStreamRelease(npyStream& stream) {
  std::FILE* file = stream.file;
  // Without this the destructor would close a file that now belongs to the caller.
  stream.file = nullptr;
  return file;
}
