// The channel, frame and selection options from the command line: the built
// program's streams and status, and, run in process on the driver's own
// state, the values the options leave in the capture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Ossiform/driver.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using ossiform_test::ProgramResult;
using ossiform_test::runOssiform;
using ossiform_test::framedError;

// hip 0 (positions, Z X Y rotations: mIDs 0-5), chest 1 (6-8), neck 2 (9-11)
// with EndSite_neck 3, lhip 4 (X Y Z, 12-14) with EndSite_lhip 5. Frame f
// holds f x 100 + mID at mID.
const char* const kFixture =
    "HIERARCHY\n"
    "ROOT hip\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT chest\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    JOINT neck\n    {\n      OFFSET 0 8 1\n      CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "      End Site\n      {\n        OFFSET 0 5 0\n      }\n    }\n  }\n"
    "  JOINT lhip\n  {\n    OFFSET 4 -2 0\n    CHANNELS 3 Xrotation Yrotation Zrotation\n"
    "    End Site\n    {\n      OFFSET 0 -40 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 3\nFrame Time: 0.04\n"
    "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n"
    "100 101 102 103 104 105 106 107 108 109 110 111 112 113 114\n"
    "200 201 202 203 204 205 206 207 208 209 210 211 212 213 214\n";
// Six channels for the root plus three each for chest, neck and lhip. End Sites have no channels
// and add nothing.
constexpr unsigned int kValues = 15;
constexpr unsigned int kFrames = 3;

// Gives the value the fixture text holds, for example 213 for frame 2 and mID 13. These small
// integers are exact in a float, so tests can compare with plain equality.
float fixtureValue(unsigned int frame, unsigned int mID) {
  return static_cast<float>(frame * 100 + mID);
}

const std::string kHalting = "\033[31mHalting because of --haltonerror switch\n\033[0m";

// Gives the tests a scratch directory holding the fixture file, and a way to run the program on
// it. The members are static because the directory belongs to a whole suite and not to one test.
class ChannelOptions : public testing::Test {
 protected:
  // The test framework runs this once for each suite that inherits it, so every derived suite gets
  // a fresh directory in directory_ and removes it when its own tests end.
  static void SetUpTestSuite() {
    directory_ = ossiform_test::makeScratchDirectory("channel-options");
    ossiform_test::writeFile(directory_ / "fixture.bvh", kFixture);
  }
  static void TearDownTestSuite() { fs::remove_all(directory_); }

  // Runs the program on the fixture: --from fixture.bvh, then the words.
  static ProgramResult run(const std::vector<std::string>& words) {
    // The file is named relative to the directory passed to runOssiform, so the words given to the
    // program do not depend on where the scratch directory lies.
    std::vector<std::string> all = {"--from", "fixture.bvh"};
    all.insert(all.end(), words.begin(), words.end());
    return runOssiform(all, directory_);
  }
  // Runs the program with the load alone, once per process, and keeps the result. Later calls,
  // even from another suite with another scratch directory, reuse that baseline.
  static const ProgramResult& loadOnly() {
    static const ProgramResult result = run({});
    return result;
  }
  static fs::path directory_;
};

fs::path ChannelOptions::directory_;

// Each row: the words after the load, what they add to the load's standard
// error, and the exit status.
struct StreamCase {
  // Also becomes the last part of the test's name through the generator at the end of the
  // instantiation, so it must be unique and limited to characters the test framework accepts
  // there.
  const char* name;
  std::vector<std::string> words;
  std::string addedErr;
  int status;
};

class ChannelOptionStreams : public ChannelOptions,
                             public testing::WithParamInterface<StreamCase> {};

TEST_P(ChannelOptionStreams, WriteExactlyTheirMessages) {
  const StreamCase& c = GetParam();
  // Without a working load the baseline text would be that of a failure, and the comparison below
  // would mean little.
  ASSERT_EQ(loadOnly().status, 0) << loadOnly().err;
  const ProgramResult result = run(c.words);
  // Exact equality means an option may write nothing beyond addedErr, and that its text must come
  // after the load's own messages.
  EXPECT_EQ(result.err, loadOnly().err + c.addedErr);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, c.status);
}

