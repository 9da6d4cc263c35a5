/*
 * Checks the BVH writer by writing captures and examining the resulting text, the reloaded capture
 * and the directory left behind. Small skeletons held in strings are loaded through a scratch file
 * and fix the exact layout, the zero rule, frame cutting and the closing of braces. Failure tests
 * make the writer refuse its input or run out of room, then look for damaged or leftover files.
 * The round-trip helper ties writer and reader together: it loads, writes, reloads, compares every
 * joint and value at the precision of the text, and writes again to see that the result no longer
 * changes.
 */
#include "MotionCaptureLoader/export/bvh_to_bvh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "TrajectoryParser/InputParser_C.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// A root with two children, each ending in an End Site.
const char* const smallSkeleton =
    "HIERARCHY\n"
    "ROOT Hips\n"
    "{\n"
    "  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT Spine\n"
    "  {\n"
    "    OFFSET 0 10.5 -0.25\n"
    "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n"
    "    {\n"
    "      OFFSET 0 5 0\n"
    "    }\n"
    "  }\n"
    "  JOINT LeftUpLeg\n"
    "  {\n"
    "    OFFSET 1 -2 0.5\n"
    "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n"
    "    {\n"
    "      OFFSET 0 -40 0\n"
    "    }\n"
    "  }\n"
    "}\n"
    "MOTION\n";

std::string motionSection(unsigned int frames) {
  std::string text = "Frames: " + std::to_string(frames) + "\nFrame Time: 0.0333333\n";
  for (unsigned int f = 0; f < frames; f++) {
    for (unsigned int m = 0; m < 12; m++) text += std::to_string(f * 12 + m) + ".25 ";
    text += "\n";
  }
  return text;
}

// Loads BVH text as the driver's --from does (load, then name normalization).
void loadText(const std::string& text, BVH_MotionCapture* mc) {
  const fs::path dir = makeScratchDirectory("bvh-in");
  writeFile(dir / "in.bvh", text);
  // A failed ASSERT leaves only this helper, not the test that called it; the caller carries on
  // with whatever the capture then holds.
  ASSERT_EQ(bvh_loadBVH((dir / "in.bvh").c_str(), mc, 1.0f), 1);
  // This step is why the expected output says hip, abdomen and lhip where the source text says
  // Hips, Spine and LeftUpLeg.
  bvh_renameJointsForCompatibility(mc);
  fs::remove_all(dir);
}

// Splits at newlines without keeping them. A final newline adds no empty entry, so back() is the
// last written line, while an empty line in the middle is kept: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      result.push_back(text.substr(start));
      break;
    }
    result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

// The format must consume exactly one double. The buffer holds even the largest finite double
// under "%f", which needs 309 digits before the point and seven characters after them.
std::string printfFixed(const char* format, double value) {
  char buffer[512];
  snprintf(buffer, sizeof(buffer), format, value);
  return buffer;
}

// What the reader gets back for a value written by the writer.
float writtenAndReadBack(float value) {
  // The writer puts a bare "0" for such values, so the sign and the tiny remainder are gone after
  // reloading. Other values pass through six decimals and the reader's own number parser, so the
  // comparison can be exact.
  if (valueIsZero(value)) return 0.0f;
  return InputParser_RealRule(printfFixed("%f", static_cast<double>(value)));
}

// Directory iteration has no defined order, so the result suits comparisons with an empty list or
// a single name; several names would have to be sorted first.
std::vector<std::string> directoryEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

