/*
 * Compares the CSV export of a BVH capture with exact expected text for its three outputs:
 * projected 2D points, 3D points and raw motion values. The tests build a csvFixture, which loads
 * a small capture from a scratch directory and sets joint positions by hand, so the expected
 * numbers follow from simple divisions and need no projection. Rows then come from one-call
 * functions or from a csvDatasetWriter that is started, fed frames and finished, and some tests
 * require both routes to give the same bytes. The body only appends rows, so a test that expects
 * column names must write the header first. Tests of lost rows run a writer under a file size
 * limit and report through a numeric status.
 */
#include "MotionCaptureLoader/export/bvh_to_csv.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// hip (0) with chest (1) and its end site (2), lhip (3) and its end site (4).
const char* const threeJointMotion =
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
    "  JOINT lhip\n"
    "  {\n"
    "    OFFSET 5 -5 0\n"
    "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n"
    "    {\n"
    "      OFFSET 0 -5 0\n"
    "    }\n"
    "  }\n"
    "}\n"
    "MOTION\n"
    "Frames: 2\n"
    "Frame Time: 0.04\n"
    "0 0 -100 0 0 0 0 0 0 0 0 0\n"
    "1.5 -2.25 -100.125 3 4 5 6 7 8 9 10 11.000004\n";

// Holds the capture, the joint positions and the counters for one test, plus the directory its
// outputs go to. The members are public so that a test can alter selection, visibility or
// positions before it writes. Output is appended to and counters add up, so a test that needs a
// clean start builds a new fixture.
struct csvFixture {
  fs::path dir;
  BVH_MotionCapture mc;
  std::unique_ptr<BVH_Transform> transform = std::make_unique<BVH_Transform>();
  simpleRenderer renderer;
  filteringResults stats;

