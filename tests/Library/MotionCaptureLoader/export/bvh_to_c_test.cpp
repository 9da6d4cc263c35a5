/*
 * Checks the C declarations generated from a capture: label arrays and enumerators for its motion
 * values, joints and coordinates. Captures are loaded from strings through a scratch file, and
 * some have joint names replaced afterwards to reach spellings that need escaping or renaming. One
 * test compares the complete text; others cut it into its six blocks and compare the entries
 * between the braces. The last tests hand the text to the system's C compiler in a child process,
 * which catches errors such as repeated enumerators or broken literals, and they are skipped when
 * no compiler is found.
 */
#include "MotionCaptureLoader/export/bvh_to_c.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// A root with the usual six channels, one child and its End Site.
const char* const hipAbdomen =
    "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT abdomen\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 1\nFrame Time: 0.04\n1 2 3 4 5 6 7 8 9\n";

// The spacing is part of the expectation: entries of joints below the root start with a space from
// the second one on, and the closing brace of the first block has one too. Three joints, counting
// the End Site, give 9 entries in each 3D block, 6 in the 2D block and 3 joint numbers, while the
// first two blocks list the 9 motion values.
const char* const hipAbdomenDeclarations =
    "/**\n"
    " * @brief An array with BVH string labels\n"
    " */\n"
    "static const char * BVHOutputArrayNames[] =\n"
    "{\n"
    "\"hip_Xposition\", // 0\n"
    "\"hip_Yposition\", // 1\n"
    "\"hip_Zposition\", // 2\n"
    "\"hip_Zrotation\", // 3\n"
    "\"hip_Xrotation\", // 4\n"
    "\"hip_Yrotation\", // 5\n"
    "\"abdomen_Zrotation\", // 6\n"
    " \"abdomen_Xrotation\", // 7\n"
    " \"abdomen_Yrotation\"  // 8\n"
    " };\n\n\n\n"
    "/**\n"
    " * @brief This is a programmer friendly enumerator of joint output extracted from the BVH "
    "file.\n"
    " */\n"
    "enum BVH_Output_Joints\n"
    "{\n"
    "BVH_MOTION_HIP_XPOSITION = 0,\n"
    "BVH_MOTION_HIP_YPOSITION,//1 \n"
    "BVH_MOTION_HIP_ZPOSITION,//2 \n"
    "BVH_MOTION_HIP_ZROTATION,//3 \n"
    "BVH_MOTION_HIP_XROTATION,//4 \n"
    "BVH_MOTION_HIP_YROTATION,//5 \n"
    "BVH_MOTION_ABDOMEN_ZROTATION,//6 \n"
    "BVH_MOTION_ABDOMEN_XROTATION,//7 \n"
    "BVH_MOTION_ABDOMEN_YROTATION //8 \n"
    "};\n\n\n"
    "/**\n"
    " * @brief This is a programmer friendly enumerator to access 3D output  extracted from the "
    "BVH file.\n"
    " *  Use ./Ossiform --from dataset/headerWithHeadAndOneMotion.bvh --printc  to extract this "
    "automatically */ \n"
    "enum BVH_3D_Output_Joints\n"
    "{\n"
    "BVH_3DPOINT_HIPX,//0 \n"
    "BVH_3DPOINT_HIPY,//1 \n"
    "BVH_3DPOINT_HIPZ,//2 \n"
    "BVH_3DPOINT_ABDOMENX,//3 \n"
    "BVH_3DPOINT_ABDOMENY,//4 \n"
    "BVH_3DPOINT_ABDOMENZ,//5 \n"
    "BVH_3DPOINT_ENDSITE_ABDOMENX,//6 \n"
    "BVH_3DPOINT_ENDSITE_ABDOMENY,//7 \n"
    "BVH_3DPOINT_ENDSITE_ABDOMENZ,//8 \n"
    "};\n\n\n"
    "/**\n"
    " * @brief This is a programmer friendly enumerator to access 3D output  extracted from the "
    "BVH file.\n"
    " *  Use ./Ossiform --from dataset/headerWithHeadAndOneMotion.bvh --printc  to extract this "
    "automatically\n"
    " */\n"
    "enum BVH_2D_Output_Joints\n"
    "{\n"
    "BVH_2DPOINT_HIPX,//0 \n"
    "BVH_2DPOINT_HIPY,//1 \n"
    "BVH_2DPOINT_ABDOMENX,//2 \n"
    "BVH_2DPOINT_ABDOMENY,//3 \n"
    "BVH_2DPOINT_ENDSITE_ABDOMENX,//4 \n"
    "BVH_2DPOINT_ENDSITE_ABDOMENY,//5 \n"
    "};\n\n\n"
    "/**\n"
    " * @brief This is a programmer friendly enumerator to access 3D output  extracted from the "
    "BVH file.\n"
    " *  Use ./Ossiform --from dataset/headerWithHeadAndOneMotion.bvh --printc  to extract this "
    "automatically\n"
    " */\n"
    "enum BVH_Joint_IDs\n"
    "{\n"
    "BVH_JOINT_HIP,//0 \n"
    "BVH_JOINT_ABDOMEN,//1 \n"
    "BVH_JOINT_ENDSITE_ABDOMEN,//2 \n"
    "};\n\n\n"
    "/**\n"
    " * @brief An array with BVH string labels\n"
    " */\n"
    "static const char * BVH3DPositionalOutputArrayNames[] =\n"
    "{\n"
    "\"hip_Xposition\", // 0\n"
    "\"hip_Yposition\", // 1\n"
    "\"hip_Zposition\", // 2\n"
    "\"abdomen_Xposition\", // 3\n"
    "\"abdomen_Yposition\", // 4\n"
    "\"abdomen_Zposition\", // 5\n"
    "\"EndSite_abdomen_Xposition\", // 6\n"
    "\"EndSite_abdomen_Yposition\", // 7\n"
    "\"EndSite_abdomen_Zposition\", // 8\n"
    "};\n\n\n\n";