// The complete text is compared, including the space after the last channel word and after the
// last value of a frame. Offsets of zero are written with six decimals here, unlike motion values
// under the zero bound, which become a bare "0".
TEST(BVHWriter, WritesTheHierarchyAndMotionInTheFileFormat) {
  BVH_MotionCapture mc;
  loadText(std::string(smallSkeleton) + motionSection(1), &mc);
  const fs::path dir = makeScratchDirectory("bvh-format");
  ASSERT_EQ(dumpBVHToBVH((dir / "out.bvh").c_str(), &mc), 1);
  EXPECT_EQ(readFile(dir / "out.bvh"),
            "HIERARCHY\n"
            "ROOT hip\n"
            "{\n"
            "  OFFSET 0.000000 0.000000 0.000000\n"
            "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation \n"
            "  JOINT abdomen\n"
            "  {\n"
            "    OFFSET 0.000000 10.500000 -0.250000\n"
            "    CHANNELS 3 Zrotation Xrotation Yrotation \n"
            "    End Site\n"
            "    {\n"
            "      OFFSET 0.000000 5.000000 0.000000\n"
            "    }\n"
            "  }\n"
            "  JOINT lhip\n"
            "  {\n"
            "    OFFSET 1.000000 -2.000000 0.500000\n"
            "    CHANNELS 3 Zrotation Xrotation Yrotation \n"
            "    End Site\n"
            "    {\n"
            "      OFFSET 0.000000 -40.000000 0.000000\n"
            "    }\n"
            "  }\n"
            "}\n"
            "MOTION\n"
            "Frames: 1\n"
            "Frame Time: 0.03333330\n"
            "0.250000 1.250000 2.250000 3.250000 4.250000 5.250000 6.250000 7.250000 8.250000 "
            "9.250000 10.250000 11.250000 \n");
  fs::remove_all(dir);
}

