// Arrays in NumPy's .npy format (version 1.0): the magic "\x93NUMPY", the
// version, a little-endian 16-bit header length and a header that is the
// text of a Python dict, {'descr': '<f4', 'fortran_order': False, 'shape':
// (F, K, 2), }, padded with spaces and a line end so that the data starts at
// a multiple of 64 bytes; then the values in C order. numpy.load reads it
// with allow_pickle=False, as no type here is an object type.
//
// Arrays that grow frame by frame (npyStream) go to an anonymous temporary
// file behind a header of fixed size, rewritten with the final shape at the
// end, so that memory stays the same however many frames come.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The type words of the arrays written here, in the byte order of the machine.
const char* npyFloat32();
const char* npyInt32();
const char* npyUInt8();  // "|u1"
// "<U" and the width: fixed-width unicode strings of `width` code points.
std::string npyUnicode(std::size_t width);

// The bytes a header of the given type and shape takes when written by
// npyHeader with `totalBytes` 0: the smallest multiple of 64 that holds it.
// npyHeader with a `totalBytes` of at least that pads to exactly that size.
std::string npyHeader(const std::string& descr, const std::vector<std::uint64_t>& shape,
                      std::size_t totalBytes = 0);

// A whole array: header and values (`data`, already in the array's layout).
std::string npyArray(const std::string& descr, const std::vector<std::uint64_t>& shape,
                     std::string_view data);

// Fixed-width unicode array of the given UTF-8 texts (one dimension); bytes
// that are not UTF-8 become U+FFFD. The width is that of the longest text, at
// least 1.
std::string npyUnicodeArray(const std::vector<std::string>& texts);

// Code points of a UTF-8 text, U+FFFD for each byte that starts no valid
// sequence.
std::u32string npyDecodeUTF8(std::string_view text);

// An array that grows along its first dimension: values of `rowShape` (the
// other dimensions) appended row by row.
struct npyStream {
  std::FILE* file = nullptr;  // anonymous temporary file; owned until released
  std::string descr;
  std::vector<std::uint64_t> rowShape;
  std::uint64_t rowBytes = 0;
  std::uint64_t rows = 0;
  bool failed = false;
  int error = 0;  // errno of the first failure

  npyStream() = default;
  npyStream(const npyStream&) = delete;
  npyStream& operator=(const npyStream&) = delete;
  ~npyStream();
};
// Header room of a stream: enough for any shape of 64-bit sizes and any
// type word here.
inline constexpr std::size_t kNpyStreamHeaderBytes = 256;
// Opens the stream's temporary file in `directory`; 1, else 0 (errno).
int npyStreamOpen(npyStream& stream, const std::string& directory, const std::string& descr,
                  const std::vector<std::uint64_t>& rowShape, std::size_t itemSize);
// Appends one row of rowBytes bytes.
void npyStreamAppendRow(npyStream& stream, const void* row);
// Writes the header with the final shape and flushes; the file is then
// positioned at its start. 1 when every write succeeded.
int npyStreamFinish(npyStream& stream);
// Hands the file over (to a zip source, which closes it).
std::FILE* npyStreamRelease(npyStream& stream);