// Loads BVH text as the driver's --from does (load, then name normalization).
BVH_MotionCapture loadText(const std::string& text) {
  BVH_MotionCapture mc;
  const fs::path dir = makeScratchDirectory("c-in");
  writeFile(dir / "in.bvh", text);
  testing::internal::CaptureStderr();
  const int loaded = bvh_loadBVH((dir / "in.bvh").c_str(), &mc, 1.0f);
  bvh_renameJointsForCompatibility(&mc);
  testing::internal::GetCapturedStderr();
  // ASSERT macros need a function returning void, so a failed load is recorded with EXPECT and the
  // capture is returned all the same.
  EXPECT_EQ(loaded, 1) << text;
  fs::remove_all(dir);
  return mc;
}

// The six blocks of the text, each starting at its "/**" line.
std::vector<std::string> blocks(const std::string& text) {
  // Cutting keeps every character: the pieces joined together give the text again, and an empty
  // text gives no pieces. Callers check for six pieces before they use an index.
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    // The search starts one past the current marker; starting on it would find the same marker
    // again, give an empty piece and never advance.
    std::size_t next = text.find("/**\n", start + 1);
    if (next == std::string::npos) next = text.size();
    result.push_back(text.substr(start, next - start));
    start = next;
  }
  return result;
}

// The entry lines of a block: from the line after "{" to the closing line.
std::string entries(const std::string& block) {
  // The first opening brace on a line of its own and the last "};" bound the entries. Whatever
  // precedes "};" on its line is kept, which is why some expected strings below end in a single
  // space.
  const std::size_t open = block.find("\n{\n");
  const std::size_t close = block.rfind("};");
  // A block without braces returns words that no expected entry list contains, so it cannot be
  // mistaken for an empty block.
  if (open == std::string::npos || close == std::string::npos) return "missing braces";
  // Three characters, the newline, the brace and the next newline, are skipped. For an empty block
  // open + 3 equals close, and the result is an empty string.
  return block.substr(open + 3, close - open - 3);
}

