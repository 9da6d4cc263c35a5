// End-to-end runs of --headrobot, --merge and --addpositionalchannels.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

using Offset = std::array<const char*, 3>;

// hip -> head -> (jaw, lip), each face joint with an End Site; three
// rotation channels per joint below the root.
std::string headBVH(const Offset& head, const Offset& jaw, const Offset& lip,
                    const std::vector<std::string>& frames, const char* extraJoint = "") {
  // Offsets arrive as text and go into the file unchanged, so the numbers in the hierarchy are the
  // digits the test wrote.
  auto offset = [](const Offset& o) {
    return std::string("OFFSET ") + o[0] + " " + o[1] + " " + o[2] + "\n";
  };
  // Loading this gives six joints in file order: Hips 0, head 1, jaw 2, its End Site 3, lip 4, its
  // End Site 5. A frame holds 6 + 3 x 3 = 15 values. extraJoint goes in after lip and before
  // head's closing brace, so an added joint is one more child of head, and its channels come last
  // in the frame.
  std::string text =
      "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\n"
      "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
      "JOINT head\n{\n" + offset(head) + "CHANNELS 3 Zrotation Xrotation Yrotation\n"
      "JOINT jaw\n{\n" + offset(jaw) + "CHANNELS 3 Zrotation Xrotation Yrotation\n"
      "End Site\n{\nOFFSET 0 0 1\n}\n}\n"
      "JOINT lip\n{\n" + offset(lip) + "CHANNELS 3 Zrotation Xrotation Yrotation\n"
      "End Site\n{\nOFFSET 0 0 1\n}\n}\n" + extraJoint + "}\n}\n"
      "MOTION\nFrames: " + std::to_string(frames.size()) + "\nFrame Time: 0.04\n";
  // Frames are copied without a check of their length. The caller must give 15 numbers per line,
  // plus the channels of whatever extraJoint adds.
  for (const std::string& frame : frames) text += frame + "\n";
  return text;
}

// The neutral and face offsets differ for head, jaw and lip alike, so a merged file shows which of
// the two inputs each number came from.
const Offset neutralHead = {"0", "10", "0"}, neutralJaw = {"0", "-1", "1"},
             neutralLip = {"0", "1", "1"};
const Offset faceHead = {"0", "11", "0"}, faceJaw = {"0", "-1.5", "1.25"},
             faceLip = {"0", "1.25", "1.5"};

