/*
 * Checks the drawing of a posed skeleton as an SVG document and the clearing of old drawings out
 * of a directory. A small motion is written to a scratch directory and loaded, then given hand-set
 * projected positions, so the drawing can be compared with literal text. bvh_formatSVGFrame builds
 * the document in a string and dumpBVHToSVGFrame puts the same text in a file, which is why one
 * serves as the expected value for the other. The cleanup tests need no motion; they look at the
 * return value, the stderr text and the directory entries that remain.
 */
#include "MotionCaptureLoader/export/bvh_to_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// hip (0) with chest (1) and its end site (2), lhip (3) and its end site (4).
const char* const threeJointMotion =
    "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT chest\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n"
    "  JOINT lhip\n  {\n    OFFSET 5 -5 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 -5 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 1\nFrame Time: 0.04\n0 0 -100 0 0 0 0 0 0 0 0 0\n";

// Owns the scratch directory and the loaded capture for one test. Each test passes its own
// directory name, so their files stay apart. The 2D and 3D positions are set by hand instead of
// being projected, so the formatter's output depends on the numbers below and not on any camera
// calculation.
struct svgFixture {
  fs::path dir;
  BVH_MotionCapture mc;
  std::unique_ptr<BVH_Transform> transform = std::make_unique<BVH_Transform>();
  simpleRenderer renderer;

  explicit svgFixture(const std::string& name) : dir(makeScratchDirectory(name)) {
    writeFile(dir / "three.bvh", threeJointMotion);
    // EXPECT is used because a constructor cannot hold an ASSERT, which returns from the function.
    // The motion line must carry 12 values: 6 channels for the root and 3 for each of the two
    // joints.
    EXPECT_EQ(bvh_loadBVH((dir / "three.bvh").c_str(), &mc, 1.0f), 1);
    // The fraction shows that the size is cut and not rounded: 99.9 is expected as 99 in the
    // document.
    renderer.width = 99.9f;
    renderer.height = 50.0f;
    renderer.cameraOffsetPosition[0] = 0.5f;
    renderer.cameraOffsetPosition[1] = -0.25f;
    renderer.cameraOffsetPosition[2] = 1.125f;
    // Each matrix gets its own pattern so that a swapped matrix or a transposed row shows up in
    // the text. The model view is the identity, since k % 5 is 0 at 0, 5, 10 and 15. Negating the
    // float zero gives minus zero at index 0 of the view matrix, hence "-0.00" in the expected
    // text.
    for (unsigned int k = 0; k < 16; k++) {
      renderer.projectionMatrix.m[k] = static_cast<float>(k) + 0.5f;
      renderer.modelViewMatrix.m[k] = k % 5 == 0 ? 1.0f : 0.0f;
      renderer.viewMatrix.m[k] = -static_cast<float>(k);
      renderer.modelMatrix.m[k] = static_cast<float>(k) * 0.25f;
    }
    for (unsigned int j = 0; j < 5; j++) {
      transform->joint[j].pos2D[0] = 10.0f * static_cast<float>(j) - 5.0f;  // one off the image
      // Steps of an eighth are exact in binary, so two decimals hit true ties, which printf-style
      // output rounds to the even digit: 100.125 becomes 100.12 and 100.375 becomes 100.38.
      transform->joint[j].pos2D[1] = 100.0f + static_cast<float>(j) * 0.125f;
      transform->joint[j].pos3D[0] = static_cast<float>(j);
      transform->joint[j].pos3D[1] = 0.5f;
      transform->joint[j].pos3D[2] = -130.0f;
    }
    transform->torso.rectangle2D.x = 1.0f;
    transform->torso.rectangle2D.y = 2.0f;
    transform->torso.rectangle2D.width = 3.5f;
    transform->torso.rectangle2D.height = 4.25f;
  }
  // The capture is released here by hand, while the transform goes with its unique_ptr.
  ~svgFixture() {
    bvh_free(&mc);
    fs::remove_all(dir);
  }
};

// Starts with the quote that closes the y2 attribute, so a line in the expected text stops right
// after its last number. The same holds for the circle ending below and cy.
const char* const bone = "\" style=\"stroke:rgb(255,255,0);stroke-width:2;stroke-dasharray:10,10\" />\n";
const char* const dot =
    "\" r=\"3.00\" stroke=\"rgb(135,135,0)\" stroke-width=\"3\" fill=\"rgb(255,255,0)\" />\n";