TEST(BVHWriter, WritesValuesBelowTheZeroBoundAsZero) {
  struct Case {
    float value;
    const char* written;
  };
  const Case cases[] = {
      {-0.9e-5f, "0"},
      {1e-5f, "0"},  // the float nearest 1e-5 lies just below the double bound
      {-1e-5f, "0"},
      {2e-5f, "0.000020"},
      {-2e-5f, "-0.000020"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {0.0000105f, "0.000010"},  // the float lies just below the halfway point
      {-123.456789f, "-123.456787"},
  };
  BVH_MotionCapture mc;
  loadText(std::string(smallSkeleton) + motionSection(1), &mc);
  const fs::path dir = makeScratchDirectory("bvh-zero");
  for (const Case& c : cases) {
    // Ties the predicate to the writer: it must report 1 for precisely those rows whose written
    // form is "0". The round-trip helper relies on this agreement.
    EXPECT_EQ(valueIsZero(c.value), std::string(c.written) == "0" ? 1 : 0) << c.value;
    // Index 4 is the root's Xrotation in the only frame, where 4.25 stood before, so the
    // neighbouring values in the expected line show that nothing else moved.
    mc.motionValues[4] = c.value;
    ASSERT_EQ(dumpBVHToBVH((dir / "out.bvh").c_str(), &mc), 1);
    const std::vector<std::string> written = lines(readFile(dir / "out.bvh"));
    EXPECT_EQ(written.back(), std::string("0.250000 1.250000 2.250000 3.250000 ") + c.written +
                                  " 5.250000 6.250000 7.250000 8.250000 9.250000 10.250000 "
                                  "11.250000 ")
        << c.value;
  }
  fs::remove_all(dir);
}

TEST(BVHWriter, WritesOnlyTheFramesKeptByACutFrameCount) {
  BVH_MotionCapture mc;
  loadText(std::string(smallSkeleton) + motionSection(5), &mc);
  const fs::path dir = makeScratchDirectory("bvh-cut");
  ASSERT_EQ(dumpBVHToBVH((dir / "all.bvh").c_str(), &mc), 1);
  mc.numberOfFrames = 2;  // what --maxFrames 2 does; the values stay allocated
  ASSERT_EQ(dumpBVHToBVH((dir / "cut.bvh").c_str(), &mc), 1);

  const std::vector<std::string> all = lines(readFile(dir / "all.bvh"));
  const std::vector<std::string> cut = lines(readFile(dir / "cut.bvh"));
  // Both files share the header lines and differ by one line per dropped frame: 5 - 2 = 3.
  ASSERT_EQ(all.size(), cut.size() + 3);
  const std::size_t motionLine = 24;
  EXPECT_EQ(cut[motionLine], "MOTION");
  EXPECT_EQ(cut[motionLine + 1], "Frames: 2");
  for (std::size_t i = 0; i < cut.size(); i++)
    if (i != motionLine + 1) {
      EXPECT_EQ(cut[i], all[i]) << "line " << i;
    }

  BVH_MotionCapture reloaded;
  ASSERT_EQ(bvh_loadBVH((dir / "cut.bvh").c_str(), &reloaded, 1.0f), 1);
  EXPECT_EQ(reloaded.numberOfFrames, 2u);
  // The encountered count is what the reader found in the motion data, so it shows that the cut
  // file really holds two frames and does not just announce them.
  EXPECT_EQ(reloaded.numberOfFramesEncountered, 2u);
  fs::remove_all(dir);
}

// A default-constructed capture has no joints and no values, yet its frames still count: two
// frames with nothing in them become the two empty lines at the end. The frame time of 0.5 is
// exact in float and prints without rounding.
TEST(BVHWriter, WritesACaptureWithoutJointsAsHeadersAndEmptyFrameLines) {
  BVH_MotionCapture mc;
  mc.numberOfFrames = 2;
  mc.frameTime = 0.5f;
  const fs::path dir = makeScratchDirectory("bvh-empty");
  ASSERT_EQ(dumpBVHToBVH((dir / "out.bvh").c_str(), &mc), 1);
  EXPECT_EQ(readFile(dir / "out.bvh"), "HIERARCHY\nMOTION\nFrames: 2\nFrame Time: 0.50000000\n\n\n");
  fs::remove_all(dir);
}

TEST(BVHWriter, ClosesALeafJointBeforeItsSibling) {
  // Hips with two children that have neither children nor End Sites.
  BVH_MotionCapture mc;
  loadText(
      "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Xrotation Yrotation\n"
      " JOINT A\n {\n  OFFSET 1 0 0\n  CHANNELS 1 Xrotation\n }\n"
      " JOINT B\n {\n  OFFSET 2 0 0\n  CHANNELS 1 Yrotation\n }\n}\n"
      "MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5\n",
      &mc);
  ASSERT_EQ(mc.jointHierarchySize, 3u);
  const fs::path dir = makeScratchDirectory("bvh-leaf");
  ASSERT_EQ(dumpBVHToBVH((dir / "out.bvh").c_str(), &mc), 1);
  const std::string text = readFile(dir / "out.bvh");
  // The brace has to appear at the indentation of joint A before B opens. With no End Site below
  // A, its closing can only follow from the next joint being on the same level.
  EXPECT_NE(text.find("    CHANNELS 1 Xrotation \n  }\n  JOINT B\n"), std::string::npos) << text;

  BVH_MotionCapture reloaded;
  ASSERT_EQ(bvh_loadBVH((dir / "out.bvh").c_str(), &reloaded, 1.0f), 1);
  ASSERT_EQ(reloaded.jointHierarchySize, 3u);
  // Had A stayed open, B would reload as its child, with parent 1 and level 2 instead of parent 0
  // and level 1.
  EXPECT_EQ(reloaded.jointHierarchy[2].parentJoint, 0u);
  EXPECT_EQ(reloaded.jointHierarchy[2].hierarchyLevel, 1u);
  fs::remove_all(dir);
}

// With a single joint there is no later joint or End Site whose level could prompt a closing
// brace, so the end of the joint list alone must produce it.
TEST(BVHWriter, ClosesALoneRootJoint) {
  BVH_MotionCapture mc;
  loadText(
      "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 3 Xposition Yposition Zposition\n}\n"
      "MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3\n",
      &mc);
  ASSERT_EQ(mc.jointHierarchySize, 1u);
  const fs::path dir = makeScratchDirectory("bvh-lone");
  ASSERT_EQ(dumpBVHToBVH((dir / "out.bvh").c_str(), &mc), 1);
  EXPECT_EQ(readFile(dir / "out.bvh"),
            "HIERARCHY\nROOT hip\n{\n  OFFSET 0.000000 0.000000 0.000000\n"
            "  CHANNELS 3 Xposition Yposition Zposition \n}\n"
            "MOTION\nFrames: 1\nFrame Time: 0.10000000\n1.000000 2.000000 3.000000 \n");
  fs::remove_all(dir);
}

TEST(BVHWriter, RefusesAnAbsentCaptureAndAMotionShorterThanItsFrames) {
  const fs::path dir = makeScratchDirectory("bvh-refuse");
  EXPECT_EQ(dumpBVHToBVH((dir / "out.bvh").c_str(), nullptr), 0);
  BVH_MotionCapture mc;
  loadText(std::string(smallSkeleton) + motionSection(2), &mc);
  // Two frames of twelve give 24 values, while three would need 36. The writer has to compare the
  // two before writing, or it would read past the end of motionValues.
  mc.numberOfFrames = 3;  // one frame more than the values hold
  testing::internal::CaptureStderr();
  EXPECT_EQ(dumpBVHToBVH((dir / "out.bvh").c_str(), &mc), 0);
  testing::internal::GetCapturedStderr();
  // Neither refusal may leave anything behind, be it the target or a temporary file.
  EXPECT_TRUE(directoryEntries(dir).empty());
  fs::remove_all(dir);
}

TEST(BVHWriter, FailsWhenTheFileCannotBeCreated) {
  BVH_MotionCapture mc;
  loadText(std::string(smallSkeleton) + motionSection(2), &mc);
  const fs::path dir = makeScratchDirectory("bvh-nocreate");
  // Two ways a target cannot be created: its parent directory does not exist, or its own name
  // belongs to a directory. The check below also rules out leftovers inside that directory.
  EXPECT_EQ(dumpBVHToBVH((dir / "missing" / "out.bvh").c_str(), &mc), 0);
  EXPECT_EQ(dumpBVHToBVH(dir.c_str(), &mc), 0);  // a directory
  EXPECT_TRUE(directoryEntries(dir).empty());
  // /dev/full accepts being opened but fails writes for lack of space. Short output may sit in a
  // buffer until it is flushed, so a writer that ignored late errors would report success here.
  // The device is not present on every system, hence the guard.
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(dumpBVHToBVH("/dev/full", &mc), 0);
  }
  // The counterpart of the case above: a target that is not a regular file but takes all data must
  // count as a success.
  if (fs::exists("/dev/null")) {
    EXPECT_EQ(dumpBVHToBVH("/dev/null", &mc), 1);
  }
  fs::remove_all(dir);
}