TEST(CDeclarations, AreExactForARootWithAChildAndAnEndSite) {
  const BVH_MotionCapture mc = loadText(hipAbdomen);
  EXPECT_EQ(bvh_C_HeaderText(&mc), hipAbdomenDeclarations);
}

// The rows fix how entries end and how they are told apart. A last value belonging to a joint
// below the root has no comma, while the root's entries keep theirs even when they are the last.
// Labels may repeat, as "Chest_Xrotation" does three times, but enumerators may not: a repeated
// channel gets _2 at the end, and a repeated joint name gets it after the name.
TEST(CDeclarations, GiveTheMotionEntriesOfEachKindOfSkeleton) {
  // The fields cover blocks 1, 2 and 5, counted from one, which are parts[0], parts[1] and
  // parts[4] in the loop below. The other three blocks follow from the joint count and are checked
  // by counting.
  struct Case {
    const char* what;
    std::string bvh;
    const char* block1;  // entries of the labels of all motion values
    const char* block2;  // entries of their enumeration
    const char* block5;  // entries of the joint enumeration
  };
  // Every value is labelled after the channel it is, as the BVH dataset
  // columns are: the root's rotations in their declared order.
  const Case cases[] = {
      {"a root with six channels and an end site: all root entries carry commas",
       "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
       " CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
       " End Site\n {\n  OFFSET 0 1 0\n }\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5 6\n",
       "\"hip_Xposition\", // 0\n\"hip_Yposition\", // 1\n\"hip_Zposition\", // 2\n"
       "\"hip_Zrotation\", // 3\n\"hip_Xrotation\", // 4\n\"hip_Yrotation\", // 5\n",
       "BVH_MOTION_HIP_XPOSITION = 0,\nBVH_MOTION_HIP_YPOSITION,//1 \n"
       "BVH_MOTION_HIP_ZPOSITION,//2 \nBVH_MOTION_HIP_ZROTATION,//3 \n"
       "BVH_MOTION_HIP_XROTATION,//4 \nBVH_MOTION_HIP_YROTATION,//5 \n",
       "BVH_JOINT_HIP,//0 \nBVH_JOINT_ENDSITE_HIPS,//1 \n"},  // named before the renaming
      {"a root declared Z, Y, X: the root lines of a fixed Z, Y, X order",
       "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
       " CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
       " End Site\n {\n  OFFSET 0 1 0\n }\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5 6\n",
       "\"hip_Xposition\", // 0\n\"hip_Yposition\", // 1\n\"hip_Zposition\", // 2\n"
       "\"hip_Zrotation\", // 3\n\"hip_Yrotation\", // 4\n\"hip_Xrotation\", // 5\n",
       "BVH_MOTION_HIP_XPOSITION = 0,\nBVH_MOTION_HIP_YPOSITION,//1 \n"
       "BVH_MOTION_HIP_ZPOSITION,//2 \nBVH_MOTION_HIP_ZROTATION,//3 \n"
       "BVH_MOTION_HIP_YROTATION,//4 \nBVH_MOTION_HIP_XROTATION,//5 \n",
       "BVH_JOINT_HIP,//0 \nBVH_JOINT_ENDSITE_HIPS,//1 \n"},
      {"a quaternion root: W, X, Y, Z numbered 3 to 6, the entries after it counted on",
       "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
       " CHANNELS 7 Xposition Yposition Zposition Wrotation Xrotation Yrotation Zrotation\n"
       " JOINT abdomen\n {\n  OFFSET 0 10 0\n  CHANNELS 2 Zrotation Xrotation\n }\n}\n"
       "MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 1 0 0 0 8 9\n",
       "\"hip_Xposition\", // 0\n\"hip_Yposition\", // 1\n\"hip_Zposition\", // 2\n"
       "\"hip_Wrotation\", // 3\n\"hip_Xrotation\", // 4\n\"hip_Yrotation\", // 5\n"
       "\"hip_Zrotation\", // 6\n\"abdomen_Zrotation\", // 7\n \"abdomen_Xrotation\"  // 8\n ",
       "BVH_MOTION_HIP_XPOSITION = 0,\nBVH_MOTION_HIP_YPOSITION,//1 \n"
       "BVH_MOTION_HIP_ZPOSITION,//2 \nBVH_MOTION_HIP_WROTATION,//3 \n"
       "BVH_MOTION_HIP_XROTATION,//4 \nBVH_MOTION_HIP_YROTATION,//5 \n"
       "BVH_MOTION_HIP_ZROTATION,//6 \nBVH_MOTION_ABDOMEN_ZROTATION,//7 \n"
       "BVH_MOTION_ABDOMEN_XROTATION //8 \n",
       "BVH_JOINT_HIP,//0 \nBVH_JOINT_ABDOMEN,//1 \n"},
      {"a single joint without an end site",
       "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
       " CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation\n}\n"
       "MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5 6\n",
       "\"hip_Xposition\", // 0\n\"hip_Yposition\", // 1\n\"hip_Zposition\", // 2\n"
       "\"hip_Xrotation\", // 3\n\"hip_Yrotation\", // 4\n\"hip_Zrotation\", // 5\n",
       "BVH_MOTION_HIP_XPOSITION = 0,\nBVH_MOTION_HIP_YPOSITION,//1 \n"
       "BVH_MOTION_HIP_ZPOSITION,//2 \nBVH_MOTION_HIP_XROTATION,//3 \n"
       "BVH_MOTION_HIP_YROTATION,//4 \nBVH_MOTION_HIP_ZROTATION,//5 \n",
       "BVH_JOINT_HIP,//0 \n"},
      {"a last value owned by a joint that is followed by an end site and a joint without "
       "channels",
       "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
       " CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
       " JOINT a\n {\n  OFFSET 0 1 0\n  CHANNELS 1 Yrotation\n"
       "  End Site\n  {\n   OFFSET 0 1 0\n  }\n }\n"
       " JOINT b\n {\n  OFFSET 0 1 0\n  CHANNELS 0\n }\n}\n"
       "MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5 6 7\n",
       "\"hip_Xposition\", // 0\n\"hip_Yposition\", // 1\n\"hip_Zposition\", // 2\n"
       "\"hip_Zrotation\", // 3\n\"hip_Xrotation\", // 4\n\"hip_Yrotation\", // 5\n"
       "\"a_Yrotation\"  // 6\n ",
       "BVH_MOTION_HIP_XPOSITION = 0,\nBVH_MOTION_HIP_YPOSITION,//1 \n"
       "BVH_MOTION_HIP_ZPOSITION,//2 \nBVH_MOTION_HIP_ZROTATION,//3 \n"
       "BVH_MOTION_HIP_XROTATION,//4 \nBVH_MOTION_HIP_YROTATION,//5 \n"
       "BVH_MOTION_A_YROTATION //6 \n",
       "BVH_JOINT_HIP,//0 \nBVH_JOINT_A,//1 \nBVH_JOINT_ENDSITE_A,//2 \nBVH_JOINT_B,//3 \n"},
      {"a root with rotations only: numbered from 0, the child's last value without a comma",
       "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
       " CHANNELS 3 Zrotation Xrotation Yrotation\n"
       " JOINT a\n {\n  OFFSET 0 1 0\n"
       "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n }\n}\n"
       "MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5 6 7 8 9\n",
       "\"hip_Zrotation\", // 0\n\"hip_Xrotation\", // 1\n\"hip_Yrotation\", // 2\n"
       "\"a_Xposition\", // 3\n \"a_Yposition\", // 4\n \"a_Zposition\", // 5\n "
       "\"a_Zrotation\", // 6\n \"a_Xrotation\", // 7\n \"a_Yrotation\"  // 8\n ",
       "BVH_MOTION_HIP_ZROTATION = 0,\nBVH_MOTION_HIP_XROTATION,//1 \n"
       "BVH_MOTION_HIP_YROTATION,//2 \nBVH_MOTION_A_XPOSITION,//3 \n"
       "BVH_MOTION_A_YPOSITION,//4 \nBVH_MOTION_A_ZPOSITION,//5 \n"
       "BVH_MOTION_A_ZROTATION,//6 \nBVH_MOTION_A_XROTATION,//7 \n"
       "BVH_MOTION_A_YROTATION //8 \n",
       "BVH_JOINT_HIP,//0 \nBVH_JOINT_A,//1 \n"},
      {"a joint name the file repeats, a channel declared twice and an unknown channel: "
       "suffixes in declaration order, labels as the dataset columns",
       "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
       " CHANNELS 3 Xposition Yposition Zposition\n"
       " JOINT Chest\n {\n  OFFSET 0 1 0\n  CHANNELS 2 Xrotation Xrotation\n"
       "  JOINT Chest\n  {\n   OFFSET 0 1 0\n   CHANNELS 2 Xrotation Twist\n"
       "   End Site\n   {\n    OFFSET 0 1 0\n   }\n  }\n }\n}\n"
       "MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5 6 7\n",
       "\"hip_Xposition\", // 0\n\"hip_Yposition\", // 1\n\"hip_Zposition\", // 2\n"
       "\"Chest_Xrotation\", // 3\n \"Chest_Xrotation\", // 4\n \"Chest_Xrotation\", // 5\n "
       "\"Chest_no rotation channel\"  // 6\n ",
       "BVH_MOTION_HIP_XPOSITION = 0,\nBVH_MOTION_HIP_YPOSITION,//1 \n"
       "BVH_MOTION_HIP_ZPOSITION,//2 \nBVH_MOTION_CHEST_XROTATION,//3 \n"
       "BVH_MOTION_CHEST_XROTATION_2,//4 \nBVH_MOTION_CHEST_2_XROTATION,//5 \n"
       "BVH_MOTION_CHEST_2_NO_ROTATION_CHANNEL //6 \n",
       "BVH_JOINT_HIP,//0 \nBVH_JOINT_CHEST,//1 \nBVH_JOINT_CHEST_2,//2 \n"
       "BVH_JOINT_ENDSITE_CHEST,//3 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BVH_MotionCapture mc = loadText(c.bvh);
    const std::vector<std::string> parts = blocks(bvh_C_HeaderText(&mc));
    // Has to stop the test on failure, since the lines below index up to parts[5].
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(entries(parts[0]), c.block1);
    EXPECT_EQ(entries(parts[1]), c.block2);
    EXPECT_EQ(entries(parts[4]), c.block5);
    // The coordinate blocks list every joint, end sites included, all with commas.
    const std::size_t joints = mc.jointHierarchySize;
    // Each pair is a block index and its number of lines per joint: x, y, z for the 3D enumeration
    // and the 3D labels, x, y for the 2D enumeration. Three joints give 9, 6 and 9 lines.
    for (const auto& [block, perJoint] : {std::pair{2, 3u}, {3, 2u}, {5, 3u}}) {
      const std::string lines = entries(parts[block]);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), joints * perJoint) << block;
      // The names in these skeletons contain no comma, so as many commas as lines means that the
      // last entry has one too.
      EXPECT_EQ(std::count(lines.begin(), lines.end(), ','), joints * perJoint) << block;
    }
  }
}

