/*
 * Checks how a text file is read into one buffer and split into lines that are fetched by index.
 * The tests that need a file write it to a scratch directory first, and recordsOf then gathers the
 * lines for comparison. Loading already does the splitting, so a reader is split once and a
 * further ctftm_parselines call is refused.
 */
#include "MotionCaptureLoader/edit/cTextFileToMemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// The lines are compared only when loads is nonzero. The buffer size and the index past the end
// are checked either way.
struct LineCase {
  const char* name;
  std::string content;
  int loads;
  std::vector<std::string> lines;
};

std::vector<std::string> recordsOf(const cTextFileToMemory& reader) {
  std::vector<std::string> lines;
  for (std::uint64_t i = 0; i < ctftm_getNumberOfRecords(&reader); i++) {
    const char* line = ctftm_getRecords(&reader, i);
    // Building a std::string from a null pointer is undefined, so a missing record becomes a
    // marker that shows up in the comparison.
    lines.push_back(line == nullptr ? std::string("<missing>") : std::string(line));
  }
  return lines;
}

TEST(TextFileToMemory, SplitsLinesByTheLineRules) {
  // A carriage return and a line feed each end a line, so "a\r\nb\r\n" gives four records, and a
  // final terminator starts no extra one. Byte 255 is -1 as a signed char, the usual value of EOF,
  // and must not stop the reading. Its literal is split because "\xffb" would be read as one
  // escape.
  const std::vector<LineCase> cases = {
      {"line feeds", "a\nbb\nccc\n", 1, {"a", "bb", "ccc"}},
      {"carriage return and line feed give an empty line between", "a\r\nb\r\n", 1,
       {"a", "", "b", ""}},
      {"carriage returns alone", "a\rb\r", 1, {"a", "b"}},
      {"last line without a terminator", "a\nlast", 1, {"a", "last"}},
      {"no terminator at all", "only", 1, {"only"}},
      {"empty lines", "\n\nx\n", 1, {"", "", "x"}},
      {"byte 255 is text", std::string("a\xff") + "b\n", 1, {std::string("a\xff") + "b"}},
      {"empty file holds no line", "", 0, {}},
  };
  const fs::path dir = makeScratchDirectory("ctftm-lines");
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "list.txt";
    writeFile(file, c.content);
    cTextFileToMemory reader;
    ASSERT_EQ(ctftm_loadTextFileToMemory(&reader, file.c_str()), c.loads);
    EXPECT_EQ(reader.bufferSize, c.content.size());
    if (c.loads) {
      EXPECT_EQ(ctftm_getNumberOfRecords(&reader), c.lines.size());
      EXPECT_EQ(reader.populatedStrings, c.lines.size());
      EXPECT_EQ(recordsOf(reader), c.lines);
    }
    // One past the last index gives null, which is index 0 for the file without lines.
    EXPECT_EQ(ctftm_getRecords(&reader, c.lines.size()), nullptr);
  }
  fs::remove_all(dir);
}

TEST(TextFileToMemory, ReadsTheFileByteForByteWithATerminatingZero) {
  const fs::path dir = makeScratchDirectory("ctftm-bytes");
  // The explicit length keeps the zero byte inside the content; without it the string would end
  // after three characters.
  const std::string content("x\r\n\0y", 5);
  writeFile(dir / "bytes", content);
  std::uint64_t length = 0;
  const std::vector<char> bytes = ctftm_readFileToMemory((dir / "bytes").c_str(), &length);
  ASSERT_EQ(length, 5u);
  // Five bytes of content and the terminating zero, which the reported length leaves out.
  ASSERT_EQ(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.data(), 5), content);
  EXPECT_EQ(bytes[5], 0);
  fs::remove_all(dir);
}

TEST(TextFileToMemory, MissingFileDoesNotLoad) {
  cTextFileToMemory reader;
  EXPECT_EQ(ctftm_loadTextFileToMemory(&reader, "/nonexistent/list.txt"), 0);
  EXPECT_EQ(ctftm_getNumberOfRecords(&reader), 0u);
  EXPECT_EQ(ctftm_getRecords(&reader, 0), nullptr);
}

TEST(TextFileToMemory, ASecondSplitIsRefused) {
  const fs::path dir = makeScratchDirectory("ctftm-twice");
  writeFile(dir / "list.txt", "a\nb\n");
  cTextFileToMemory reader;
  ASSERT_EQ(ctftm_loadTextFileToMemory(&reader, (dir / "list.txt").c_str()), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ctftm_parselines(&reader), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ctftm_parselines: No scanning done..\n");
  EXPECT_EQ(recordsOf(reader), (std::vector<std::string>{"a", "b"}));
  fs::remove_all(dir);
}

}  // namespace