// The writer in a child process whose files may not grow beyond `limit`
// bytes, so that a write fails part-way as on a full disk.
int dumpWithFileSizeLimit(const fs::path& target, const BVH_MotionCapture& mc,
                          std::uint64_t limit) {
  // Running in a child confines the size limit to that process, so the test can go on writing
  // files freely. What comes back is the writer's own result, 1 for success and 0 for failure.
  return runWithFileSizeLimit(limit, [&] { return dumpBVHToBVH(target.c_str(), &mc); });
}

TEST(BVHWriter, AFailedWriteLeavesTheOldFileIntactAndNoTemporaryFile) {
  BVH_MotionCapture mc;
  // Each value takes at least nine characters with its space, as in "0.250000 ", so 400 frames of
  // twelve need more than 43,200 bytes. That is far beyond the 4096 allowed below, and the write
  // fails after some data has gone out.
  loadText(std::string(smallSkeleton) + motionSection(400), &mc);
  const fs::path dir = makeScratchDirectory("bvh-full");
  const fs::path target = dir / "out.bvh";
  writeFile(target, "the previous file\n");

  EXPECT_EQ(dumpWithFileSizeLimit(target, mc, 4096), 0);
  EXPECT_EQ(readFile(target), "the previous file\n");
  EXPECT_EQ(directoryEntries(dir), std::vector<std::string>{"out.bvh"});

  // The same failure with no earlier file in place: now nothing at all may remain, neither a
  // partial target nor a temporary file.
  fs::remove(target);
  EXPECT_EQ(dumpWithFileSizeLimit(target, mc, 4096), 0);
  EXPECT_TRUE(directoryEntries(dir).empty());

  // The same write succeeds without the limit.
  EXPECT_EQ(dumpWithFileSizeLimit(target, mc, 1u << 30), 1);
  // Confirms that the output really is larger than the limit used above, so the earlier failures
  // came from the limit.
  EXPECT_GT(fs::file_size(target), 4096u);
  fs::remove_all(dir);
}

