// Hostile BVH files through every command that reads a capture (the dataset
// dump included): each run must
// end with status 0 or 1 and say what went wrong, never crash, never take
// more than its share of processor time, and stay within a memory limit far
// above what a small file may declare and hold. The inputs are built here.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMemoryLimit = std::uint64_t{2} << 30;
constexpr std::uint64_t kProcessorSeconds = 120;

const std::string kHierarchy =
    "HIERARCHY\n"
    "ROOT hip\n"
    "{\n"
    "  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT chest\n"
    "  {\n"
    "    OFFSET 0 10 0\n"
    "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n"
    "    {\n"
    "      OFFSET 0 5 0\n"
    "    }\n"
    "  }\n"
    "}\n";

std::string motion(const std::string& frames, const std::vector<std::string>& lines) {
  std::string text = "MOTION\nFrames: " + frames + "\nFrame Time: 0.04\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

const std::string kMotion = motion("2", {"1 2 3 4 5 6 7 8 9", "9 8 7 6 5 4 3 2 1"});
const std::string kValid = kHierarchy + kMotion;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string repeatedWords(const std::string& word, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; i++) text += (i ? " " : "") + word;
  return text;
}

std::string randomBytes(std::size_t count) {
  std::mt19937 generator(20261231u);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xff);
  return bytes;
}

// A chain of `depth` joints each one inside the one before, with one frame.
std::string deepNesting(unsigned int depth) {
  std::string text = "HIERARCHY\nROOT j0\n{\nOFFSET 0 0 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
  for (unsigned int j = 1; j < depth; j++)
    text += "JOINT j" + std::to_string(j) + "\n{\nOFFSET 0 1 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
  text += "End Site\n{\nOFFSET 0 1 0\n}\n";
  for (unsigned int j = 0; j < depth; j++) text += "}\n";
  return text + motion("1", {repeatedWords("1", std::size_t{3} * depth)});
}

struct HostileInput {
  const char* name;
  std::string content;
};

std::vector<HostileInput> hostileInputs() {
  const std::string channels = "CHANNELS 3 Zrotation Xrotation Yrotation";
  return {
      {"empty", ""},
      {"random_bytes", randomBytes(1 << 16)},
      {"header_only", "HIERARCHY\n"},
      {"no_hierarchy", replaced(kValid, "HIERARCHY\n", "")},
      {"nesting_5000_deep", deepNesting(5000)},
      {"header_line_50000_words", replaced(kValid, "OFFSET 0 10 0", "OFFSET " + repeatedWords("1", 50000))},
      {"joint_line_50000_words", replaced(kValid, "JOINT chest", "JOINT " + repeatedWords("chest", 50000))},
      {"frame_line_50000_words", kHierarchy + motion("2", {repeatedWords("1", 50000), "1 2 3 4 5 6 7 8 9"})},
      {"channels_11", replaced(kValid, channels, "CHANNELS 11 " + repeatedWords("Zrotation", 11))},
      {"channels_4_billion", replaced(kValid, channels, "CHANNELS 4000000000 Zrotation Xrotation Yrotation")},
      {"channels_2_to_32", replaced(kValid, channels, "CHANNELS 4294967296 Zrotation Xrotation Yrotation")},
      {"channels_negative", replaced(kValid, channels, "CHANNELS -3 Zrotation Xrotation Yrotation")},
      {"offset_two_numbers", replaced(kValid, "OFFSET 0 10 0", "OFFSET 0 10")},
      {"frames_4_billion", replaced(kValid, "Frames: 2", "Frames: 4000000000")},
      // 9 values a frame: 477218589 frames hold 4294967301 values, past 32 bits.
      {"frames_times_values_past_32_bits", replaced(kValid, "Frames: 2", "Frames: 477218589")},
      // No values per frame: the frames take no memory, but each one would
      // still be drawn by the dump.
      {"no_channels_4_billion_frames",
       "HIERARCHY\nROOT hip\n{\nOFFSET 0 0 0\nEnd Site\n{\nOFFSET 0 1 0\n}\n}\n" +
           motion("4000000000", {"", ""})},
      {"no_channels_40_million_frames",
       "HIERARCHY\nROOT hip\n{\nOFFSET 0 0 0\nEnd Site\n{\nOFFSET 0 1 0\n}\n}\n" +
           motion("40000000", {"", ""})},
      {"frames_negative", replaced(kValid, "Frames: 2", "Frames: -2")},
      {"nan_in_frames", kHierarchy + motion("2", {"nan NaN -nan 4 5 6 7 8 9", "1 2 3 4 5 6 7 8 nan"})},
      {"infinities_in_frames", kHierarchy + motion("2", {"inf -inf INF 4 5 6 7 8 9", "infinity 2 3 4 5 6 7 8 -inf"})},
      {"huge_values_in_frames", kHierarchy + motion("2", {"1e39 -1e39 1e400 4 5 6 7 8 9", "1e39 2 3 4 5 6 7 8 9"})},
      {"joint_name_100000_chars", replaced(kValid, "JOINT chest", "JOINT " + std::string(100000, 'c'))},
      {"two_roots", kHierarchy + replaced(kHierarchy, "HIERARCHY\n", "") + kMotion},
      {"closing_brace_first", "}\n" + kValid},
      {"end_site_with_channels", replaced(kValid, "      OFFSET 0 5 0\n", "      OFFSET 0 5 0\n      " + channels + "\n")},
      {"nul_bytes_in_header", replaced(kValid, "JOINT chest", std::string("JOINT ch\0est", 12))},
      {"nul_bytes_in_frames", replaced(kValid, "1 2 3 4", std::string("1 2\0 3 4", 8))},
      {"cut_in_half", kValid.substr(0, kValid.size() / 2)},
      {"cut_in_the_motion", kValid.substr(0, kValid.size() - 12)},
  };
}