// 15 is the first mID past the end, as a frame of the fixture uses 0 to 14. It is shared by the
// rows that reach this refusal directly and through a list entry.
const std::string kSetMidRefused15 =
    "\033[31mbvh_setMIDValue: mID 15 is not below the 15 values of a frame, nothing changed..\n\033[0m";

// A refused mID is only reported and leaves status 0, while missing words and failed selections
// give 1. The mID -1 is shown as 4294967295 because it is converted to unsigned. The words a list
// option needs follow from its count: --selectJoints 0 3 needs 2 + 3 = 5. In SelectMisspeltHalting
// the trailing --set 15 would have added its refusal to the expected text, so its absence shows
// that the run stopped there; without --haltonerror, ListEntryRunsAsOption goes on to that refusal
// and still ends with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelOptionStreams,
    testing::Values(
        StreamCase{"SetInRange", {"--set", "14", "1"}, "", 0},
        StreamCase{"SetBeyondTheFrame", {"--set", "15", "1"}, kSetMidRefused15, 0},
        StreamCase{"SetNegative",
                   {"--set", "-1", "1"},
                   "\033[31mbvh_setMIDValue: mID 4294967295 is not below the 15 values of a "
                   "frame, nothing changed..\n\033[0m",
                   0},
        StreamCase{"SetMissingValue", {"--set", "3"},
                   ossiform_test::incorrectArgumentsMessage("--set needs 2 words (MID VALUE), got 1"), 1},
        StreamCase{"SetPositionRotationMissingWord",
                   {"--setPositionRotation", "1", "2", "3", "4", "5"},
                   ossiform_test::incorrectArgumentsMessage("--setPositionRotation needs 6 words (X Y Z RX RY RZ), got 5"), 1},
        StreamCase{"OffsetPositionRotationMissingWord",
                   {"--offsetPositionRotation", "1", "2", "3", "4", "5"},
                   ossiform_test::incorrectArgumentsMessage(
                       "--offsetPositionRotation needs 6 words (X Y Z RX RY RZ), got 5"),
                   1},
        StreamCase{"OnlyAnimateWithoutCount", {"--onlyAnimateGivenJoints"},
                   ossiform_test::incorrectArgumentsMessage("--onlyAnimateGivenJoints needs 1 word (N JOINT...), got 0"), 1},
        StreamCase{"OnlyAnimateTooFewNames",
                   {"--onlyAnimateGivenJoints", "3", "hip", "neck"},
                   ossiform_test::incorrectArgumentsMessage("--onlyAnimateGivenJoints needs 4 words (N JOINT...), got 3"), 1},
        StreamCase{"OnlyAnimateNegativeCount",
                   {"--onlyAnimateGivenJoints", "-1", "hip"},
                   ossiform_test::incorrectArgumentsMessage(
                       "--onlyAnimateGivenJoints needs a count of 0 or more (N JOINT...), got -1"),
                   1},
        StreamCase{"SelectWithoutCount", {"--selectJoints", "0"},
                   ossiform_test::incorrectArgumentsMessage("--selectJoints needs 2 words (ENDSITES N JOINT...), got 1"), 1},
        StreamCase{"SelectTooFewNames",
                   {"--selectJoints", "0", "3", "hip", "neck"},
                   ossiform_test::incorrectArgumentsMessage("--selectJoints needs 5 words (ENDSITES N JOINT...), got 4"), 1},
        StreamCase{"SelectNegativeCount", {"--selectJoints", "0", "-1", "a", "b"},
                   ossiform_test::incorrectArgumentsMessage(
                       "--selectJoints needs a count of 0 or more (ENDSITES N JOINT...), got -1"),
                   1},
        StreamCase{"HideTooFewNames",
                   {"--hide2DLocationOfJoints", "1", "2", "hip"},
                   ossiform_test::incorrectArgumentsMessage(
                       "--hide2DLocationOfJoints needs 4 words (ENDSITES N JOINT...), got 3"),
                   1},
        StreamCase{"SelectTwo",
                   {"--selectJoints", "0", "2", "hip", "NECK"},
                   "Asked to select 2 Joints\n"
                   "Selecting : \033[32mhip \033[0m0 \033[32mNECK \033[0m2 \n",
                   0},
        StreamCase{"SelectMisspelt",
                   {"--selectJoints", "1", "2", "neck", "nekc"},
                   "Asked to select 2 Joints\n"
                   "Selecting : \033[32mneck \033[0m2 \033[32mEndSite_neck  \033[0m"
                   "\033[31mnekc(not found) \033[0m\n" +
                       framedError("Error while selecting Joints"),
                   1},
        StreamCase{"SelectMisspeltHalting",
                   {"--haltonerror", "--selectJoints", "0", "1", "nekc", "--set", "15", "0"},
                   "Asked to select 1 Joints\n"
                   "Selecting : \033[31mnekc(not found) \033[0m\n" +
                       framedError("Error while selecting Joints") + kHalting,
                   1},
        StreamCase{"SelectTwiceWarns",
                   {"--selectJoints", "0", "1", "hip", "--selectJoints", "0", "1", "chest"},
                   "Asked to select 1 Joints\nSelecting : \033[32mhip \033[0m0 \n"
                   "Asked to select 1 Joints\n"
                   "\033[33mMultiple selection of joints taking place..\n\033[0m"
                   "\033[33mMultiple selection of hidden joints taking place..\n\033[0m"
                   "Selecting : \033[32mchest \033[0m1 \n",
                   0},
        // A name in the list that is an option word also runs as that option.
        StreamCase{"ListEntryRunsAsOption",
                   {"--selectJoints", "0", "1", "--set", "15", "1"},
                   "Asked to select 1 Joints\n"
                   "Selecting : \033[31m--set(not found) \033[0m\n" +
                       framedError("Error while selecting Joints") + kSetMidRefused15,
                   1},
        StreamCase{"HideBeforeSelect",
                   {"--hide2DLocationOfJoints", "0", "1", "neck"},
                   "\033[31mbvh_selectJointsToHide2D cannot work without a prior bvh_selectJoints "
                   "call..\n\033[0m" +
                       framedError("Error while selecting 2D Joints"),
                   1},
        StreamCase{"HideProtectsEndSite",
                   {"--selectJoints", "0", "1", "neck", "--hide2DLocationOfJoints", "0", "1",
                    "neck"},
                   "Asked to select 1 Joints\nSelecting : \033[32mneck \033[0m2 \n"
                   "Hiding 2D Coordinates : \033[32mneck \033[0m2 "
                   "\033[33mEndSite_neck(protected) \033[0m\n",
                   0},
        StreamCase{"ChangeUnknownJoint",
                   {"--changeJointDimensions", "nope", "2", "2", "2"},
                   "bvh_changeJointDimensions: Unable to locate joint nope \n"
                   "Joint List : hip(or. hip),chest(or. chest),neck(or. neck),"
                   "endsite_neck(or. EndSite_neck),lhip(or. lhip),endsite_lhip(or. EndSite_lhip)\n"
                   "\033[31mfailed to change `nope` joint dimensions\n" +
                       framedError("Error while changing joint dimensions.."),
                   1},
        StreamCase{"ChangeMissingWord",
                   {"--changeJointDimensions", "neck", "2", "2"},
                   ossiform_test::incorrectArgumentsMessage("--changeJointDimensions needs 4 words (JOINT X Y Z), got 3"), 1},
        StreamCase{"ScaleOffsets", {"--scaleOffsets", "2"}, "Offset scaling ratio = 2.00 \n", 0},
        StreamCase{"ScaleOffsetsMissingRatio", {"--scaleOffsets"},
                   ossiform_test::incorrectArgumentsMessage("--scaleOffsets needs 1 word (RATIO), got 0"), 1},
        StreamCase{"OnlyFirstFrame", {"--onlyFirstFrame"}, "", 0}),
    [](const testing::TestParamInfo<StreamCase>& param) { return std::string(param.param.name); });