// An empty capture and an absent one differ: the first still yields all six blocks with nothing
// between their braces, the second yields no text at all.
TEST(CDeclarations, OfAnEmptyCaptureAreSixEmptyBlocks) {
  const BVH_MotionCapture mc;
  const std::vector<std::string> parts = blocks(bvh_C_HeaderText(&mc));
  ASSERT_EQ(parts.size(), 6u);
  for (const std::string& part : parts) EXPECT_EQ(entries(part), "") << part;
  EXPECT_EQ(bvh_C_HeaderText(nullptr), "");
}

// Joint names are outside input: they must not end a string literal or make
// an enumerator that is no identifier.
TEST(CDeclarations, KeepNamesThatAreNoIdentifiersInsideTheirLiterals) {
  BVH_MotionCapture mc = loadText(hipAbdomen);
  // The name is set after loading, so neither the reader nor the renaming can alter it. It holds a
  // hyphen, a dot, a quote, a backslash and a tab, none of which may appear in an identifier.
  mc.jointHierarchy[1].jointName = "toe1-1.r\"x\\y\tz";
  const std::vector<std::string> parts = blocks(bvh_C_HeaderText(&mc));
  ASSERT_EQ(parts.size(), 6u);
  // In the literal the quote and the backslash are escaped and the tab becomes \011. An octal
  // escape ends after three digits, so the character that follows cannot be taken as part of it.
  // The hyphen and the dot stay as they are.
  EXPECT_NE(parts[0].find("\n\"toe1-1.r\\\"x\\\\y\\011z_Zrotation\", // 6\n"), std::string::npos)
      << parts[0];
  // For the enumerator each of the five characters becomes one underscore and the letters are
  // upper-cased. The value number is 6 because the root's six values come first.
  EXPECT_NE(parts[1].find("\nBVH_MOTION_TOE1_1_R_X_Y_Z_ZROTATION,//6 \n"), std::string::npos)
      << parts[1];
  EXPECT_NE(parts[4].find("\nBVH_JOINT_TOE1_1_R_X_Y_Z,//1 \n"), std::string::npos) << parts[4];
}