// The commands every input goes through: each load path of the program
// (a first load, a second load to merge, the list loads) and the commands
// that read the loaded capture.
std::vector<std::vector<std::string>> commands() {
  const std::string example = ossiform_test::exampleMotion().string();
  return {
      {"--from", "input.bvh", "--print"},
      {"--from", "input.bvh", "--bvh", "out.bvh"},
      {"--from", "input.bvh", "--printc"},
      {"--from", "input.bvh", "--nofilter", "--occlusions", "--csv", ".", "data.csv", "all"},
      {"--from", "input.bvh", "--svg", "pictures"},
      {"--from", "input.bvh", "--to", "rules.txt", "spheres.conf"},
      // The editing options, one after the other, on what the file gave.
      {"--from", "input.bvh", "--repeat", "2", "--interpolate", "--360", "0", "--swap", "lhip",
       "rhip", "--eraseJoints", "1", "chest", "--selectJoints", "1", "1", "hip",
       "--randomize2D", "1000", "2000", "-10", "-10", "-10", "10", "10", "10", "--onlyFirstFrame",
       "--set", "0", "1", "--addpositionalchannels", "--filtergimballocks", "5", "--bvh",
       "edited.bvh"},
      {"--from", example, "--merge", "input.bvh", "rules.txt", "--print"},
      {"--testmultiple", "list.txt"},
      {"--headrobot", example, "neck", "list.txt", "."},
  };
}

TEST(HostileInputs, EveryCommandEndsWithZeroOrOneAndAMessage) {
  for (const HostileInput& input : hostileInputs()) {
    const fs::path scratch = ossiform_test::makeScratchDirectory(std::string("hostile-") + input.name);
    ossiform_test::writeFile(scratch / "input.bvh", input.content);
    ossiform_test::writeFile(scratch / "rules.txt",
                             "JOINT_ASSOCIATION(hip,Hips)\nJOINT_ASSOCIATION_SAME(chest)\n");
    ossiform_test::writeFile(scratch / "list.txt", "input.bvh\n");
    fs::create_directories(scratch / "Scenes");
    fs::create_directories(scratch / "pictures");
    for (const auto& words : commands()) {
      SCOPED_TRACE(std::string(input.name) + " " + (words.size() > 2 ? words[2] : words[0]));
      ossiform_test::ResourceLimits limits;
      limits.memoryBytes = kMemoryLimit;
      limits.processorSeconds = kProcessorSeconds;
      const ossiform_test::ProgramResult result =
          ossiform_test::runOssiformWithLimits(words, limits, scratch);
      EXPECT_TRUE(result.status == 0 || result.status == 1)
          << "status " << result.status << "\n" << result.err.substr(0, 4000);
      EXPECT_FALSE(result.err.empty());
      // A sanitizer that finds a fault ends the run with status 1 as well.
      EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err.substr(0, 4000);
      EXPECT_EQ(result.err.find("runtime error:"), std::string::npos) << result.err.substr(0, 4000);
      // What --bvh wrote of a capture that loaded must read back without an
      // error. (A failed load leaves an empty capture, whose file has no
      // joints and does not load.)
      const bool loaded = result.err.find("Error loading bvh file..") == std::string::npos;
      if (words.size() > 2 && words[2] == "--bvh" && loaded) {
        ASSERT_TRUE(fs::exists(scratch / "out.bvh"));
        const ossiform_test::ProgramResult again = ossiform_test::runOssiformWithLimits(
            {"--haltonerror", "--from", "out.bvh", "--print"}, limits, scratch);
        EXPECT_EQ(again.status, 0) << again.err.substr(0, 4000);
        fs::remove(scratch / "out.bvh");
      }
    }
    fs::remove_all(scratch);
  }
}

}  // namespace