// One run walks a list with two good faces, one of another joint count, one missing file and one
// good face after it. A mismatch skips that face and the walk goes on, while a file that cannot be
// loaded ends the walk.
TEST(HeadRobotOption, MergesEveryListedFaceUntilAFileIsMissing) {
  const fs::path dir = makeScratchDirectory("headrobot");
  fs::create_directories(dir / "faces");
  const std::string frameA = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
  // The negated values tell the two frames apart, so the result for b.bvh shows which of its two
  // frames was taken.
  const std::string frameB = "-1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -11 -12 -13 -14 -15";
  writeFile(dir / "neutral.bvh", headBVH(neutralHead, neutralJaw, neutralLip,
                                         {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"}));
  writeFile(dir / "faces/a.bvh", headBVH(faceHead, faceJaw, faceLip, {frameA}));
  writeFile(dir / "faces/b.bvh", headBVH(faceHead, faceJaw, faceLip, {frameB, frameA}));
  // The nose joint and its End Site raise the count from 6 to 8, and its three channels take the
  // values 16 17 18. These counts are the ones the mismatch messages below must report.
  writeFile(dir / "faces/odd.bvh",
            headBVH(faceHead, faceJaw, faceLip, {frameA + " 16 17 18"},
                    "JOINT nose\n{\nOFFSET 0 0 2\nCHANNELS 3 Zrotation Xrotation Yrotation\n"
                    "End Site\n{\nOFFSET 0 0 1\n}\n}\n"));
  // A well-formed face, so the absence of its output can come only from its place in the list
  // after missing.bvh.
  writeFile(dir / "faces/c.bvh", headBVH(faceHead, faceJaw, faceLip, {frameA}));
  // CR LF line ends, an empty line, and a missing file before the last entry.
  writeFile(dir / "list.txt", "a.bvh\r\n\r\nb.bvh\r\nodd.bvh\r\nmissing.bvh\r\nc.bvh\r\n");

  // The run starts inside the scratch directory, so the names stay relative and the messages can
  // be compared as fixed text.
  const ProgramResult run =
      runOssiform({"--headrobot", "neutral.bvh", "head", "list.txt", "faces"}, dir);
  // The missing face ends the walk but does not fail the run.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  // The record numbers follow from CR and LF each ending a record. The list has 12 such
  // characters, hence 12 records: a.bvh is 0, three empty ones follow, b.bvh is 4, odd.bvh 6 and
  // missing.bvh 8. Empty records are passed over.
  for (const char* expected :
       {"mergeFacesRobot, Neutral BVH file : neutral.bvh mergeFacesRobot, Parent Joint : head "
        "mergeFacesRobot, List of files : list.txt ",
        "Found 12 records in it\n", "Record 0 = Value `faces/a.bvh`\n",
        "Record 4 = Value `faces/b.bvh`\n", "Record 6 = Value `faces/odd.bvh`\n",
        "\033[31mMismatching BVH joint hierarchy sizes.. !\n\033[0m",
        "\033[31mNeutral BVH file has 6 joints (neutral.bvh).. !\n\033[0m",
        "\033[31mOriginal BVH file has 8 joints (faces/odd.bvh).. !\n\033[0m",
        "\033[31mMerged BVH file has 8 joints (faces/odd.bvh).. !\n\033[0m",
        "Record 8 = Value `faces/missing.bvh`\n",
        "ERROR:  Could not load bvh file faces/missing.bvh ..\n", "MARKING START END"}) {
    EXPECT_NE(run.err.find(expected), std::string::npos) << expected;
  }
  // c.bvh would be record 10. Its name must not even be printed, which shows that the walk stopped
  // rather than that the merge of c.bvh failed.
  EXPECT_EQ(run.err.find("faces/c.bvh"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "faces/merged_odd.bvh"));
  EXPECT_FALSE(fs::exists(dir / "faces/merged_c.bvh"));

  // Each merged face: positions of the face file's offsets, then its
  // rotations, under the neutral file's offsets; only the first frame.
  const std::vector<std::pair<const char*, std::vector<float>>> outputs = {
      {"faces/merged_a.bvh", {1, 2, 3, 4, 5, 6, 0, 11, 0, 7, 8, 9, 0, -1.5f, 1.25f, 10, 11, 12,
                              0, 1.25f, 1.5f, 13, 14, 15}},
      {"faces/merged_b.bvh", {-1, -2, -3, -4, -5, -6, 0, 11, 0, -7, -8, -9, 0, -1.5f, 1.25f, -10,
                              -11, -12, 0, 1.25f, 1.5f, -13, -14, -15}},
  };
  // Reads each output back through the library's own loader, so the checks cover the written file
  // and not just the program's messages.
  for (const auto& [file, values] : outputs) {
    SCOPED_TRACE(file);
    BVH_MotionCapture merged;
    ASSERT_EQ(bvh_loadBVH((dir / file).c_str(), &merged, 1.0f), 1);
    ASSERT_EQ(merged.jointHierarchySize, 6u);
    EXPECT_EQ(merged.numberOfFrames, 1u);
    // The root keeps its 6 channels, and head, jaw and lip grow from 3 to 6 each: 6 + 3 x 6 = 24.
    EXPECT_EQ(merged.numberOfValuesPerFrame, 24u);
    EXPECT_EQ(merged.motionValues, values);
    // The hierarchy keeps the neutral offsets while the face's offsets appear as position values
    // in the motion. For head that is 0 10 0 here against 0 11 0 at values 6 to 8. Index 4 is lip,
    // because jaw's End Site takes index 3.
    EXPECT_EQ(merged.jointHierarchy[1].offset, (std::array<float, 3>{0, 10, 0}));
    EXPECT_EQ(merged.jointHierarchy[2].offset, (std::array<float, 3>{0, -1, 1}));
    EXPECT_EQ(merged.jointHierarchy[4].offset, (std::array<float, 3>{0, 1, 1}));
    EXPECT_EQ(merged.jointHierarchy[2].loadedChannels, 6u);
  }
  fs::remove_all(dir);
}

// The three runs share one directory and their order matters: the second needs neutral.bvh to be
// absent, and the file is written only after it.
TEST(HeadRobotOption, GuardsItsInputs) {
  const fs::path dir = makeScratchDirectory("headrobot-guards");
  // Too few words: the incorrect-arguments stop.
  const ProgramResult short_ = runOssiform({"--headrobot", "neutral.bvh", "head", "list.txt"}, dir);
  EXPECT_EQ(short_.status, 1);
  // The whole error text is compared, so any further message before or after the stop would fail
  // the test.
  EXPECT_EQ(short_.err, incorrectArgumentsMessage(
                            "--headrobot needs 4 words (NEUTRAL PARENT LIST DIRECTORY), got 3"));
  // A neutral file that cannot be loaded.
  const ProgramResult missing =
      runOssiform({"--headrobot", "neutral.bvh", "head", "list.txt", "."}, dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "mergeFacesRobot, Neutral BVH file : neutral.bvh mergeFacesRobot, Parent Joint : head "
            "mergeFacesRobot, List of files : list.txt Error loading bvh file..\n");
  // A parent joint the neutral file lacks leaves nothing to expand.
  writeFile(dir / "neutral.bvh", headBVH(neutralHead, neutralJaw, neutralLip,
                                         {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"}));
  // The neutral file now loads, so the run gets past the loading error and fails at the expansion,
  // since no joint is called nose.
  const ProgramResult noParent =
      runOssiform({"--headrobot", "neutral.bvh", "nose", "list.txt", "."}, dir);
  EXPECT_NE(noParent.err.find("Error expanding neutral bvh file, everything else will fail..\n"),
            std::string::npos);
  fs::remove_all(dir);
}

TEST(HeadRobotOption, MarksStartAndEndWhenTheMergedMotionHoldsTheMarkers) {
  const fs::path dir = makeScratchDirectory("headrobot-markers");
  // 95 more face joints make 6 + 6 + 97 x 6 = 594 values after the expansion.
  std::string extra, frame = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
  // Each round adds a joint and its three values together, which keeps the frame as long as the
  // channels declared: 15 + 95 x 3 = 300 values before the expansion.
  for (int j = 0; j < 95; j++) {
    extra += "JOINT extra" + std::to_string(j) +
             "\n{\nOFFSET 0 0 1\nCHANNELS 3 Zrotation Xrotation Yrotation\nEnd Site\n{\nOFFSET 0 "
             "0 1\n}\n}\n";
    frame += " 1 2 3";
  }
  // Neutral and face get the same extra joints, since a differing joint count would have the face
  // skipped.
  writeFile(dir / "neutral.bvh", headBVH(neutralHead, neutralJaw, neutralLip, {frame}, extra.c_str()));
  writeFile(dir / "face.bvh", headBVH(faceHead, faceJaw, faceLip, {frame}, extra.c_str()));
  writeFile(dir / "list.txt", "face.bvh");  // no line end at all
  const ProgramResult run =
      runOssiform({"--headrobot", "neutral.bvh", "head", "list.txt", "."}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("too few for the marker"), std::string::npos);
  BVH_MotionCapture merged;
  ASSERT_EQ(bvh_loadBVH((dir / "merged_face.bvh").c_str(), &merged, 1.0f), 1);
  ASSERT_EQ(merged.numberOfValuesPerFrame, 594u);
  // The start marker covers 117 to 119 and the end marker 552 to 554. In the layout 24 + 6k, 117
  // is 24 + 6 x 15 + 3, the rotations of extra15, and 552 is 24 + 6 x 88, the offset of extra88.
  for (std::size_t i : {117, 118, 119, 552, 553, 554}) EXPECT_EQ(merged.motionValues[i], 360.0f);
  // Face joint k holds its offset 0 0 1 at 24 + 6k and its rotations 1 2 3 after it.
  EXPECT_EQ(merged.motionValues[116], 1.0f);
  // The neighbours show that each marker stops after three values: 116 is the last offset value of
  // extra15, 120 the first of extra16, and 555 the first rotation of extra88.
  EXPECT_EQ(merged.motionValues[120], 0.0f);
  EXPECT_EQ(merged.motionValues[555], 1.0f);
  fs::remove_all(dir);
}

TEST(HeadRobotOption, ReportsMarkersThatDoNotFit) {
  const fs::path dir = makeScratchDirectory("headrobot-small");
  writeFile(dir / "neutral.bvh", headBVH(neutralHead, neutralJaw, neutralLip,
                                         {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"}));
  writeFile(dir / "face.bvh", headBVH(faceHead, faceJaw, faceLip,
                                      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"}));
  writeFile(dir / "list.txt", "face.bvh\n");
  const ProgramResult run =
      runOssiform({"--headrobot", "neutral.bvh", "head", "list.txt", "."}, dir);
  // The small skeleton gives 24 values, so neither marker position exists. Both are reported, one
  // straight after the other, and the merged file is still written.
  EXPECT_NE(run.err.find("MARKING START END\033[33mMerged motion holds 24 values, too few for the "
                         "marker at 117..\n\033[0m\033[33mMerged motion holds 24 values, too few "
                         "for the marker at 552..\n\033[0m"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "merged_face.bvh"));
  fs::remove_all(dir);
}

}  // namespace

namespace {

// The example's hierarchy with the given frame lines.
std::string exampleWithFrames(const std::vector<std::string>& frames) {
  // Keeps the text before the MOTION line, so joint names, offsets and channels are the example's
  // own. The frame lines given must therefore have the example's number of values.
  const std::string example = readFile(exampleMotion());
  std::string text = example.substr(0, example.find("MOTION\n"));
  text += "MOTION\nFrames: " + std::to_string(frames.size()) + "\nFrame Time: 0.0333333\n";
  for (const std::string& frame : frames) text += frame + "\n";
  return text;
}

std::vector<std::string> exampleFrameLines() {
  const std::string example = readFile(exampleMotion());
  std::vector<std::string> lines;
  std::size_t at = example.find("Frame Time:");
  at = example.find('\n', at) + 1;
  while (at < example.size()) {
    // On a last line without a line end, find gives npos; substr then takes the rest of the text
    // and the position moves to the end, which stops the loop. A final line end adds no empty
    // entry.
    const std::size_t end = example.find('\n', at);
    lines.push_back(example.substr(at, end - at));
    at = end == std::string::npos ? example.size() : end + 1;
  }
  return lines;
}

// Gives each test a new directory with a rule file in it. The removal sits in TearDown, so it also
// happens when a failed ASSERT leaves a test early.
class MergeOption : public testing::Test {
 protected:
  void SetUp() override {
    dir = makeScratchDirectory("merge-option");
    writeFile(dir / "rules.txt", "JOINT_ASSOCIATION_SAME(hip)\n");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(MergeOption, ASharedSkeletonTakesTheSourceMotionByName) {
  const std::vector<std::string> lines = exampleFrameLines();
  ASSERT_GE(lines.size(), 3u);
  // The frames are put in the order 2, 0, 1, so a merge that left the target's own first frames in
  // place would not pass.
  writeFile(dir / "source.bvh", exampleWithFrames({lines[2], lines[0], lines[1]}));
  const ProgramResult merged = runOssiform({"--from", exampleMotion().string(), "--merge",
                                            "source.bvh", "rules.txt", "--bvh", "merged.bvh"},
                                           dir);
  EXPECT_EQ(merged.status, 0);
  EXPECT_NE(merged.err.find("Will copy 3 frames from source to target"), std::string::npos);
  // The source is saved by the same program, so both files pass through the same number formatting
  // and can be compared byte for byte. Equality also means that the output has the source's 3
  // frames, not the example's count.
  const ProgramResult reference =
      runOssiform({"--from", "source.bvh", "--bvh", "reference.bvh"}, dir);
  ASSERT_EQ(reference.status, 0);
  EXPECT_EQ(readFile(dir / "merged.bvh"), readFile(dir / "reference.bvh"));
}

// The only joint of the source is Foo, a name the example lacks. The result takes its frame count
// from the source and its skeleton from the example, and no motion from either.
TEST_F(MergeOption, NoSharedNameLeavesZerosForTheSourceFrames) {
  writeFile(dir / "stranger.bvh",
            "HIERARCHY\nROOT Foo\n{\nOFFSET 0 0 0\n"
            "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
            "End Site\n{\nOFFSET 0 1 0\n}\n}\nMOTION\nFrames: 4\nFrame Time: 0.04\n"
            "1 2 3 4 5 6\n1 2 3 4 5 6\n1 2 3 4 5 6\n1 2 3 4 5 6\n");
  const ProgramResult run = runOssiform({"--from", exampleMotion().string(), "--merge",
                                         "stranger.bvh", "rules.txt", "--bvh", "merged.bvh"},
                                        dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("Correspondace"), std::string::npos);
  BVH_MotionCapture merged, example;
  ASSERT_EQ(bvh_loadBVH((dir / "merged.bvh").c_str(), &merged, 1.0f), 1);
  ASSERT_EQ(bvh_loadBVH(exampleMotion().c_str(), &example, 1.0f), 1);
  EXPECT_EQ(merged.numberOfFrames, 4u);
  EXPECT_EQ(merged.jointHierarchySize, example.jointHierarchySize);
  // Four frames of zeros: the target's earlier motion is cleared too, and the source values 1 to 6
  // appear nowhere.
  EXPECT_EQ(merged.motionValues, std::vector<float>(4 * example.numberOfValuesPerFrame, 0.0f));
}

TEST_F(MergeOption, FailuresAreReportedAndTheRunGoesOn) {
  // The example saved without a merge is the measure for both failures below: a failed merge must
  // leave the loaded motion as it was, and the later --bvh must still write it.
  const ProgramResult reference =
      runOssiform({"--from", exampleMotion().string(), "--bvh", "reference.bvh"}, dir);
  ASSERT_EQ(reference.status, 0);
  const std::string from = exampleMotion().string();
  const ProgramResult noRules = runOssiform({"--haltonerror", "--from", from, "--merge", from,
                                             "absent.txt", "--bvh", "merged.bvh"},
                                            dir);
  // Neither failure stops the run, whatever --haltonerror says; both fail it.
  EXPECT_EQ(noRules.status, 1);
  EXPECT_NE(noRules.err.find("\033[31mCould not parse rule file (absent.txt) that contains the "
                             "merge mapping\n\033[0mFailed to merge files (" +
                             from + " and " + from + ")..\n"),
            std::string::npos);
  EXPECT_EQ(readFile(dir / "merged.bvh"), readFile(dir / "reference.bvh"));

  const ProgramResult noFile = runOssiform(
      {"--haltonerror", "--from", from, "--merge", "absent.bvh", "rules.txt", "--bvh", "m2.bvh"},
      dir);
  EXPECT_EQ(noFile.status, 1);
  EXPECT_NE(noFile.err.find(
                "Could not open BVH file that was requested to be merged (absent.bvh)..\n"
                "absent.bvh: No such file or directory\n"),
            std::string::npos)
      << noFile.err;
  EXPECT_EQ(readFile(dir / "m2.bvh"), readFile(dir / "reference.bvh"));

  // With one word in place of two, --merge fails the run.
  EXPECT_EQ(runOssiform({"--merge", "a.bvh"}, dir).status, 1);
}

TEST_F(MergeOption, AddPositionalChannelsOnTheExample) {
  const ProgramResult run = runOssiform(
      {"--from", exampleMotion().string(), "--addpositionalchannels", "--bvh", "out.bvh"}, dir);
  EXPECT_EQ(run.status, 0);
  BVH_MotionCapture out, example;
  ASSERT_EQ(bvh_loadBVH((dir / "out.bvh").c_str(), &out, 1.0f), 1);
  ASSERT_EQ(bvh_loadBVH(exampleMotion().c_str(), &example, 1.0f), 1);
  unsigned int grown = 0;
  // Joints are paired by index, which relies on the option leaving their order as it was. End
  // Sites and joints that already have positions must keep their channel count; the others gain
  // exactly three.
  for (BVHJointID j = 0; j < example.jointHierarchySize; j++) {
    const BVH_Joint& before = example.jointHierarchy[j];
    const BVH_Joint& after = out.jointHierarchy[j];
    if (before.isEndSite || before.hasPositionalChannels) {
      EXPECT_EQ(after.loadedChannels, before.loadedChannels);
      continue;
    }
    grown++;
    EXPECT_EQ(after.loadedChannels, before.loadedChannels + 3);
    EXPECT_EQ(after.hasPositionalChannels, 1);
  }
  // The frame width must grow by the same three values per changed joint, so the hierarchy and the
  // motion data agree.
  EXPECT_EQ(out.numberOfValuesPerFrame, example.numberOfValuesPerFrame + 3 * grown);
  EXPECT_EQ(out.numberOfFrames, example.numberOfFrames);
  const std::string resized = "BVH file will be resized to accomodate " +
                              std::to_string(out.numberOfValuesPerFrame) +
                              " channels instead of the old " +
                              std::to_string(example.numberOfValuesPerFrame) + "\n";
  EXPECT_NE(run.err.find(resized), std::string::npos);
}

}  // namespace