// Follows one file through load, write, reload and second write. The original is not compared bit
// for bit, because text with six decimals loses precision; the expected values go through the same
// formatting and parsing. The two written files, however, must be byte-identical, since the first
// one already holds rounded values.
void expectRoundTrip(const fs::path& file) {
  SCOPED_TRACE(file.string());
  BVH_MotionCapture original;
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_loadBVH(file.c_str(), &original, 1.0f), 1);
  bvh_renameJointsForCompatibility(&original);
  const fs::path dir = makeScratchDirectory("bvh-roundtrip");
  const fs::path first = dir / "first.bvh";
  const fs::path second = dir / "second.bvh";
  ASSERT_EQ(dumpBVHToBVH(first.c_str(), &original), 1);

  BVH_MotionCapture reloaded;
  ASSERT_EQ(bvh_loadBVH(first.c_str(), &reloaded, 1.0f), 1);
  // Both captures get the same renaming after loading, otherwise names could differ for reasons
  // that have nothing to do with the writer.
  bvh_renameJointsForCompatibility(&reloaded);
  testing::internal::GetCapturedStderr();

  ASSERT_EQ(reloaded.jointHierarchySize, original.jointHierarchySize);
  for (std::size_t j = 0; j < original.jointHierarchySize; j++) {
    SCOPED_TRACE("joint " + std::to_string(j) + " " + original.jointHierarchy[j].jointName);
    const BVH_Joint& a = original.jointHierarchy[j];
    const BVH_Joint& b = reloaded.jointHierarchy[j];
    EXPECT_EQ(b.isRoot, a.isRoot);
    EXPECT_EQ(b.isEndSite, a.isEndSite);
    EXPECT_EQ(b.hasEndSite, a.hasEndSite);
    // End Sites get generated names from the joint before them, which the
    // normalization may have renamed in between.
    if (!a.isEndSite) {
      EXPECT_EQ(b.jointName, a.jointName);
    }
    EXPECT_EQ(b.hierarchyLevel, a.hierarchyLevel);
    EXPECT_EQ(b.parentJoint, a.parentJoint);
    EXPECT_EQ(b.loadedChannels, a.loadedChannels);
    EXPECT_EQ(b.channelType, a.channelType);
    EXPECT_EQ(b.channelRotationOrder, a.channelRotationOrder);
    EXPECT_EQ(b.hasPositionalChannels, a.hasPositionalChannels);
    EXPECT_EQ(b.hasRotationalChannels, a.hasRotationalChannels);
    EXPECT_EQ(b.hasQuaternionRotation, a.hasQuaternionRotation);
    EXPECT_EQ(b.hasRodriguesRotation, a.hasRodriguesRotation);
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(b.offset[i], InputParser_RealRule(printfFixed("%f", double{a.offset[i]})));
  }
  EXPECT_EQ(reloaded.numberOfFrames, original.numberOfFrames);
  EXPECT_EQ(reloaded.numberOfValuesPerFrame, original.numberOfValuesPerFrame);
  // The frame time is printed with eight decimals instead of six, so 0.0333333 is written as
  // 0.03333330 and keeps the digits that offsets and motion values would lose.
  EXPECT_EQ(reloaded.frameTime, InputParser_RealRule(printfFixed("%0.8f", double{original.frameTime})));
  const std::size_t values =
      std::size_t{original.numberOfFrames} * original.numberOfValuesPerFrame;
  // The sizes must match before the loop indexes both vectors with the same v.
  ASSERT_EQ(reloaded.motionValues.size(), values);
  // Differences are counted and reported once, so a shifted column in a large file gives one
  // failure rather than one for each value.
  std::size_t differences = 0;
  for (std::size_t v = 0; v < values; v++)
    if (reloaded.motionValues[v] != writtenAndReadBack(original.motionValues[v])) differences++;
  EXPECT_EQ(differences, 0u);

  ASSERT_EQ(dumpBVHToBVH(second.c_str(), &reloaded), 1);
  // Reaching the same text again shows that repeated writing and reading does not let values
  // drift.
  EXPECT_EQ(readFile(second), readFile(first));
  fs::remove_all(dir);
}