// Names that become equal identifiers (or equal a suffixed one) are kept
// apart in joint order, consistently in every block.
TEST(CDeclarations, KeepEqualIdentifiersApartInJointOrder) {
  BVH_MotionCapture mc = loadText(
      "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 1 Xposition\n"
      " JOINT a\n {\n  OFFSET 0 1 0\n  CHANNELS 1 Xrotation\n"
      "  JOINT b\n  {\n   OFFSET 0 1 0\n   CHANNELS 1 Xrotation\n"
      "   JOINT c\n   {\n    OFFSET 0 1 0\n    CHANNELS 1 Xrotation\n"
      "    JOINT d\n    {\n     OFFSET 0 1 0\n     CHANNELS 1 Xrotation\n"
      "    }\n   }\n  }\n }\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5\n");
  // The lines below address joints by index, so the skeleton must have loaded as the root and four
  // nested joints.
  ASSERT_EQ(mc.jointHierarchySize, 5u);
  // In joint order, arm.l becomes ARM_L. Then arm-l gives ARM_L again and takes ARM_L_2. The joint
  // really called ARM_L_2 finds that taken and becomes ARM_L_2_2. Last, "arm l" finds both ARM_L
  // and ARM_L_2 in use and becomes ARM_L_3.
  mc.jointHierarchy[1].jointName = "arm.l";
  mc.jointHierarchy[2].jointName = "arm-l";
  mc.jointHierarchy[3].jointName = "ARM_L_2";
  mc.jointHierarchy[4].jointName = "arm l";
  const std::vector<std::string> parts = blocks(bvh_C_HeaderText(&mc));
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(entries(parts[1]),
            "BVH_MOTION_HIP_XPOSITION = 0,\nBVH_MOTION_ARM_L_XROTATION,//1 \n"
            "BVH_MOTION_ARM_L_2_XROTATION,//2 \nBVH_MOTION_ARM_L_2_2_XROTATION,//3 \n"
            "BVH_MOTION_ARM_L_3_XROTATION //4 \n");
  EXPECT_EQ(entries(parts[4]),
            "BVH_JOINT_HIP,//0 \nBVH_JOINT_ARM_L,//1 \nBVH_JOINT_ARM_L_2,//2 \n"
            "BVH_JOINT_ARM_L_2_2,//3 \nBVH_JOINT_ARM_L_3,//4 \n");
  // The same suffix has to appear in the coordinate blocks. Joint 3 has two entries per joint
  // before it, so its Y is number 3 * 2 + 1 = 7.
  EXPECT_NE(parts[3].find("\nBVH_2DPOINT_ARM_L_2_2Y,//7 \n"), std::string::npos) << parts[3];
  // The strings keep the names as the dataset columns carry them.
  EXPECT_NE(parts[0].find("\"arm-l_Xrotation\", // 2\n"), std::string::npos) << parts[0];
}