// The "Length" and "Offset" lines of one joint in the --print report.
std::string printedOffsetLines(const std::string& length, const std::string& offset) {
  // The space before the final newline is part of the report's format and has to stay for the
  // searches to match.
  return "Length : " + length + "\nOffset : " + offset + " \n";
}

// Replaces the first match only and returns the text unchanged if there is none. Callers therefore
// depend on the order in which joints are printed and on the order of their own replacements.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return text;
  return text.replace(at, from.size(), to);
}

TEST_F(ChannelOptions, BoneEditsShowInThePrintedHierarchy) {
  const ProgramResult before = run({"--print"});
  ASSERT_EQ(before.status, 0);
  // The lengths follow from the fixture's offsets: the root of 64 + 1 is 8.06 for neck, and the
  // root of 16 + 4 is 4.47 for lhip.
  const std::string neck = printedOffsetLines("8.06", "0.00000 8.00000 1.00000");
  const std::string lhip = printedOffsetLines("4.47", "4.00000 -2.00000 0.00000");
  // Checked up front because replaced() gives no sign of a missing text, which would turn the
  // later expectations into an unedited report.
  ASSERT_NE(before.out.find(neck), std::string::npos);
  ASSERT_NE(before.out.find(lhip), std::string::npos);

  // neck is Z X Y: its x scale lands on offset[1], y on [2], z on [0].
  const ProgramResult changed = run({"--changeJointDimensions", "NECK", "2", "3", "4", "--print"});
  EXPECT_EQ(changed.status, 0);
  EXPECT_EQ(changed.out,
            replaced(before.out, neck, printedOffsetLines("16.28", "0.00000 16.00000 3.00000")));

  const ProgramResult scaled = run({"--scaleOffsets", "0.5", "--print"});
  EXPECT_EQ(scaled.status, 0);
  // The expected report is built from the unscaled one by halving each joint's lines. The root
  // needs no replacement because its offset is zero and stays zero at any ratio.
  std::string expected = before.out;
  expected = replaced(expected, neck, printedOffsetLines("4.03", "0.00000 4.00000 0.50000"));
  expected = replaced(expected, lhip, printedOffsetLines("2.24", "2.00000 -1.00000 0.00000"));
  // The End Site of neck before chest: chest's new lines equal its old ones.
  expected = replaced(expected, printedOffsetLines("5.00", "0.00000 5.00000 0.00000"),
                      printedOffsetLines("2.50", "0.00000 2.50000 0.00000"));
  // Doing this earlier would give chest the 5.00 lines that the previous replacement searches for.
  // Chest is printed before the End Site, so it would be the first match and wrongly end up at
  // 2.50.
  expected = replaced(expected, printedOffsetLines("10.00", "0.00000 10.00000 0.00000"),
                      printedOffsetLines("5.00", "0.00000 5.00000 0.00000"));
  expected = replaced(expected, printedOffsetLines("40.00", "0.00000 -40.00000 0.00000"),
                      printedOffsetLines("20.00", "0.00000 -20.00000 0.00000"));
  EXPECT_EQ(scaled.out, expected);

  // A ratio of 1 must reproduce the report exactly, which shows that the rescaling itself does not
  // disturb the offsets or lengths.
  EXPECT_EQ(run({"--scaleOffsets", "1", "--print"}).out, before.out);
}