// Rodrigues channels on the root and on a joint, a channel word the reader
// does not know between two it knows, and a joint after it whose Rodrigues
// words follow Euler rotations (the reader keeps those as Rodrigues types).
const char* const rodriguesAndUnknownChannels =
    "HIERARCHY\n"
    "ROOT Hips\n"
    "{\n"
    "  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Xrodrigues Yrodrigues Zrodrigues\n"
    "  JOINT Spine\n"
    "  {\n"
    "    OFFSET 0 10 0\n"
    "    CHANNELS 3 Xrodrigues Yrodrigues Zrodrigues\n"
    "    JOINT Neck\n"
    "    {\n"
    "      OFFSET 0 5 0\n"
    "      CHANNELS 3 Zrotation Twist Yrotation\n"
    "      JOINT Head\n"
    "      {\n"
    "        OFFSET 0 5 0\n"
    "        CHANNELS 6 Zrotation Xrotation Yrotation Xrodrigues Yrodrigues Zrodrigues\n"
    "        End Site\n"
    "        {\n"
    "          OFFSET 0 3 0\n"
    "        }\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n"
    "MOTION\n"
    "Frames: 2\n"
    "Frame Time: 0.04\n"
    "1 2 3 0.1 0.2 0.3 0.4 0.5 0.6 7 8 9 10 11 12 0.7 0.8 0.9\n"
    "-1 -2 -3 -0.1 -0.2 -0.3 -0.4 -0.5 -0.6 -7 -8 -9 -10 -11 -12 -0.7 -0.8 -0.9\n";

// The word Twist is not kept, but its place is: it comes back as Unknown, and the count of three
// channels stays. Dropping it would shift the columns, so the 8 in the first frame, which belongs
// to it, would be read as Neck's Yrotation in place of 9.
TEST(BVHWriter, WritesRodriguesAndUnknownChannelsAsWordsTheReaderReadsBack) {
  const fs::path dir = makeScratchDirectory("bvh-channel-words");
  writeFile(dir / "in.bvh", rodriguesAndUnknownChannels);
  testing::internal::CaptureStderr();
  BVH_MotionCapture mc;
  ASSERT_EQ(bvh_loadBVH((dir / "in.bvh").c_str(), &mc, 1.0f), 1);
  ASSERT_EQ(dumpBVHToBVH((dir / "out.bvh").c_str(), &mc), 1);
  testing::internal::GetCapturedStderr();
  std::vector<std::string> channelLines;
  // Only the CHANNELS lines are compared, which keeps the test independent of joint names; they
  // are not normalized here.
  for (const std::string& line : lines(readFile(dir / "out.bvh")))
    if (line.find("CHANNELS") != std::string::npos) channelLines.push_back(line);
  EXPECT_EQ(channelLines,
            (std::vector<std::string>{
                "  CHANNELS 6 Xposition Yposition Zposition Xrodrigues Yrodrigues Zrodrigues ",
                "    CHANNELS 3 Xrodrigues Yrodrigues Zrodrigues ",
                "      CHANNELS 3 Zrotation Unknown Yrotation ",
                "        CHANNELS 6 Zrotation Xrotation Yrotation "
                "Xrodrigues Yrodrigues Zrodrigues "}));
  // Reloaded, every joint keeps its channel types, flags and rotation order,
  // and every value stays the value of its channel.
  expectRoundTrip(dir / "in.bvh");
  fs::remove_all(dir);
}

TEST(BVHWriterRealData, EveryFileSurvivesWritingAndReloading) {
  OSSIFORM_REQUIRE_REAL_DATA(dataDir);
  unsigned int files = 0;
  for (const auto& entry : fs::directory_iterator(dataDir)) {
    if (entry.path().extension() != ".bvh") continue;
    expectRoundTrip(entry.path());
    files++;
  }
  // Without this check a directory holding no .bvh files would pass without testing anything.
  EXPECT_GT(files, 0u);
}

TEST(BVHWriterRealData, TheShippedExampleSurvivesWritingAndReloading) {
  // Checked first so that a missing example is reported as such and not as a failed load inside
  // the helper.
  ASSERT_TRUE(fs::exists(exampleMotion()));
  expectRoundTrip(exampleMotion());
}

}  // namespace