TEST(SvgWriter, WholeDocumentOfATinyFrame) {
  svgFixture f("svg-exact");
  // Joints 2 and 4 are the end sites. An occluded joint loses its circle and gets a text line
  // instead, naming its parent and itself, but its position comment is still written. These texts
  // move down 15 units each time, here from 145 to 160.
  f.transform->joint[2].isOccluded = 1;
  f.transform->joint[4].isOccluded = 1;
  std::string document;
  bvh_formatSVGFrame(document, &f.mc, f.transform.get(), 7, &f.renderer);
  // The first piece is made a std::string so that the additions after it join text; two plain
  // literals cannot be added. The camera offset appears ten times larger: 0.5, -0.25 and 1.125
  // give 5.00, -2.50 and 11.25.
  const std::string expected =
      std::string("<svg width=\"99\" height=\"50\">\n") +
      "<rect width=\"99\" height=\"50\" style=\"fill:rgb(100,100,100);stroke-width:3;stroke:rgb(100,100,100)\" />\n"
      "<text x=\"10\" y=\"15\">Frame 7</text>\n"
      "<text x=\"10\" y=\"30\">Model Position 5.00,-2.50,11.25</text>\n"
      "<text x=\"10\" y=\"45\">Projection Matrix</text>\n"
      "<text x=\"10\" y=\"60\">0.50 1.50 2.50 3.50</text>\n"
      "<text x=\"10\" y=\"75\">4.50 5.50 6.50 7.50</text>\n"
      "<text x=\"10\" y=\"90\">8.50 9.50 10.50 11.50</text>\n"
      "<text x=\"10\" y=\"105\">12.50 13.50 14.50 15.50</text>\n"
      "<text x=\"150\" y=\"45\">ModelView Matrix</text>\n"
      "<text x=\"150\" y=\"60\">1.00 0.00 0.00 0.00</text>\n"
      "<text x=\"150\" y=\"75\">0.00 1.00 0.00 0.00</text>\n"
      "<text x=\"150\" y=\"90\">0.00 0.00 1.00 0.00</text>\n"
      "<text x=\"150\" y=\"105\">0.00 0.00 0.00 1.00</text>\n"
      "<text x=\"300\" y=\"45\">View Matrix</text>\n"
      "<text x=\"300\" y=\"60\">-0.00 -1.00 -2.00 -3.00</text>\n"
      "<text x=\"300\" y=\"75\">-4.00 -5.00 -6.00 -7.00</text>\n"
      "<text x=\"300\" y=\"90\">-8.00 -9.00 -10.00 -11.00</text>\n"
      "<text x=\"300\" y=\"105\">-12.00 -13.00 -14.00 -15.00</text>\n"
      "<text x=\"450\" y=\"45\">Model Matrix</text>\n"
      "<text x=\"450\" y=\"60\">0.00 0.25 0.50 0.75</text>\n"
      "<text x=\"450\" y=\"75\">1.00 1.25 1.50 1.75</text>\n"
      "<text x=\"450\" y=\"90\">2.00 2.25 2.50 2.75</text>\n"
      "<text x=\"450\" y=\"105\">3.00 3.25 3.50 3.75</text>\n"
      // Bones from the parent: the root's parent is itself.
      "<line x1=\"-5.00\" y1=\"100.00\" x2=\"-5.00\" y2=\"100.00" + bone +
      "<line x1=\"-5.00\" y1=\"100.00\" x2=\"5.00\" y2=\"100.12" + bone +
      "<line x1=\"5.00\" y1=\"100.12\" x2=\"15.00\" y2=\"100.25" + bone +
      "<line x1=\"-5.00\" y1=\"100.00\" x2=\"25.00\" y2=\"100.38" + bone +
      "<line x1=\"25.00\" y1=\"100.38\" x2=\"35.00\" y2=\"100.50" + bone +
      "<rect x=\"1.00\" y=\"2.00\" width=\"3.50\" height=\"4.25\" style=\"fill:blue;stroke:pink;stroke-width:5;fill-opacity:0.1;stroke-opacity:0.9\" />\n"
      "<circle cx=\"-5.00\" cy=\"100.00" + dot +
      "<!-- x=\"0.00\" y=\"0.50\" z=\"-130.00\" -->\n"
      "<circle cx=\"5.00\" cy=\"100.12" + dot +
      "<!-- x=\"1.00\" y=\"0.50\" z=\"-130.00\" -->\n"
      "<text x=\"50\" y=\"145\">Occluded chest/EndSite_chest</text>\n"
      "<!-- x=\"2.00\" y=\"0.50\" z=\"-130.00\" -->\n"
      "<circle cx=\"25.00\" cy=\"100.38" + dot +
      "<!-- x=\"3.00\" y=\"0.50\" z=\"-130.00\" -->\n"
      "<text x=\"50\" y=\"160\">Occluded lhip/EndSite_lhip</text>\n"
      "<!-- x=\"4.00\" y=\"0.50\" z=\"-130.00\" -->\n"
      "</svg>\n";
  EXPECT_EQ(document, expected);
}

