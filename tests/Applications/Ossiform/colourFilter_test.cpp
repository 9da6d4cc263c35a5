// NO_COLOR: the filter that takes colour codes out of a byte stream cut into
// pieces anywhere, and the program run with and without NO_COLOR, whose
// outputs must agree byte for byte once the codes are removed here.
#include "Ossiform/colourFilter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using ossiform_test::ProgramResult;

// The filter's output for `text` handed over in pieces of `piece` bytes.
std::string filtered(const std::string& text, std::size_t piece) {
  ColourFilter filter;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += piece)
    filterColourCodes(
        filter, std::span<const char>(text).subspan(at, std::min(piece, text.size() - at)), out);
  flushColourFilter(filter, out);
  return out;
}

TEST(ColourFilter, RemovesColourCodesWhereverThePiecesAreCut) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\033[31mError\n\033[0m", "Error\n"},
      {"plain text\n", "plain text\n"},
      {"\033[32mhip \033[0m\033[33mwarn\033[0m", "hip warn"},
      {"\033[0;1;31mbold\033[m", "bold"},
      // Codes that are not colours pass, the progress line's erase among them.
      {"\r12/30 frames\033[K", "\r12/30 frames\033[K"},
      {"\033[2J", "\033[2J"},
      {"a\033b", "a\033b"},
      // An escape inside an unfinished sequence starts a new one.
      {"\033[3\033[31mx", "\033[3x"},
      // An escape sequence that never ends comes out as it came.
      {"end\033[", "end\033["},
      {"\033", "\033"},
  };
  for (const Case& c : cases) {
    for (std::size_t piece = 1; piece <= c.in.size(); piece++) {
      SCOPED_TRACE(testing::Message() << c.in << " in pieces of " << piece);
      EXPECT_EQ(filtered(c.in, piece), c.out);
    }
  }
  // A sequence far longer than any colour code is not held back.
  const std::string longCode = "\033[" + std::string(100, '1') + "m";
  EXPECT_EQ(filtered(longCode, 7), longCode);
}

// The colour codes removed the way a user would with sed.
std::string withoutCodes(const std::string& text) {
  static const std::regex code("\x1b\\[[0-9;]*m");
  return std::regex_replace(text, code, "");
}

// Runs the program with NO_COLOR set to `value`, or unset for nullptr.
ProgramResult runWithNoColor(const char* value, const std::vector<std::string>& words,
                             const fs::path& directory) {
  if (value == nullptr)
    unsetenv("NO_COLOR");
  else
    setenv("NO_COLOR", value, 1);
  ProgramResult result = ossiform_test::runOssiform(words, directory);
  unsetenv("NO_COLOR");
  return result;
}

class NoColor : public testing::Test {
 protected:
  void SetUp() override { directory = ossiform_test::makeScratchDirectory("no_color"); }
  void TearDown() override { fs::remove_all(directory); }
  fs::path directory;
};

TEST_F(NoColor, RemovesEveryColourCodeFromBothStreamsAndNothingElse) {
  const std::string motion = ossiform_test::exampleMotion().string();
  // Each run gets the output folder `out` afresh, so that all three runs of a
  // command line find the same files.
  const std::vector<std::function<std::vector<std::string>(const std::string&)>> runs = {
      // The report on standard output, the load on standard error.
      [&](const std::string&) {
        return std::vector<std::string>{"--from", motion, "--print"};
      },
      // Failures: red lines, framed blocks, names not found, a halt.
      [&](const std::string& out) {
        return std::vector<std::string>{"--from",
                                        "nosuch.bvh",
                                        "--from",
                                        motion,
                                        "--selectJoints",
                                        "0",
                                        "2",
                                        "hip",
                                        "nope",
                                        "--changeJointDimensions",
                                        "nope",
                                        "1",
                                        "1",
                                        "1",
                                        "--haltonerror",
                                        "--bvh",
                                        out + "/missing/out.bvh"};
      },
      // A dataset dump with its statistics.
      [&](const std::string& out) {
        return std::vector<std::string>{
            "--from", motion,  "--maxFrames", "4",     "--offsetPositionRotation",
            "0",      "0",     "3000",        "0",     "0",
            "0",      "--csv", out,           "d.csv", "2d",
            "--svg",  out};
      },
      [&](const std::string&) { return std::vector<std::string>{"--help"}; },
      [&](const std::string&) {
        return std::vector<std::string>{"--selectJoints", "1"};
      },
  };
  const auto runIn = [&](const char* noColor, const auto& words) {
    const fs::path out = directory / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    return runWithNoColor(noColor, words(out.string()), directory);
  };
  for (const auto& words : runs) {
    const std::vector<std::string> shown = words("OUT");
    SCOPED_TRACE(shown.front() + " " + shown.back());
    const ProgramResult coloured = runIn(nullptr, words);
    const ProgramResult plain = runIn("1", words);
    const ProgramResult emptyValue = runIn("", words);
    EXPECT_EQ(plain.status, coloured.status);
    EXPECT_EQ(plain.out, withoutCodes(coloured.out));
    EXPECT_EQ(plain.err, withoutCodes(coloured.err));
    EXPECT_EQ(plain.out.find('\033'), std::string::npos);
    EXPECT_EQ(plain.err.find('\033'), std::string::npos);
    // An empty NO_COLOR asks for nothing: the bytes stay exactly as they are.
    EXPECT_EQ(emptyValue.status, coloured.status);
    EXPECT_EQ(emptyValue.out, coloured.out);
    EXPECT_EQ(emptyValue.err, coloured.err);
  }
  // The runs above did carry colours on both streams.
  const ProgramResult report = runIn(nullptr, runs[0]);
  EXPECT_NE(report.out.find("\033[32m"), std::string::npos);
  EXPECT_NE(report.err.find("\033[32m"), std::string::npos);
}

// Standard output and standard error sent to one file, as `2>&1` does.
std::string bothStreams(const char* noColor, const std::string& arguments) {
  const std::string command = std::string(noColor ? "NO_COLOR=1 " : "") + "'" + OSSIFORM_BINARY +
                              "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  return text;
}

TEST_F(NoColor, KeepsTheOrderOfTheTwoStreamsInOneFile) {
  unsetenv("NO_COLOR");
  const std::string motion = ossiform_test::exampleMotion().string();
  // --print writes on standard output between messages on standard error.
  const std::string arguments = "--print --from '" + motion + "' --print --from nosuch.bvh";
  const std::string coloured = bothStreams(nullptr, arguments);
  const std::string plain = bothStreams("1", arguments);
  EXPECT_NE(coloured.find("\033["), std::string::npos);
  EXPECT_EQ(plain, withoutCodes(coloured));
}

}  // namespace
