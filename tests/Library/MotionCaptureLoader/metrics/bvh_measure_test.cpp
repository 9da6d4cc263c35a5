// The motion range of a list of files, run as a user runs it: the tables on
// standard output are compared with minima and maxima taken here from the
// text of the files' MOTION sections.
#include "MotionCaptureLoader/metrics/bvh_measure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "support/test_support.h"

namespace {

using namespace ossiform_test;
namespace fs = std::filesystem;

// Every value of every frame line after "Frame Time:", as the text has it.
std::vector<std::vector<float>> framesOfText(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  bool inFrames = false;
  std::vector<std::vector<float>> frames;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inFrames) {
      inFrames = line.rfind("Frame Time:", 0) == 0;
      continue;
    }
    std::istringstream words(line);
    std::vector<float> values;
    std::string word;
    while (words >> word) values.push_back(std::strtof(word.c_str(), nullptr));
    if (!values.empty()) frames.push_back(values);
  }
  return frames;
}

std::string formatted(const char* format, unsigned int index, float value, unsigned int jID,
                      const std::string& name) {
  char text[256];
  std::snprintf(text, sizeof text, format, index, static_cast<double>(value), jID, name.c_str());
  return text;
}

// The tables the run must print for `files` list lines over the frames of
// the given texts; the owners of the values come from `owner` (normalised names).
std::string expectedTables(unsigned int files, const std::vector<std::string>& texts,
                           const BVH_MotionCapture& owner) {
  const unsigned int values = owner.numberOfValuesPerFrame;
  std::vector<float> minima(values, 0.0f), maxima(values, 0.0f);
  for (const std::string& text : texts)
    for (const std::vector<float>& frame : framesOfText(text)) {
      EXPECT_EQ(frame.size(), values);
      for (unsigned int m = 0; m < values && m < frame.size(); m++) {
        if (frame[m] < minima[m]) minima[m] = frame[m];
        if (frame[m] > maxima[m]) maxima[m] = frame[m];
      }
    }
  std::string out = "\n\n\n//Minima/Maxima for " + std::to_string(files) + " files :\n\n";
  out += "float minimumLimits[" + std::to_string(values) + "]={0};\n";
  out += "float maximumLimits[" + std::to_string(values) + "]={0};\n";
  out += "//--------------------------\n";
  for (unsigned int m = 7; m < values; m++) {
    const BVHJointID jID = owner.motionToJointLookup[m].jointID;
    const std::string& name = owner.jointHierarchy[jID].jointName;
    if (minima[m] != 0.0f) out += formatted("minimumLimits[%u]=%0.2f;//jID=%u -> %s\n", m, minima[m], jID, name);
    if (maxima[m] != 0.0f) out += formatted("maximumLimits[%u]=%0.2f;//jID=%u -> %s\n", m, maxima[m], jID, name);
  }
  out += "\n\n//--------------------------\n";
  return out;
}

BVH_MotionCapture loadedAndRenamed(const fs::path& path) {
  BVH_MotionCapture mc;
  EXPECT_EQ(bvh_loadBVH(path.c_str(), &mc, 1.0f), 1) << path;
  bvh_renameJointsForCompatibility(&mc);
  return mc;
}

TEST(MotionRange, ListOfTheExampleWithAMissingFirstPathCountsEveryLine) {
  const fs::path dir = makeScratchDirectory("motion_range_example");
  const fs::path example = exampleMotion();
  // CRLF and LF endings, and a first path that does not load.
  writeFile(dir / "list.txt",
            (dir / "missing.bvh").string() + "\r\n" + example.string() + "\n" + example.string());
  const ProgramResult run =
      runOssiform({"--extractmotionrangeforlistoffiles", (dir / "list.txt").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string text = readFile(example);
  EXPECT_EQ(run.out, expectedTables(3, {text, text}, loadedAndRenamed(example)));
  const std::string missing = (dir / "missing.bvh").string();
  EXPECT_NE(run.err.find("Next file is `" + missing + "`\n"), std::string::npos);
  EXPECT_EQ(run.err.find("Loaded file `" + missing + "`"), std::string::npos);
  EXPECT_NE(run.err.find("Freed file `" + example.string() + "`\n"), std::string::npos);
  EXPECT_NE(run.err.find("Freed final file `" + example.string() + "`\n"), std::string::npos);
}

TEST(MotionRange, RealFilesOfOneLayoutGiveTheRangeOfTheirText) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  const fs::path dir = makeScratchDirectory("motion_range_real");
  // Two files of one layout: the real capture and a copy with other values.
  const fs::path real = data / "mocapbank_455f.bvh";
  const std::string text = readFile(real);
  const std::string motionStart = text.substr(0, text.find("Frame Time:"));
  std::string copy = motionStart;
  std::string rest = text.substr(motionStart.size());
  copy += rest.substr(0, rest.find('\n') + 1);
  const std::size_t valuesPerFrame = framesOfText(text).front().size();
  for (std::size_t m = 0; m < valuesPerFrame; m++) {
    if (m > 0) copy += ' ';
    copy += std::to_string(1000.5 + static_cast<double>(m));
  }
  copy += "\r\n";
  // The copy declares one frame: fix its Frames line.
  const std::size_t framesAt = copy.find("Frames:");
  copy.replace(framesAt, copy.find('\n', framesAt) - framesAt, "Frames: 1\r");
  writeFile(dir / "copy.bvh", copy);
  writeFile(dir / "list.txt", real.string() + "\n" + (dir / "copy.bvh").string() + "\n");
  const ProgramResult run =
      runOssiform({"--extractmotionrangeforlistoffiles", (dir / "list.txt").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expectedTables(2, {text, copy}, loadedAndRenamed(dir / "copy.bvh")));
}

TEST(MotionRange, FilesOfDifferentLayoutsEndTheRunWithStatusOne) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  const fs::path dir = makeScratchDirectory("motion_range_mixed");
  writeFile(dir / "list.txt",
            exampleMotion().string() + "\n" + (data / "mocapbank_455f.bvh").string() + "\n");
  const BVH_MotionCapture first = loadedAndRenamed(exampleMotion());
  const BVH_MotionCapture second = loadedAndRenamed(data / "mocapbank_455f.bvh");
  const ProgramResult run =
      runOssiform({"--extractmotionrangeforlistoffiles", (dir / "list.txt").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Incorrect number of arguments..!Expected " +
                         std::to_string(first.numberOfValuesPerFrame) + " and got " +
                         std::to_string(second.numberOfValuesPerFrame) + "..!"),
            std::string::npos)
      << run.err;
}

TEST(MotionRange, ListsWithoutLoadableFilesPrintNoTable) {
  const fs::path dir = makeScratchDirectory("motion_range_empty");
  std::string list = "\n";
  list += (dir / "nothing.bvh").string();
  list += '\n';
  writeFile(dir / "list.txt", list);
  struct Case {
    std::string list;
    std::string out;
  };
  for (const Case& c : {Case{(dir / "list.txt").string(),
                             "Error with number of values, possibly mixed files..\n"},
                        Case{(dir / "no_such_list.txt").string(), ""}}) {
    const ProgramResult run = runOssiform({"--extractmotionrangeforlistoffiles", c.list});
    EXPECT_EQ(run.status, 0) << c.list;
    EXPECT_EQ(run.out, c.out) << c.list;
  }
  const ProgramResult tooFew = runOssiform({"--extractmotionrangeforlistoffiles"});
  EXPECT_EQ(tooFew.status, 1);
}

}  // namespace