// The system's C compiler, when there is one on the PATH.
std::optional<std::string> cCompiler() {
  // getenv returns a null pointer when the variable is not set, and a std::string must not be
  // built from that.
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // Without a colon, find returns npos and substr takes all that is left, so the last directory
    // needs no separate handling.
    const std::string dir = rest.substr(0, colon);
    // The directories form the outer loop, so an earlier directory on the PATH wins over a
    // preferred name in a later one.
    for (const char* name : {"cc", "gcc", "clang"}) {
      // An empty entry in PATH stands for the current directory.
      const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    if (colon == std::string::npos) break;
    rest = rest.substr(colon + 1);
  }
  return std::nullopt;
}

// Compiles `source` as C99 with every warning an error; the exit status.
int compileAsC(const std::string& compiler, const fs::path& source) {
  // fork and execl pass the arguments without a shell, so paths with spaces or special characters
  // need no quoting.
  const pid_t child = fork();
  if (child == 0) {
    // -fsyntax-only checks the text without producing an object file, and "-x c" makes the
    // language independent of the file name. The argument list must end with a null pointer of
    // pointer type, hence the cast.
    execl(compiler.c_str(), compiler.c_str(), "-std=c99", "-pedantic", "-Wall", "-Werror",
          "-fsyntax-only", "-x", "c", source.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl failed. _exit leaves without running the exit handlers or flushing
    // the stdio buffers copied from the test process, which could otherwise print its output
    // twice. 127 is the shell's customary status for a command that could not be run.
    _exit(127);
  }
  // A fork that failed reads as a program that could not be started.
  int status = child > 0 ? 0 : 127 << 8;
  // A signal can interrupt waitpid before the child has ended; the call is then simply repeated,
  // and other errors end the loop.
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A compiler killed by a signal has no exit code and gives -1, which the callers see as a
  // failure because they expect 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The declarations followed by a function that reads both arrays, so that no
// warning about unused arrays hides what the compiler says about the rest.
std::string withArraysInUse(const std::string& declarations) {
  // Both arrays are static, and -Wall reports unused static data, which -Werror would turn into a
  // failure. The function itself has external linkage, so it is not reported as unused.
  return declarations +
         "int arraysDiffer(void);\n"
         "int arraysDiffer(void) {\n"
         "  return BVHOutputArrayNames[0] != BVH3DPositionalOutputArrayNames[0];\n"
         "}\n";
}

// Writes `text` into a scratch file and compiles it; the exit status.
int compileTextAsC(const std::string& compiler, const std::string& text) {
  const fs::path dir = makeScratchDirectory("c-compile-text");
  const fs::path source = dir / "declarations.c";
  writeFile(source, text);
  // The status is fetched before the directory is removed, since the compiler reads the source
  // from there.
  const int status = compileAsC(compiler, source);
  fs::remove_all(dir);
  return status;
}

TEST(CDeclarations, OfTheExampleAndOfOddNamesCompileAsC) {
  const std::optional<std::string> compiler = cCompiler();
  if (!compiler) GTEST_SKIP() << "no C compiler on the PATH";
  BVH_MotionCapture example = loadText(readFile(exampleMotion()));
  BVH_MotionCapture odd = loadText(hipAbdomen);
  // The name combines a quote, a backslash and a control character, which would break the string
  // literal if copied unchanged, with a hyphen and a dot, which would break the enumerators.
  odd.jointHierarchy[1].jointName = "a\"b\\c-d.e\x01";
  const fs::path dir = makeScratchDirectory("c-compile");
  for (const BVH_MotionCapture* mc : {&example, &odd}) {
    const fs::path source = dir / "declarations.c";
    // The added function names one entry from each enumeration and both arrays, so it compiles
    // only if all of them are declared. It needs a root that is called hip after the renaming and
    // has an Xposition channel, which both captures have. The casts make the sum plain int
    // arithmetic instead of mixing enumeration types.
    writeFile(source, bvh_C_HeaderText(mc) +
                          "int firstJoint(void);\n"
                          "int firstJoint(void) {\n"
                          "  return (int)BVH_JOINT_HIP + (int)BVH_MOTION_HIP_XPOSITION +\n"
                          "         (int)BVH_3DPOINT_HIPX + (int)BVH_2DPOINT_HIPX +\n"
                          "         (BVHOutputArrayNames[0] != BVH3DPositionalOutputArrayNames[0]);\n"
                          "}\n");
    // On failure the whole source is printed, so the compiler's message can be matched to its
    // text. The next capture overwrites the same file.
    EXPECT_EQ(compileAsC(*compiler, source), 0) << readFile(source);
  }
  fs::remove_all(dir);
}

// C puts all enumerators of a file into one scope, so two equal names in any of the enumerations
// are an error that compiling reveals. These roots have no position channels and therefore no
// BVH_MOTION_HIP_XPOSITION, so the text is completed with withArraysInUse instead of the function
// used in the test above.
TEST(CDeclarations, OfMergedNamesAndOfARootWithRotationsOnlyCompileAsC) {
  const std::optional<std::string> compiler = cCompiler();
  if (!compiler) GTEST_SKIP() << "no C compiler on the PATH: the declarations were not compiled";
  const std::string skeletons[] = {
      // Chest and Chest2 both become chest; the first value after the
      // root's is the last one of the frame.
      "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Xrotation Yrotation\n"
      " JOINT Chest\n {\n  OFFSET 0 1 0\n"
      "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
      "  JOINT Chest2\n  {\n   OFFSET 0 1 0\n   CHANNELS 2 Yrotation Yrotation\n"
      "   End Site\n   {\n    OFFSET 0 1 0\n   }\n  }\n }\n}\n"
      "MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5 6 7 8 9 10 11\n",
      // The root holds only rotations and its child the last value.
      "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Xrotation Yrotation\n"
      " JOINT a\n {\n  OFFSET 0 1 0\n"
      "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n }\n}\n"
      "MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5 6 7 8 9\n",
  };
  for (const std::string& skeleton : skeletons) {
    const BVH_MotionCapture mc = loadText(skeleton);
    const std::string text = withArraysInUse(bvh_C_HeaderText(&mc));
    // The generated text goes into the failure message because the scratch file is already gone by
    // then.
    EXPECT_EQ(compileTextAsC(*compiler, text), 0) << text;
  }
}

TEST(CDeclarationsRealData, OfEveryFileCompileAsC) {
  OSSIFORM_REQUIRE_REAL_DATA(dataDir);
  const std::optional<std::string> compiler = cCompiler();
  if (!compiler) GTEST_SKIP() << "no C compiler on the PATH: the declarations were not compiled";
  unsigned int files = 0;
  for (const auto& entry : fs::directory_iterator(dataDir)) {
    if (entry.path().extension() != ".bvh") continue;
    SCOPED_TRACE(entry.path().string());
    // The file is read as text and loaded through a scratch copy, so it takes the same path as the
    // skeletons in strings, renaming included.
    const BVH_MotionCapture mc = loadText(readFile(entry.path()));
    const std::string text = withArraysInUse(bvh_C_HeaderText(&mc));
    EXPECT_EQ(compileTextAsC(*compiler, text), 0) << text;
    files++;
  }
  // Requires at least one .bvh file, so that an empty directory does not count as a pass.
  EXPECT_GT(files, 0u);
}

}  // namespace