TEST_F(ChannelOptions, OnlyAnimateGivenJointsPrintsTheHierarchyFirst) {
  const ProgramResult printed = run({"--print"});
  const ProgramResult result = run({"--onlyAnimateGivenJoints", "2", "CHEST", "nope"});
  EXPECT_EQ(result.status, 0);
  // The option writes the same hierarchy to standard output as --print does, while its own account
  // of the joints goes to standard error. An unknown name is listed there but does not change the
  // exit status.
  EXPECT_EQ(result.out, printed.out);
  EXPECT_EQ(result.err, loadOnly().err +
                            "bvh_onlyAnimateGivenJoints with 2 arguments\n"
                            "\033[32mJoint Activated 0 = CHEST -> jID=1\n\033[0m"
                            "\033[31mJoint Failed to Activate 1 = nope\n\033[0m"
                            "\033[31mCheck the list above to find correct joint names..\n\033[0m");
}

// Runs the option rows of the driver on `state`, word by word as the walk
// does, and keeps the capture for inspection (the program itself releases it
// at the end of the run). Returns the status an option ended the run with.
std::optional<int> runInProcess(DriverState& state, const std::vector<std::string>& words) {
  // The first entry stands for the program name, as in a real argv. All words must be in storage
  // before their addresses are taken below, because growing the vector could move the strings and
  // leave the pointers dangling.
  std::vector<std::string> storage = {"ossiform"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : storage) argv.push_back(word.data());
  const auto argc = static_cast<unsigned int>(argv.size());
  // What the options print is captured and thrown away, since these tests look only at the state;
  // the messages are compared in the tests that run the program.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  std::optional<int> ended;
  // Stops as soon as an option returns a status, so the words after it are not run. An empty
  // result means that the words were worked through without one ending the run.
  for (unsigned int i = 0; i < argc && !ended; i++)
    ended = runOptionWord(state, i, argc, argv.data());
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return ended;
}

