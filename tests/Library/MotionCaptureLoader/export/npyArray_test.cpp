#include "MotionCaptureLoader/export/npyArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The bytes of the format: magic, version 1.0, the little-endian length of
// the dict text, the dict padded with spaces to `total` bytes in all (a
// multiple of 64), a line end.
std::string expectedHeader(const std::string& dict, std::size_t total) {
  const std::size_t length = total - 10;
  std::string header("\x93NUMPY\x01\x00", 8);
  header.push_back(static_cast<char>(length & 0xFF));
  header.push_back(static_cast<char>(length >> 8));
  header += dict;
  header.append(total - 1 - header.size(), ' ');
  header.push_back('\n');
  return header;
}

TEST(NpyArray, HeadersAreTheDictOfTheFormatPaddedTo64Bytes) {
  struct Case {
    const char* descr;
    std::vector<std::uint64_t> shape;
    const char* dict;
    std::size_t total;
  };
  const Case cases[] = {
      {"<f4", {3, 2}, "{'descr': '<f4', 'fortran_order': False, 'shape': (3, 2), }", 128},
      {"|u1", {5}, "{'descr': '|u1', 'fortran_order': False, 'shape': (5,), }", 128},
      {"<i4", {}, "{'descr': '<i4', 'fortran_order': False, 'shape': (), }", 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    EXPECT_EQ(npyHeader(c.descr, c.shape), expectedHeader(c.dict, c.total));
  }
  // A stream's header has a fixed size, whatever its shape.
  EXPECT_EQ(
      npyHeader("<f4", {45500, 17, 2}, kNpyStreamHeaderBytes),
      expectedHeader("{'descr': '<f4', 'fortran_order': False, 'shape': (45500, 17, 2), }", 256));
}

TEST(NpyArray, TextsAreFixedWidthCodePointsAndBadBytesBecomeReplacementCharacters) {
  // "é" is two bytes of UTF-8 and one code point; 0xFF starts no sequence.
  const std::string array = npyUnicodeArray({"ab", "\xC3\xA9", "x\xFFy"});
  const std::string header = npyHeader(npyUnicode(3), {3});
  ASSERT_EQ(array.substr(0, header.size()), header);
  const std::uint32_t expected[] = {'a', 'b', 0, 0xE9, 0, 0, 'x', 0xFFFD, 'y'};
  ASSERT_EQ(array.size(), header.size() + sizeof(expected));
  std::uint32_t values[9];
  std::memcpy(values, array.data() + header.size(), sizeof(values));
  for (std::size_t k = 0; k < 9; k++) EXPECT_EQ(values[k], expected[k]) << k;
  // Overlong and surrogate encodings are not code points either.
  EXPECT_EQ(npyDecodeUTF8("\xC0\xAF\xED\xA0\x80"), std::u32string(5, U'\uFFFD'));
}

TEST(NpyArray, AStreamGrowsRowByRowAndEndsWithItsShape) {
  npyStream stream;
  ASSERT_EQ(npyStreamOpen(stream, ".", npyFloat32(), {2}, sizeof(float)), 1);
  const float rows[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  for (const auto& row : rows) npyStreamAppendRow(stream, row);
  ASSERT_EQ(npyStreamFinish(stream), 1);
  std::string bytes(kNpyStreamHeaderBytes + sizeof(rows), '\0');
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), stream.file), bytes.size());
  EXPECT_EQ(std::fgetc(stream.file), EOF);
  EXPECT_EQ(bytes.substr(0, kNpyStreamHeaderBytes),
            expectedHeader("{'descr': '<f4', 'fortran_order': False, 'shape': (3, 2), }", 256));
  EXPECT_EQ(std::memcmp(bytes.data() + kNpyStreamHeaderBytes, rows, sizeof(rows)), 0);
}

TEST(NpyArray, AStreamInAFolderThatDoesNotExistFails) {
  npyStream stream;
  EXPECT_EQ(npyStreamOpen(stream, "no/such/folder", npyUInt8(), {4}, 1), 0);
  EXPECT_TRUE(stream.failed);
  EXPECT_NE(stream.error, 0);
  EXPECT_EQ(npyStreamFinish(stream), 0);
}

}  // namespace
