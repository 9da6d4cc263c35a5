// End-to-end runs of --to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// The nine numbers of the single frame follow the channel order: position 1 2 3 and Z, X, Y
// rotations 10 20 30 for Hips, then Z, X, Y rotations 4 5 6 for Spine. The numbers expected in the
// scripts are derived from these.
const char* const tinyBVH =
    "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\n"
    "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "JOINT Spine\n{\nOFFSET 0 8 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n"
    "End Site\n{\nOFFSET 0 6 0\n}\n}\n}\n"
    "MOTION\nFrames: 1\nFrame Time: 0.04\n1 2 3 10 20 30 4 5 6\n";

TEST(ToOption, WritesBothScriptsAndCreatesTheScenesDirectory) {
  const fs::path dir = makeScratchDirectory("to-option");
  writeFile(dir / "tiny.bvh", tinyBVH);
  writeFile(dir / "rules.txt", "JOINT_ASSOCIATION(hip,Hips)\nJOINT_ASSOCIATION_SAME(abdomen)\n");
  // The program runs inside the scratch directory with relative names, so the headers can be
  // compared without a path that changes from run to run.
  const ProgramResult run =
      runOssiform({"--from", "tiny.bvh", "--to", "rules.txt", "spheres.conf"}, dir);
  EXPECT_EQ(run.status, 0);
  // The association report goes to stderr and leaves standard output empty.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Associating #0 `hip` => `Hips` \nAssociating #1 `abdomen` => "
                         "`abdomen` \n2 Associations\n"),
            std::string::npos);
  const std::string tri = readFile(dir / "Scenes/bvhTRI.conf");
  // rfind with position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(tri.rfind("#Auto generated using Ossiform to render file : tiny.bvh to scene : "
                      "Scenes/bvhTRI.conf\n#docs/scene-scripts.md\n",
                      0),
            0u);
  // Rotations are written negated and in the order X, Y, Z. The root's 10 20 30, read as Z, X, Y,
  // become -20, -30, -10, and the 4 5 6 of the second joint become -5, -6, -4.
  EXPECT_NE(tri.find("MOVE(floor,0,-19.231,1700.00,2699.735,0.0,0.0,0.0,0.0)\n"
                     "#Root joint euler angle order ZXY\n"
                     "MOVE(human,0,-10.00,1680.00,4030.00,-20.00000,-30.00000,-10.00000)\n"
                     "#ALREADY SET POSE(human,0,Hips,-20.0000,-30.0000,-10.0000)\n"
                     "POSE(human,0,abdomen,-5.0000,-6.0000,-4.0000)\n\n\n"),
            std::string::npos);
  const std::string spheres = readFile(dir / "spheres.conf");
  EXPECT_EQ(spheres.rfind("#Auto generated using Ossiform to render file : tiny.bvh to scene : "
                          "spheres.conf\n",
                          0),
            0u);
  // The sphere script takes the root position 1 2 3 unchanged.
  EXPECT_NE(spheres.find("POS(s0,0,1.0000,2.0000,3.0000,0,0,0,0)\n"), std::string::npos);
  // Only the two scripts were written: no temporary files are left.
  unsigned int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 4u);  // tiny.bvh, rules.txt, spheres.conf, Scenes/bvhTRI.conf
  fs::remove_all(dir);
}

TEST(ToOption, WithoutAssociationsTheBodyGetsTheFixedMove) {
  const fs::path dir = makeScratchDirectory("to-noassoc");
  writeFile(dir / "tiny.bvh", tinyBVH);
  const ProgramResult run =
      runOssiform({"--from", "tiny.bvh", "--to", "absent.txt", "spheres.conf"}, dir);
  EXPECT_EQ(run.status, 0);
  // A missing rules file is only a warning, in yellow, and the status stays 0.
  EXPECT_NE(run.err.find("\033[33mabsent.txt: No such file or directory: the scene scripts are "
                         "written without joint associations\n\033[0m"),
            std::string::npos)
      << run.err;
  const std::string tri = readFile(dir / "Scenes/bvhTRI.conf");
  // Without associations there is no POSE line at all, and the root's own position and angles do
  // not appear in the MOVE line.
  EXPECT_EQ(tri.find("POSE"), std::string::npos);
  EXPECT_NE(tri.find("MOVE(human,0,58.44,848.85,2105.70,90.00,0.00,0.00)\n\n\n"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "spheres.conf"));
  fs::remove_all(dir);
}

TEST(ToOption, ScriptsThatCannotBeWrittenAreReported) {
  const fs::path dir = makeScratchDirectory("to-fail");
  writeFile(dir / "tiny.bvh", tinyBVH);
  // A plain file that already has the name Scenes makes it impossible to create the directory.
  writeFile(dir / "Scenes", "a file where the directory should be");
  // --haltonerror comes first and --print last, so the printed dataset shows that failed scripts
  // do not halt the run even with the switch on.
  const ProgramResult run =
      runOssiform({"--haltonerror", "--from", "tiny.bvh", "--to", "absent.txt",
                   "missing/spheres.conf", "--print"},
                  dir);
  // The scripts that could not be written fail the run; they do not stop it.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("\033[31mCould not create the directory Scenes for the scene script "
                         "Scenes/bvhTRI.conf\n\033[0m"),
            std::string::npos);
  // Only Scenes is created on demand; the directory of the second script has to exist already.
  EXPECT_NE(run.err.find("\033[31mCould not write the scene script missing/spheres.conf\n\033[0m"),
            std::string::npos);
  EXPECT_NE(run.out.find("Printing BVH dataset"), std::string::npos);  // the run went on
  EXPECT_EQ(readFile(dir / "Scenes"), "a file where the directory should be");
  // --to needs two words, so a single one ends with status 1.
  EXPECT_EQ(runOssiform({"--to", "absent.txt"}, dir).status, 1);
  fs::remove_all(dir);
}

}  // namespace