// Runs options on a DriverState inside the test process so the stored values can be read directly.
// Each test calls load() first, then compares the capture; the framework builds a new object, and
// so a new state, for each test.
class ChannelOptionValues : public ChannelOptions {
 protected:
  // Uses the full path because the options run in the test's own working directory, not in the
  // scratch one. It returns void because the ASSERT macros require that of a function they are
  // used in.
  void load(const std::vector<std::string>& words) {
    std::vector<std::string> all = {"--from", (directory_ / "fixture.bvh").string()};
    all.insert(all.end(), words.begin(), words.end());
    ASSERT_EQ(runInProcess(state, all), std::nullopt);
    // value() steps through the flat array by kValues, so a different frame width would make each
    // later comparison read the wrong channel.
    ASSERT_EQ(state.bvhMotion.numberOfValuesPerFrame, kValues);
  }
  float value(unsigned int frame, unsigned int mID) const {
    // Frames are stored one after another, so frame 2 and mID 4 is element 34, which the fixture
    // fills with 204.
    return state.bvhMotion.motionValues[frame * kValues + mID];
  }
  // Checks every value: `changed(frame, mID)` gives the expected value where
  // an option wrote one, or nothing where the file's value must remain.
  template <typename Changed>
  void expectValues(Changed changed) const {
    // Goes over the three frames of the file, not numberOfFrames. Tests that lower the frame count
    // therefore also check that the values stored past the new end are left as they were.
    for (unsigned int f = 0; f < kFrames; f++)
      for (unsigned int m = 0; m < kValues; m++) {
        const std::optional<float> expected = changed(f, m);
        EXPECT_EQ(value(f, m), expected.value_or(fixtureValue(f, m))) << "frame " << f << " mID " << m;
      }
  }
  // Runs after a failed assertion too, so the capture is released whatever the outcome of the
  // test.
  void TearDown() override { bvh_free(&state.bvhMotion); }
  DriverState state;
};

TEST_F(ChannelOptionValues, SetWritesOneValueOfEveryFrame) {
  // The refused mID 15 would be element 15 of the flat array, which is mID 0 of frame 1. Finding 5
  // there and not 9 shows that the write did not spill into the next frame.
  load({"--set", "0", "5", "--set", "14", "-2.5", "--set", "15", "9"});
  expectValues([](unsigned int, unsigned int m) -> std::optional<float> {
    if (m == 0) return 5.0f;
    if (m == 14) return -2.5f;
    return std::nullopt;
  });
}

TEST_F(ChannelOptionValues, SetPositionRotationStoresTheNegatedTenthOfPositions) {
  load({"--setPositionRotation", "100", "0", "0", "0", "90", "0"});
  // Root: positions 0-2, then Z X Y rotations at 3-5 (Yrotation is mID 5).
  const float root[6] = {-10, -0.0f, -0.0f, 0, 0, 90};
  expectValues([&](unsigned int, unsigned int m) -> std::optional<float> {
    if (m < 6) return root[m];
    return std::nullopt;
  });
}

TEST_F(ChannelOptionValues, OffsetPositionRotationAddsToTheRoot) {
  load({"--offsetPositionRotation", "100", "0", "-20", "1", "90", "0"});
  expectValues([](unsigned int f, unsigned int m) -> std::optional<float> {
    // In frame 1, for example, mID 0 goes from 100 to 90, mID 2 from 102 to 104 and mID 5 from 105
    // to 195. Channels whose word was 0 fall to the default case and must keep the file's value.
    const float base = fixtureValue(f, m);
    switch (m) {
      case 0: return base - 10.0f;
      case 2: return base + 2.0f;
      case 4: return base + 1.0f;  // Xrotation
      case 5: return base + 90.0f;  // Yrotation
      default: return std::nullopt;
    }
  });
}