  explicit csvFixture(const std::string& name) : dir(makeScratchDirectory(name)) {
    writeFile(dir / "three.bvh", threeJointMotion);
    // The three joints and two end sites are stored in file order, so the indices used in the
    // tests are hip 0, chest 1, chest's end site 2, lhip 3 and lhip's end site 4.
    EXPECT_EQ(bvh_loadBVH((dir / "three.bvh").c_str(), &mc, 1.0f), 1);
    EXPECT_EQ(mc.jointHierarchySize, 5u);
    // The 2D columns are pixels divided by these sizes. They differ so that dividing by the wrong
    // one shows in the text.
    renderer.width = 1000.0f;
    renderer.height = 500.0f;
    // Distinct, exactly representable positions inside the image.
    for (unsigned int j = 0; j < 5; j++) {
      transform->joint[j].pos2D[0] = 100.0f * static_cast<float>(j + 1);
      // The hip at pixel 100, 50.25 is written as 100/1000 = 0.100000 and 50.25/500 = 0.100500,
      // and joint 4 at 500, 250.25 as 0.500000 and 0.500500. The extra quarter pixel keeps x and y
      // apart.
      transform->joint[j].pos2D[1] = 50.0f * static_cast<float>(j + 1) + 0.25f;
      transform->joint[j].pos3D[0] = static_cast<float>(j) + 0.5f;
      // For joint 0 this is negative zero, which is why the expected 3D row holds -0.000000 for
      // the hip.
      transform->joint[j].pos3D[1] = -static_cast<float>(j);
      transform->joint[j].pos3D[2] = -100.0f - static_cast<float>(j);
      // The 3D rows have three values per joint, so this fourth component does not appear in them.
      transform->joint[j].pos3D[3] = 1.0f;
      // Projected in front of the camera, as the projection leaves them.
      transform->joint[j].pos2DCalculated = 1;
    }
  }
  // Removes the outputs along with the capture, so a test has to read its files while the fixture
  // is still in scope.
  ~csvFixture() {
    bvh_free(&mc);
    fs::remove_all(dir);
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  // Appends the rows of one frame with the three pose filters on unless told otherwise. The result
  // is 1 when the rows were written and 0 when a filter rejected the pose or a file could not be
  // opened. It writes no header.
  int body(unsigned int fID, unsigned int behind = 1, unsigned int out = 1, unsigned int weird = 1) {
    return dumpBVHToCSVBody(&mc, transform.get(), &renderer, fID, path("2d.csv").c_str(),
                            path("3d.csv").c_str(), path("bvh.csv").c_str(), &stats, behind, out,
                            weird, 0);
  }
  // Creates the three files with their column names. The names depend on the selection and hiding
  // set in mc, so those must be set before the call.
  int header() {
    return dumpBVHToCSVHeader(&mc, path("2d.csv").c_str(), path("3d.csv").c_str(),
                              path("bvh.csv").c_str());
  }
};

// Builds the expected 2D columns of one joint, in the order x, y, visible.
std::string group2D(const std::string& name) {
  return "2DX_" + name + ",2DY_" + name + ",visible_" + name;
}
std::string group3D(const std::string& name) {
  return "3DX_" + name + ",3DY_" + name + ",3DZ_" + name;
}
// The emptiness test looks at the text before the append, so only groups after the first get a
// comma: "a" and "b" give "a,b" and a newline.
std::string joined(const std::vector<std::string>& groups) {
  std::string text;
  for (const std::string& group : groups) text += (text.empty() ? "" : ",") + group;
  return text + "\n";
}

// The motion file has one column per channel, in the order of the CHANNELS line. End sites have no
// channels and so no column here: 6 + 3 + 3 gives the 12 values of a motion line.
const std::string hipColumns =
    "hip_Xposition,hip_Yposition,hip_Zposition,hip_Zrotation,hip_Xrotation,hip_Yrotation";
const std::string chestColumns = "chest_Zrotation,chest_Xrotation,chest_Yrotation";
const std::string lhipColumns = "lhip_Zrotation,lhip_Xrotation,lhip_Yrotation";

TEST(CsvWriter, HeaderAndRowOfEveryJointWithoutSelection) {
  csvFixture f("csv-exact");
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.header(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Joint 3 is lhip. Occlusion turns its visible field to 0 but leaves its coordinates in the row.
  f.transform->joint[3].isOccluded = 1;
  EXPECT_EQ(f.body(1), 1);

  EXPECT_EQ(readFile(f.dir / "2d.csv"),
            "2DX_hip,2DY_hip,visible_hip,2DX_chest,2DY_chest,visible_chest,"
            "2DX_EndSite_chest,2DY_EndSite_chest,visible_EndSite_chest,"
            "2DX_lhip,2DY_lhip,visible_lhip,2DX_EndSite_lhip,2DY_EndSite_lhip,visible_EndSite_lhip\n"
            "0.100000,0.100500,1,0.200000,0.200500,1,0.300000,0.300500,1,"
            "0.400000,0.400500,0,0.500000,0.500500,1\n");
  // The 3D file has no visibility column, so the occluded lhip looks like the other joints here.
  EXPECT_EQ(readFile(f.dir / "3d.csv"),
            "3DX_hip,3DY_hip,3DZ_hip,3DX_chest,3DY_chest,3DZ_chest,"
            "3DX_EndSite_chest,3DY_EndSite_chest,3DZ_EndSite_chest,"
            "3DX_lhip,3DY_lhip,3DZ_lhip,3DX_EndSite_lhip,3DY_EndSite_lhip,3DZ_EndSite_lhip\n"
            "0.500000,-0.000000,-100.000000,1.500000,-1.000000,-101.000000,"
            "2.500000,-2.000000,-102.000000,3.500000,-3.000000,-103.000000,"
            "4.500000,-4.000000,-104.000000\n");
  // Motion values carry five decimals where the point files carry six, so the last value of frame
  // 1, 11.000004, comes out as 11.00000.
  EXPECT_EQ(readFile(f.dir / "bvh.csv"),
            hipColumns + "," + chestColumns + "," + lhipColumns + "\n" +
                "1.50000,-2.25000,-100.12500,3.00000,4.00000,5.00000,6.00000,7.00000,8.00000,"
                "9.00000,10.00000,11.00000\n");
  // End sites are counted like joints: five entries, of which the occluded lhip is the invisible
  // one.
  EXPECT_EQ(f.stats.visibleJoints, 4u);
  EXPECT_EQ(f.stats.invisibleJoints, 1u);
}

// One setting of selection, end sites and hiding, with the first line it must give in each file.
// The vectors hold one entry per joint index, end sites included.
struct inclusionCase {
  const char* name;
  std::vector<unsigned int> selected;  // empty: no selection
  unsigned int includeEndSites;
  std::vector<unsigned int> hidden;  // empty: nothing hidden
  std::string header2D, header3D, headerBVH;
};

// A selection narrows all three files, while hiding removes columns from the 2D file alone. In the
// last case lhip is both selected and hidden, so it and its end site leave the 2D header but stay
// in 3D, and lhip's channels stay in the motion file.
TEST(CsvWriter, InclusionRulesOfSelectionsHiddenJointsAndEndSites) {
  // An end site has no name of its own in the file, so its columns are named after its parent
  // joint.
  const std::string endChest2D = "2DX_EndSite_chest,2DY_EndSite_chest,visible_EndSite_chest";
  const std::string endLhip2D = "2DX_EndSite_lhip,2DY_EndSite_lhip,visible_EndSite_lhip";
  const std::string endChest3D = "3DX_EndSite_chest,3DY_EndSite_chest,3DZ_EndSite_chest";
  const std::string endLhip3D = "3DX_EndSite_lhip,3DY_EndSite_lhip,3DZ_EndSite_lhip";
  const std::string allBVH = joined({hipColumns, chestColumns, lhipColumns});
  const std::string all3D =
      joined({group3D("hip"), group3D("chest"), endChest3D, group3D("lhip"), endLhip3D});
  // An end site follows its parent's selection and not its own entry. With {0, 1, 0, 0, 0} and end
  // sites included, index 2 is 0 yet the chest's end site is written, because index 1 is selected.
  const std::vector<inclusionCase> cases = {
      {"selection without end sites", {0, 1, 0, 1, 0}, 0, {},
       joined({group2D("chest"), group2D("lhip")}), joined({group3D("chest"), group3D("lhip")}),
       joined({chestColumns, lhipColumns})},
      {"selection with end sites", {0, 1, 0, 0, 0}, 1, {},
       joined({group2D("chest"), endChest2D}), joined({group3D("chest"), endChest3D}),
       joined({chestColumns})},
      {"hidden with 1 loses its end site in 2D", {}, 0, {0, 1, 0, 0, 0},
       joined({group2D("hip"), group2D("lhip"), endLhip2D}), all3D, allBVH},
      {"hidden with 2 keeps its end site in 2D", {}, 0, {0, 2, 0, 0, 0},
       joined({group2D("hip"), endChest2D, group2D("lhip"), endLhip2D}), all3D, allBVH},
      {"hidden and selected", {1, 1, 0, 1, 0}, 1, {0, 0, 0, 1, 0},
       joined({group2D("hip"), group2D("chest"), endChest2D}),
       joined({group3D("hip"), group3D("chest"), endChest3D, group3D("lhip"), endLhip3D}), allBVH},
  };
  for (const inclusionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because rows and headers left by the previous case would stay in
    // the files.
    csvFixture f("csv-inclusion");
    f.mc.selectedJoints = c.selected;
    f.mc.selectionIncludesEndSites = c.includeEndSites;
    f.mc.hideSelectedJoints = c.hidden;
    f.header();
    ASSERT_EQ(f.body(0), 1);
    const std::string file2D = readFile(f.dir / "2d.csv");
    // The cut keeps the newline. If the file had none, npos + 1 would wrap to 0 and the empty
    // result would fail the comparison.
    EXPECT_EQ(file2D.substr(0, file2D.find('\n') + 1), c.header2D);
    const std::string file3D = readFile(f.dir / "3d.csv");
    EXPECT_EQ(file3D.substr(0, file3D.find('\n') + 1), c.header3D);
    const std::string fileBVH = readFile(f.dir / "bvh.csv");
    EXPECT_EQ(fileBVH.substr(0, fileBVH.find('\n') + 1), c.headerBVH);
    // Every row has as many fields as its header.
    for (const std::string* file : {&file2D, &file3D, &fileBVH}) {
      std::istringstream lines(*file);
      std::string headerLine, rowLine;
      std::getline(lines, headerLine);
      std::getline(lines, rowLine);
      // Counting commas is enough to count fields here, since none of these names or numbers
      // contains one.
      EXPECT_EQ(std::count(headerLine.begin(), headerLine.end(), ','),
                std::count(rowLine.begin(), rowLine.end(), ','));
    }
  }
}

TEST(CsvWriter, ErasedJointWritesZerosAndIsStillCounted) {
  csvFixture f("csv-erased");
  // Erasing acts on the 2D row alone. The joint keeps its three columns, so the fields after it do
  // not shift.
  f.mc.jointHierarchy[1].erase2DCoordinates = 1;
  f.transform->joint[1].isOccluded = 1;
  ASSERT_EQ(f.body(0), 1);
  // The header was not written, so the row is the whole file. The erased chest gives plain 0,0,0,
  // without decimals, unlike a coordinate that is computed as zero.
  EXPECT_EQ(readFile(f.dir / "2d.csv"),
            "0.100000,0.100500,1,0,0,0,0.300000,0.300500,1,0.400000,0.400500,1,0.500000,0.500500,1\n");
  // The chest counts as invisible through its occlusion flag, even though its coordinates were
  // replaced by zeros.
  EXPECT_EQ(f.stats.invisibleJoints, 1u);
  EXPECT_EQ(f.stats.visibleJoints, 4u);
  // 3D keeps the erased joint's position.
  EXPECT_NE(readFile(f.dir / "3d.csv").find("1.500000,-1.000000,-101.000000"), std::string::npos);
}

// Moves one joint to x, y and sets its behind flag, while the other four keep the fixture's
// positions inside the image. Leaving out the last field means no selection.
struct filterCase {
  const char* name;
  unsigned int joint;
  float x, y;
  char behind;
  unsigned int behindFilter, outFilter, weirdFilter;
  int kept;
  filteringResults expected;
  // The joint selection of the capture; the filters look at every joint all the same.
  std::vector<unsigned int> selected = {};
};

// A rejected pose adds one to the total and one to the counter of the first filter that caught it.
// At -5, -5 and behind the camera, only the behind counter rises. Joint visibility is counted for
// kept poses only, so a rejection leaves both joint counters at 0.
TEST(CsvWriter, SkeletonFiltersInTheirOrderWithTheirCounters) {
  // Fields of expected: invisible, visible, behind, out, poses.
  const std::vector<filterCase> cases = {
      {"inside", 0, 10, 10, 0, 1, 1, 1, 1, {0, 5, 0, 0, 0}},
      {"right and bottom edge are inside", 2, 1000, 500, 0, 1, 1, 1, 1, {0, 5, 0, 0, 0}},
      {"negative x", 2, -0.001f, 10, 0, 1, 1, 1, 0, {0, 0, 0, 1, 1}},
      {"beyond the bottom", 2, 10, 500.01f, 0, 1, 1, 1, 0, {0, 0, 0, 1, 1}},
      {"behind the camera is tested first", 2, -5, -5, 1, 1, 1, 1, 0, {0, 0, 1, 0, 1}},
      // Kept, but the joint behind the camera is not visible.
      {"behind the camera with its filter off", 2, 10, 10, 1, 0, 1, 1, 1, {1, 4, 0, 0, 0}},
      {"outside with its filter off", 2, 2000, 10, 0, 1, 0, 1, 1, {0, 5, 0, 0, 0}},
      {"an unselected joint outside", 3, 2000, 10, 0, 1, 1, 1, 0, {0, 0, 0, 1, 1}, {1, 1, 0, 0, 0}},
      {"an unselected end site behind", 4, 10, 10, 1, 1, 1, 1, 0, {0, 0, 1, 0, 1}, {1, 1, 0, 0, 0}},
      {"an unselected joint inside", 3, 999, 499, 0, 1, 1, 1, 1, {0, 2, 0, 0, 0}, {1, 1, 0, 0, 0}},
  };
  for (const filterCase& c : cases) {
    SCOPED_TRACE(c.name);
    csvFixture f("csv-filter");
    f.transform->joint[c.joint].pos2D[0] = c.x;
    f.transform->joint[c.joint].pos2D[1] = c.y;
    f.transform->joint[c.joint].isBehindCamera = c.behind;
    // A selection limits which joints are counted, not which are tested. With hip and chest
    // selected, a kept pose counts 2 visible joints, yet joint 3 at x = 2000 still rejects the
    // whole pose.
    f.mc.selectedJoints = c.selected;
    // The image limits are inclusive: with a 1000 by 500 image, the point 1000, 500 is kept while
    // y = 500.01 is not.
    EXPECT_EQ(f.body(0, c.behindFilter, c.outFilter, c.weirdFilter), c.kept);
    EXPECT_EQ(f.stats.invisibleJoints, c.expected.invisibleJoints);
    EXPECT_EQ(f.stats.visibleJoints, c.expected.visibleJoints);
    EXPECT_EQ(f.stats.filteredOutCSVBehindPoses, c.expected.filteredOutCSVBehindPoses);
    EXPECT_EQ(f.stats.filteredOutCSVOutPoses, c.expected.filteredOutCSVOutPoses);
    EXPECT_EQ(f.stats.filteredOutCSVPoses, c.expected.filteredOutCSVPoses);
    // A rejected pose opens no file at all.
    EXPECT_EQ(fs::exists(f.dir / "2d.csv"), c.kept == 1);
  }
}

// Exercises the third filter, which looks at the pose as a whole and has no counter of its own
// beyond the total.
TEST(CsvWriter, CollapsedProjectionIsRejectedAndCountedOnlyAsAPose) {
  csvFixture f("csv-weird");
  // With every joint at 0.25, 0 the pose is inside the image and in front of the camera, so the
  // first two filters let it through and only the third can reject it.
  for (unsigned int j = 0; j < 5; j++) {
    f.transform->joint[j].pos2D[0] = 0.25f;
    f.transform->joint[j].pos2D[1] = 0.0f;
  }
  EXPECT_EQ(f.body(0), 0);
  EXPECT_EQ(f.stats.filteredOutCSVPoses, 1u);
  EXPECT_EQ(f.stats.filteredOutCSVOutPoses, 0u);
  EXPECT_EQ(f.stats.filteredOutCSVBehindPoses, 0u);
  // One joint at x = 0.5 keeps the pose.
  f.transform->joint[4].pos2D[0] = 0.5f;
  EXPECT_EQ(f.body(0), 1);
}

TEST(CsvWriter, EmptyHierarchyIsRejectedAsCollapsedOrWritesEmptyRows) {
  csvFixture f("csv-empty");
  BVH_MotionCapture empty;
  // With no joints there is nothing behind or outside, so the rejection comes from the collapse
  // filter and adds to the total alone.
  EXPECT_EQ(csvSkeletonFilter(&empty, f.transform.get(), &f.renderer, &f.stats, 1, 1, 1), 0);
  EXPECT_EQ(f.stats.filteredOutCSVPoses, 1u);
  dumpBVHToCSVHeader(&empty, f.path("e2d.csv").c_str(), "", "");
  // All three filters are off here; otherwise the collapse filter would reject the pose before any
  // row was written.
  EXPECT_EQ(dumpBVHToCSVBody(&empty, f.transform.get(), &f.renderer, 0, f.path("e2d.csv").c_str(),
                             "", "", &f.stats, 0, 0, 0, 0),
            1);
  // One newline is the header without columns, the other the row without fields.
  EXPECT_EQ(readFile(f.dir / "e2d.csv"), "\n\n");
}

TEST(CsvWriter, SecondRunAppendsUnderTheExistingHeader) {
  csvFixture f("csv-append");
  f.header();
  ASSERT_EQ(f.body(0), 1);
  // Capture starts after the first header call, so only the messages of the second call are
  // compared.
  testing::internal::CaptureStderr();
  f.header();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "We don't need to regenerate the CSV  header for 2D points, it already exists\n"
            "We don't need to regenerate the CSV header for 3D Points, it already exists\n"
            "We don't need to regenerate the CSV header for BVH motions, it already exists\n");
  ASSERT_EQ(f.body(1), 1);
  const std::string bvh = readFile(f.dir / "bvh.csv");
  // One header followed by the rows of frames 0 and 1: the second run neither truncates the file
  // nor repeats the column names.
  EXPECT_EQ(bvh, hipColumns + "," + chestColumns + "," + lhipColumns + "\n" +
                     "0.00000,0.00000,-100.00000,0.00000,0.00000,0.00000,0.00000,0.00000,0.00000,"
                     "0.00000,0.00000,0.00000\n"
                     "1.50000,-2.25000,-100.12500,3.00000,4.00000,5.00000,6.00000,7.00000,8.00000,"
                     "9.00000,10.00000,11.00000\n");
}

TEST(CsvWriter, FilesNotRequestedGetTheMessageAndNoFile) {
  csvFixture f("csv-unrequested");
  testing::internal::CaptureStderr();
  // A null path is accepted as a file not requested, and such a file gets the same message as one
  // that already exists.
  dumpBVHToCSVHeader(&f.mc, "", f.path("3d.csv").c_str(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "We don't need to regenerate the CSV  header for 2D points, it already exists\n"
            "We don't need to regenerate the CSV header for BVH motions, it already exists\n");
  // Leaving files out is not a failure: the row of the one requested file is enough for a result
  // of 1.
  EXPECT_EQ(dumpBVHToCSVBody(&f.mc, f.transform.get(), &f.renderer, 0, "", f.path("3d.csv").c_str(),
                             "", &f.stats, 1, 1, 1, 0),
            1);
  EXPECT_EQ(f.stats.visibleJoints, 0u);  // no 2D file, nothing counted
  EXPECT_FALSE(fs::exists(f.dir / "2d.csv"));
  EXPECT_FALSE(fs::exists(f.dir / "bvh.csv"));
}

TEST(CsvWriter, AFileThatCannotBeOpenedFailsTheRowButNotTheOthers) {
  csvFixture f("csv-unopenable");
  // The parent directory does not exist, so opening this path fails while the other outputs can
  // still be opened.
  const std::string missing = f.path("no-such-dir/2d.csv");
  EXPECT_EQ(dumpBVHToCSVBody(&f.mc, f.transform.get(), &f.renderer, 0, missing.c_str(),
                             f.path("3d.csv").c_str(), "", &f.stats, 1, 1, 1, 0),
            0);
  // The 3D row is written despite the failed 2D file, so a result of 0 does not mean that nothing
  // reached the disk.
  EXPECT_TRUE(fs::exists(f.dir / "3d.csv"));
}

TEST(CsvWriter, AHeaderThatCannotBeCreatedIsReportedAsAFailure) {
  csvFixture f("csv-header-uncreatable");
  const std::string missing = f.path("no-such-dir/2d.csv");
  testing::internal::CaptureStderr();
  EXPECT_EQ(dumpBVHToCSVHeader(&f.mc, missing.c_str(), f.path("3d.csv").c_str(), ""), 0);
  // The failure comes first, then the 3D header is created silently, then the motion file gets its
  // message. The files are handled in the order 2D, 3D, motion.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\033[31mCould not create the CSV file " + missing +
                ": No such file or directory\n\033[0m"
                "We don't need to regenerate the CSV header for BVH motions, it already exists\n");
  EXPECT_TRUE(fs::exists(f.dir / "3d.csv"));
  // The fixture's own 2D path lies directly in the scratch directory and can be created. The 3D
  // file is already there, which does not count as a failure.
  EXPECT_EQ(f.header(), 1) << "the other files exist now, the missing one is created";
}

TEST(CsvWriter, KeptOpenWriterWritesWhatTheOneCallWriterWrites) {
  csvFixture a("csv-kept-open");
  csvFixture b("csv-one-call");
  csvDatasetWriter writer;
  csvDatasetWriterStart(writer, &a.mc, a.path("2d.csv").c_str(), a.path("3d.csv").c_str(),
                        a.path("bvh.csv").c_str());
  for (unsigned int fID = 0; fID < 2; fID++) {
    // The end site changes from visible to occluded between the two frames, so a writer that kept
    // a row or flag from the previous frame would differ.
    a.transform->joint[2].isOccluded = static_cast<char>(fID);
    b.transform->joint[2].isOccluded = static_cast<char>(fID);
    EXPECT_EQ(csvDatasetWriterAppendFrame(writer, &a.mc, a.transform.get(), &a.renderer, fID,
                                          &a.stats, 1, 1, 1, 0),
              1);
    EXPECT_EQ(b.body(fID), 1);
  }
  // Rows may still be waiting in a batch until the finish, so the files are compared only after
  // it.
  EXPECT_EQ(csvDatasetWriterFinish(writer), 1);
  for (const char* name : {"2d.csv", "3d.csv", "bvh.csv"})
    EXPECT_EQ(readFile(a.dir / name), readFile(b.dir / name)) << name;
  EXPECT_EQ(a.stats.invisibleJoints, b.stats.invisibleJoints);
}

TEST(CsvWriter, ARowNotWrittenWholeCountsAsNotWritten) {
  csvFixture f("csv-full-disk");
  f.header();
  // Measured in bytes from the real file, since the limit applies to the file's total size and not
  // to what one writer adds.
  const std::size_t headerSize = readFile(f.dir / "3d.csv").size();
  const csvColumnLayout layout = csvComputeColumnLayout(&f.mc);
  std::vector<char> room(csvRowRoom(layout));
  // The row writer returns the end of the text it wrote, so the pair of pointers gives exactly one
  // row.
  const std::string row(room.data(), csvWriteRow3D(room.data(), f.transform.get(), layout));
  // Room for the header, one row and half of the next one.
  const std::uint64_t limit = headerSize + row.size() + row.size() / 2;
  const int status = runWithFileSizeLimit(limit, [&] {
    // A batch size of 0 writes each row as it comes, while 1 << 20 bytes is far more than two rows
    // and holds them back. The second pass finds the first pass's row already in the file, so
    // there is no room left for another.
    for (const std::size_t batch : {std::size_t{0}, std::size_t{1} << 20}) {
      csvDatasetWriter writer;
      writer.batchBytes = batch;
      csvDatasetWriterStart(writer, &f.mc, "", f.path("3d.csv").c_str(), "");
      // In the batched pass a result of 1 only means that the row was accepted, not that it is on
      // disk. The finish is the call that tells.
      const int first = csvDatasetWriterAppendFrame(writer, &f.mc, f.transform.get(), &f.renderer,
                                                    0, &f.stats, 1, 1, 1, 0);
      const int second = csvDatasetWriterAppendFrame(writer, &f.mc, f.transform.get(), &f.renderer,
                                                     0, &f.stats, 1, 1, 1, 0);
      const int finished = csvDatasetWriterFinish(writer);
      // The finish returns 0 even though the failed append already reported the loss, so a caller
      // that checks only the finish still learns of it.
      if (batch == 0 && !(first == 1 && second == 0 && finished == 0 && writer.rowsLost == 1))
        return 1;
      // Batched, both rows wait and are lost together at the finish.
      if (batch != 0 && !(first == 1 && second == 1 && finished == 0 && writer.rowsLost == 2))
        return 2;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(CsvWriter, ABatchOneFileDoesNotTakeIsTakenBackOutOfEveryFile) {
  csvFixture f("csv-batch-all-or-nothing");
  f.header();
  const std::string header2D = readFile(f.dir / "2d.csv");
  const std::string header3D = readFile(f.dir / "3d.csv");
  const csvColumnLayout layout = csvComputeColumnLayout(&f.mc);
  std::vector<char> room(csvRowRoom(layout));
  // Measuring a 2D row also counts its joints, so the counts go to a throwaway object and not to
  // the fixture's counters.
  filteringResults scratch;
  const std::size_t row2D =
      static_cast<std::size_t>(csvWriteRow2D(room.data(), &f.mc, f.transform.get(), &f.renderer,
                                             layout, &scratch) - room.data());
  const std::size_t row3D =
      static_cast<std::size_t>(csvWriteRow3D(room.data(), f.transform.get(), layout) - room.data());
  constexpr unsigned int frames = 20;
  // The 2D batch fits under the limit, the 3D batch does not.
  const std::uint64_t limit = header2D.size() + frames * row2D;
  // These two checks guard the premise: the 3D batch must overflow, but its header alone must not,
  // or the test would show nothing about batches.
  ASSERT_GT(header3D.size() + frames * row3D, limit);
  ASSERT_LE(header3D.size(), limit);
  const int status = runWithFileSizeLimit(limit, [&] {
    csvDatasetWriter writer;
    writer.batchBytes = std::size_t{1} << 20;
    csvDatasetWriterStart(writer, &f.mc, f.path("2d.csv").c_str(), f.path("3d.csv").c_str(), "");
    for (unsigned int k = 0; k < frames; k++)
      if (csvDatasetWriterAppendFrame(writer, &f.mc, f.transform.get(), &f.renderer, 0, &f.stats,
                                      1, 1, 1, 0) != 1)
        return 1;
    if (csvDatasetWriterFinish(writer) != 0) return 2;
    // Index 0 is the 2D file and 1 the 3D file. The 2D rows count as lost although they fitted,
    // because a frame must be in all requested files or in none, or the rows would no longer line
    // up.
    return writer.rowsLostIn[0] == frames && writer.rowsLostIn[1] == frames ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(f.dir / "2d.csv"), header2D);
  EXPECT_EQ(readFile(f.dir / "3d.csv"), header3D);
}

// A comma, a quote or a newline calls for quoting, and a quote inside the field is doubled. A
// plain path is left as it is.
TEST(CsvWriter, TheSourceFieldIsQuotedOnlyWhenItMustBe) {
  const std::pair<const char*, const char*> cases[] = {
      {"Motions/example.bvh", "Motions/example.bvh"},
      {"a,b.bvh", "\"a,b.bvh\""},
      {"say \"hi\".bvh", "\"say \"\"hi\"\".bvh\""},
      {"two\nlines.bvh", "\"two\nlines.bvh\""},
      {"", ""},
  };
  for (const auto& [source, field] : cases) EXPECT_EQ(csvField(source), field) << source;
  csvFixture f("csv-provenance");
  csvColumnLayout layout = csvComputeColumnLayout(&f.mc);
  // Has to come before the header is formatted and the row buffer is sized, since both depend on
  // the columns in the layout.
  csvUseProvenanceColumns(layout, "a,b.bvh");
  std::string header;
  csvFormatHeader3D(header, &f.mc, layout);
  // The first 21 characters are "source," (7), "frame," (6) and "3DX_hip," (8), so the provenance
  // columns stand ahead of the joints.
  EXPECT_EQ(header.substr(0, 21), "source,frame,3DX_hip,");
  std::vector<char> room(csvRowRoom(layout));
  // This is the largest 32-bit unsigned value, so it checks the widest such frame number. The text
  // ends in a comma because the joint values follow directly.
  char* end = csvWriteProvenance(room.data(), layout, 4294967295u);
  EXPECT_EQ(std::string(room.data(), end), "\"a,b.bvh\",4294967295,");
}

// The rows of frame fID for every requested file: appended, and the batch
// written when due, in line, or queued for the worker thread.
void appendOrQueueFrame(csvDatasetWriter& writer, csvFixture& f, unsigned int fID, bool queue) {
  // The index picks the output file, and files that were not requested are skipped.
  for (unsigned int k = 0; k < 3; k++) {
    if (!csvDatasetWriterWants(writer, k)) continue;
    if (queue)
      csvDatasetWriterQueueRow(writer, k, &f.mc, f.transform.get(), &f.renderer, fID, &f.stats);
    else
      csvDatasetWriterAppendRow(writer, k, &f.mc, f.transform.get(), &f.renderer, fID, &f.stats);
  }
  // Done once after all files have their row of this frame. Handing over or flushing inside the
  // loop could split one frame between two batches.
  if (queue)
    csvDatasetWriterHandOverQueuedRows(writer);
  else if (csvDatasetWriterBatchDue(writer))
    csvDatasetWriterFlush(writer);
}

// Frames whose rows all differ, more than one hand-over of them, so that rows
// out of order, lost or twice show.
// The same with the keypoints of a layout (a joint, a mean of two, a missing
// one) in the 2D and 3D rows and the source and frame fields in every row.
TEST(CsvWriter, RowsQueuedForTheWorkerGiveTheFilesOfRowsAppendedInLine) {
  // A writer that was never started has no columns to check, so it must answer 0 even without a
  // capture.
  ASSERT_EQ(csvDatasetWriterCanQueueRows(csvDatasetWriter{}, nullptr), 0);
  keypointLayout keypoints;
  std::string error;
  // The third keypoint names a joint this skeleton lacks, and the last one refers to an end site
  // by its column name.
  ASSERT_EQ(bvh_parseKeypointLayout("a chest\nmid chest+lhip\ngone tail\nb EndSite_lhip\n",
                                    "k.layout", keypoints, error),
            1)
      << error;
  const keypointLayout* const layouts[] = {nullptr, &keypoints};
  const std::string source = "a, \"quoted\" name.bvh";
  // The batch sizes range from one smaller than a single row, so that every frame makes a batch
  // due, to one of a megabyte that holds many rows.
  for (const keypointLayout* layout : layouts)
  for (const std::size_t batchBytes : {std::size_t{1}, std::size_t{300}, std::size_t{1} << 20}) {
    SCOPED_TRACE(batchBytes);
    SCOPED_TRACE(layout != nullptr ? "with a keypoint layout" : "joints");
    csvFixture inLine("csv-in-line");
    csvFixture background("csv-background");
    csvDatasetWriter writers[2];
    csvFixture* fixtures[2] = {&inLine, &background};
    for (unsigned int w = 0; w < 2; w++) {
      writers[w].batchBytes = batchBytes;
      fixtures[w]->header();
      csvDatasetWriterStart(writers[w], &fixtures[w]->mc, fixtures[w]->path("2d.csv").c_str(),
                            fixtures[w]->path("3d.csv").c_str(), fixtures[w]->path("bvh.csv").c_str(),
                            csvColumnChoices{layout, layout != nullptr ? &source : nullptr});
    }
    ASSERT_EQ(writers[1].layout.byKeypoint, layout != nullptr);
    ASSERT_EQ(csvDatasetWriterCanQueueRows(writers[1], &background.mc), 1);
    // Enough frames for several hand-overs, so the order between hand-overs is tested as well as
    // the order within one.
    const unsigned int frames = 3 * kQueuedFramesPerHandOver + 5;
    for (unsigned int fID = 0; fID < frames; fID++) {
      for (unsigned int w = 0; w < 2; w++) {
        // The transform is overwritten for the next frame while earlier rows may still be queued.
        // A queued row must therefore carry the values it had when it was queued, or the two sets
        // of files would differ.
        fixtures[w]->transform->joint[1].pos3D[0] = 0.25f * static_cast<float>(fID);
        fixtures[w]->transform->joint[3].pos2D[1] = 2.0f * static_cast<float>(fID);
        fixtures[w]->transform->joint[2].isOccluded = static_cast<char>(fID % 3 == 0);
        // Frames 0 and 1 of the capture take turns in the BVH rows.
        appendOrQueueFrame(writers[w], *fixtures[w], fID % 2, w == 1);
      }
    }
    // The finish has to come before the files and the counters are compared, as queued rows may
    // not have been written until then.
    EXPECT_EQ(csvDatasetWriterFinish(writers[0]), 1);
    EXPECT_EQ(csvDatasetWriterFinish(writers[1]), 1);
    for (const char* name : {"2d.csv", "3d.csv", "bvh.csv"})
      EXPECT_EQ(readFile(background.dir / name), readFile(inLine.dir / name)) << name;
    EXPECT_EQ(background.stats.invisibleJoints, inLine.stats.invisibleJoints);
  }
}

// Rows are queued only when no row can print a message on the worker: no BVH
// file, or every BVH column inside a frame and every frame held.
TEST(CsvWriter, RowsAreQueuedOnlyWhenNoRowCanPrintAMessage) {
  // Each value spoils the capture in one way that bears on whether a motion row could print a
  // message.
  enum Damage { kNone, kColumnOutsideAFrame, kFrameNotHeld, kNoBVHFile };
  for (const Damage damage : {kNone, kColumnOutsideAFrame, kFrameNotHeld, kNoBVHFile}) {
    SCOPED_TRACE(static_cast<int>(damage));
    csvFixture f("csv-can-queue");
    if (damage == kColumnOutsideAFrame)
      f.mc.jointToMotionLookup[3].channelIDMotionOffset[BVH_ROTATION_Y] = f.mc.numberOfValuesPerFrame;
    // The frame count claims 3 while the motion holds 2. The case without a motion file gets the
    // same damage, to show that it does not matter when no motion row is written.
    if (damage == kFrameNotHeld || damage == kNoBVHFile) f.mc.numberOfFrames = 3;  // two held
    csvDatasetWriter writer;
    csvDatasetWriterStart(writer, &f.mc, f.path("2d.csv").c_str(), f.path("3d.csv").c_str(),
                          damage == kNoBVHFile ? "" : f.path("bvh.csv").c_str());
    // The 2D and 3D rows alone never print.
    const int expected = damage == kNone || damage == kNoBVHFile ? 1 : 0;
    // The answer depends on the started writer as well as the capture, since the writer knows
    // which files were requested.
    EXPECT_EQ(csvDatasetWriterCanQueueRows(writer, &f.mc), expected);
  }
}

// Batches the worker writes and the file does not take are taken back out,
// and their rows count as lost by the finish.
TEST(CsvWriter, ABatchTheWorkerLosesCountsByTheFinish) {
  csvFixture f("csv-background-lost");
  f.header();
  const std::string header3D = readFile(f.dir / "3d.csv");
  const csvColumnLayout layout = csvComputeColumnLayout(&f.mc);
  std::vector<char> room(csvRowRoom(layout));
  const std::size_t row3D =
      static_cast<std::size_t>(csvWriteRow3D(room.data(), f.transform.get(), layout) - room.data());
  // Whole batches only, the last of them handed over at the finish.
  constexpr unsigned int framesPerBatch = 10;
  // Integer division rounds down, so this is the first multiple of 10 above two hand-overs. For a
  // hand-over of 16 frames it would be (32 / 10 + 1) * 10 = 40.
  constexpr unsigned int frames = (2 * kQueuedFramesPerHandOver / framesPerBatch + 1) * framesPerBatch;
  // If the frames divided evenly into hand-overs, none would be left for the finish and that path
  // would go untested.
  static_assert(frames % kQueuedFramesPerHandOver != 0);
  // The file takes its header and less than one batch.
  const std::uint64_t limit = header3D.size() + framesPerBatch * row3D - 1;
  const int status = runWithFileSizeLimit(limit, [&] {
    csvDatasetWriter writer;
    writer.batchBytes = framesPerBatch * row3D;
    csvDatasetWriterStart(writer, &f.mc, "", f.path("3d.csv").c_str(), "");
    // Frame 0 is used throughout, so all rows have the measured length and a batch is exactly ten
    // of them.
    for (unsigned int fID = 0; fID < frames; fID++) appendOrQueueFrame(writer, f, 0, true);
    if (csvDatasetWriterFinish(writer) != 0) return 1;
    return writer.rowsLostIn[1] == frames && writer.rowsLost == frames ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  // Only the header remains, so the part of a batch that did fit was removed again.
  EXPECT_EQ(readFile(f.dir / "3d.csv"), header3D);
}

TEST(CsvWriter, RadiansAreRefusedOnlyOnceAPosePassedTheFilter) {
  csvFixture f("csv-radians");
  testing::internal::CaptureStderr();
  // The fixture's pose passes all three filters, so the refusal of radians is reached. Its result
  // of -1 can be told apart from the 0 of a rejected pose.
  EXPECT_EQ(dumpBVHToCSVBody(&f.mc, f.transform.get(), &f.renderer, 0, f.path("2d.csv").c_str(),
                             "", "", &f.stats, 1, 1, 1, 1),
            -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "encodeRotationsAsRadians not implemented, please switch it off\n");
  EXPECT_FALSE(fs::exists(f.dir / "2d.csv"));
}

TEST(CsvWriter, ConcurrentWritersNeverInterleaveRows) {
  csvFixture f("csv-concurrent");
  // Written before the fork, so the children only add rows and the first line of the file is
  // certain.
  f.header();
  const std::string headerLine = readFile(f.dir / "2d.csv");
  constexpr int rowsPerWriter = 400;
  std::vector<pid_t> children;
  for (int writerIndex = 0; writerIndex < 4; writerIndex++) {
    // Each child works on its own copy of the fixture's memory, so changing the joint positions
    // there does not affect the other writers.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each writer gives its rows a recognisable, writer-specific content.
      for (unsigned int j = 0; j < 5; j++)
        f.transform->joint[j].pos2D[0] = 100.0f * static_cast<float>(writerIndex + 1);
      // The writer is started after the fork, so each child opens the file for itself, as separate
      // programs would.
      csvDatasetWriter writer;
      csvDatasetWriterStart(writer, &f.mc, f.path("2d.csv").c_str(), "", "");
      int good = 0;
      for (int row = 0; row < rowsPerWriter; row++)
        good += csvDatasetWriterAppendFrame(writer, &f.mc, f.transform.get(), &f.renderer, 0,
                                            &f.stats, 1, 1, 1, 0);
      csvDatasetWriterFinish(writer);
      // Ends the child without running destructors. A normal return would run the fixture's
      // destructor and delete the directory the other writers still use. Test failures in a child
      // do not reach the parent, so the exit code carries the result.
      _exit(good == rowsPerWriter ? 0 : 1);
    }
    children.push_back(child);
  }
  // All children must have ended before the file is read, or rows could still be missing.
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(readFile(f.dir / "2d.csv"));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line + "\n", headerLine);
  int rows = 0;
  while (std::getline(lines, line)) {
    rows++;
    // A whole row repeats one writer's x value in all five groups.
    const std::string x = line.substr(0, line.find(','));
    // The y values are still the fixture's, so only x tells the writers apart. A row of the second
    // writer starts 0.200000,0.100500,1,0.200000,0.200500,1 and a mix of two writers breaks the
    // pattern.
    std::string expected;
    for (unsigned int j = 0; j < 5; j++) {
      std::ostringstream group;
      group << x << ',' << (j == 0 ? "0.100500" : j == 1 ? "0.200500" : j == 2 ? "0.300500"
                                                : j == 3 ? "0.400500" : "0.500500")
            << ",1";
      if (j != 0) expected += ",";
      expected += group.str();
    }
    ASSERT_EQ(line, expected);
  }
  // Four writers with 400 rows each make 1600, so a row lost or written twice shows even when the
  // lines themselves are whole.
  EXPECT_EQ(rows, 4 * rowsPerWriter);
}

}  // namespace