// Relies on a fresh transform having its occlusion flags clear, as the fixture sets none of them.
TEST(SvgWriter, FrameWithoutOcclusionsHasNoOccludedLines) {
  svgFixture f("svg-visible");
  f.renderer.width = 1920.0f;
  f.renderer.height = 1080.0f;
  std::string document;
  bvh_formatSVGFrame(document, &f.mc, f.transform.get(), 0, &f.renderer);
  EXPECT_EQ(document.substr(0, document.find('\n')), "<svg width=\"1920\" height=\"1080\">");
  EXPECT_EQ(document.find("Occluded"), std::string::npos);
  // Counts by section: 4 lines for the svg tag, background, frame number and model position, 20
  // for four matrices of a title and four rows, 5 bones, 1 torso rectangle, a circle and a comment
  // for each of 5 joints, and the closing tag, 41 in total.
  EXPECT_EQ(std::count(document.begin(), document.end(), '\n'), 4 + 20 + 5 + 1 + 5 * 2 + 1);
}

TEST(SvgWriter, WritingTheSameFrameTwiceReplacesTheFile) {
  svgFixture f("svg-replace");
  const fs::path target = f.dir / "000007.svg";
  // Far longer than the new drawing, so a write that failed to shorten the file would leave a tail
  // of x characters and break the comparison.
  writeFile(target, std::string(100000, 'x'));  // an older, larger drawing
  ASSERT_EQ(dumpBVHToSVGFrame(target.c_str(), &f.mc, f.transform.get(), 7, &f.renderer), 1);
  ASSERT_EQ(dumpBVHToSVGFrame(target.c_str(), &f.mc, f.transform.get(), 7, &f.renderer), 1);
  std::string expected;
  bvh_formatSVGFrame(expected, &f.mc, f.transform.get(), 7, &f.renderer);
  EXPECT_EQ(readFile(target), expected);
  // Only the drawing and the motion are left: no temporary file stays behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(f.dir)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"000007.svg", "three.bvh"}));
}

// The subdirectory "absent" is not created, so the file cannot be opened. The caller learns of it
// from the 0 alone.
TEST(SvgWriter, AFileThatCannotBeCreatedGivesZeroSilently) {
  svgFixture f("svg-missing-dir");
  testing::internal::CaptureStderr();
  EXPECT_EQ(dumpBVHToSVGFrame((f.dir / "absent" / "1.svg").c_str(), &f.mc, f.transform.get(), 1,
                              &f.renderer),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SvgCleanup, RemovesOldDrawingsOfAHostileDirectoryNameWithoutAShell) {
  const fs::path base = makeScratchDirectory("svg-clean");
  // Spaces, quotes, command substitutions and a semicolon are all legal in a file name, yet a
  // shell would act on them. The name must reach the file system calls unchanged.
  const fs::path dir = base / "my drawings 'quoted' \"double\" $(touch pwned) `touch pwned2`;x";
  fs::create_directories(dir);
  writeFile(dir / "000000.svg", "a");
  writeFile(dir / "000001.svg", "b");
  // A leading dot does not protect a file: this one is expected to go, although a shell pattern
  // such as *.svg would normally skip it.
  writeFile(dir / ".hidden.svg", "c");
  writeFile(dir / "notes.txt", "keep");
  writeFile(dir / "drawing.svg.bak", "keep");
  // A directory whose name ends in .svg must survive, as must drawing.svg.bak, where .svg is not
  // the ending.
  fs::create_directories(dir / "folder.svg");
  fs::create_symlink(dir / "notes.txt", dir / "link.svg");
  // The target does not exist, so a check that follows links would miss this entry; it has to be
  // removed all the same.
  fs::create_symlink(dir / "gone.txt", dir / "dangling.svg");

  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_removeSVGFilesInDirectory(dir.c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // Links go as entries; what they name stays.
  EXPECT_EQ(names, (std::vector<std::string>{"drawing.svg.bak", "folder.svg", "notes.txt"}));
  EXPECT_EQ(readFile(dir / "notes.txt"), "keep");
  // Nothing of the name was executed anywhere.
  for (const fs::path& place : {base, dir, fs::current_path(), sourceDirectory()}) {
    EXPECT_FALSE(fs::exists(place / "pwned")) << place;
    EXPECT_FALSE(fs::exists(place / "pwned2")) << place;
  }

  // Nothing left to remove: the message, without a line end.
  testing::internal::CaptureStderr();
  // The result tells whether anything was removed, so a second run over the same directory returns
  // 0 even though folder.svg still matches by name.
  EXPECT_EQ(bvh_removeSVGFilesInDirectory(dir.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not clean svg files in " + dir.string());
  fs::remove_all(base);
}

// A directory that cannot be read gives the same 0 and the same text as one with nothing to
// remove, so a caller cannot tell the two cases apart.
TEST(SvgCleanup, MissingDirectoryGivesTheMessage) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_removeSVGFilesInDirectory("/nonexistent/ossiform/dir"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Could not clean svg files in /nonexistent/ossiform/dir");
}

}  // namespace