TEST_F(ChannelOptionValues, OnlyFirstFrameCopiesFrameOneOverFrameZero) {
  load({"--onlyFirstFrame"});
  // The count drops from 3 to 2, with frame 0 now holding 100 to 114 and frame 1 still holding the
  // same values.
  EXPECT_EQ(state.bvhMotion.numberOfFrames, 2u);
  expectValues([](unsigned int f, unsigned int m) -> std::optional<float> {
    if (f == 0) return fixtureValue(1, m);
    return std::nullopt;
  });
}

TEST_F(ChannelOptionValues, OnlyFirstFrameOnASingleFrameChangesNothing) {
  // Options run in the order given, so the count is already 1 when --onlyFirstFrame runs. With no
  // second frame to copy from, frame 0 must keep its own values.
  load({"--maxFrames", "1", "--onlyFirstFrame"});
  EXPECT_EQ(state.bvhMotion.numberOfFrames, 1u);
  expectValues([](unsigned int, unsigned int) { return std::optional<float>{}; });
}

TEST_F(ChannelOptionValues, OnlyAnimateGivenJointsFreezesTheOthersToFrameZero) {
  load({"--onlyAnimateGivenJoints", "1", "neck"});
  expectValues([](unsigned int, unsigned int m) -> std::optional<float> {
    if (m >= 9 && m <= 11) return std::nullopt;  // neck keeps its motion
    // The root's positions are frozen along with the rotations: mID 4 of frame 2 becomes 4 where
    // the file has 204.
    return fixtureValue(0, m);
  });
}

TEST_F(ChannelOptionValues, SelectionOptionsMarkTheJoints) {
  // The selection comes first because hiding is refused without one.
  load({"--selectJoints", "1", "3", "hip", "neck", "lhip", "--hide2DLocationOfJoints", "0", "2",
        "lhip", "hip"});
  // Both vectors are indexed by joint, End Sites included. Joints 3 and 5 stay 0 here although End
  // Sites were asked for; that request is kept in selectionIncludesEndSites.
  EXPECT_EQ(state.bvhMotion.selectedJoints, (std::vector<unsigned int>{1, 0, 1, 0, 1, 0}));
  // The marks do not follow the order of the list: lhip is named first and holds 2, hip is named
  // second and holds 1. Neck is selected but not hidden, so it stays 0.
  EXPECT_EQ(state.bvhMotion.hideSelectedJoints, (std::vector<unsigned int>{1, 0, 0, 0, 2, 0}));
  EXPECT_EQ(state.bvhMotion.selectionIncludesEndSites, 1u);
  EXPECT_EQ(state.bvhMotion.numberOfJointsWeWantToSelect, 3u);
}

TEST_F(ChannelOptionValues, ChangeJointDimensionsFollowsTheRotationOrder) {
  load({"--changeJointDimensions", "lhip", "2", "3", "4", "--changeJointDimensions", "neck", "2",
        "3", "4"});
  const auto& joints = state.bvhMotion.jointHierarchy;
  // The same factors 2, 3 and 4 give different pairings. For lhip, 4 and -2 become 8 and -6; for
  // neck, 8 is doubled to 16 and 1 is tripled to 3, while its zero takes the factor 4.
  EXPECT_EQ(joints[4].offset, (std::array<float, 3>{8, -6, 0}));  // X Y Z: plain
  EXPECT_EQ(joints[2].offset, (std::array<float, 3>{0, 16, 3}));  // Z X Y
  // The joint's matrix holds the offset as its translation, with y in element 7 and z in element
  // 11, and must be updated together with the offset or the two would disagree.
  EXPECT_EQ(joints[2].staticTransformation.m[7], 16.0f);
  EXPECT_EQ(joints[2].staticTransformation.m[11], 3.0f);
}

}  // namespace
