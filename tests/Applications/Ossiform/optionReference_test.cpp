// The texts made from the option table: --help groups every option by task
// with its words, docs/options.md is the same table in Markdown and must be
// in sync with it, and every row declares its group and the words the walk
// checks.
#include "Ossiform/optionReference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "support/test_support.h"

namespace {

const std::filesystem::path kReference = "docs/options.md";

TEST(OptionReference, DocsOptionsIsWrittenFromTheTable) {
  const std::filesystem::path path = ossiform_test::sourceDirectory() / kReference;
  const char* write = std::getenv("OSSIFORM_WRITE_OPTION_REFERENCE");
  if (write != nullptr && *write != 0) ossiform_test::writeFile(path, optionReferenceMarkdown());
  EXPECT_EQ(ossiform_test::readFile(path), optionReferenceMarkdown())
      << kReference << " is out of date: run OSSIFORM_WRITE_OPTION_REFERENCE=1 "
      << "build/tests/optionReference_test and commit the file";
}

TEST(OptionReference, EveryRowHasOneGroupAndAListInsideItsWords) {
  std::set<std::string> seen;
  for (const DriverOption& option : driverOptions()) {
    SCOPED_TRACE(option.word);
    EXPECT_TRUE(seen.insert(option.word).second) << "option word twice in the table";
    EXPECT_STRNE(optionGroupTitle(option.group), "");
    EXPECT_STRNE(option.help, "");
    if (option.list.countWord != 0) {
      // The count is one of the fixed words the first stage checks, and the
      // names follow it.
      EXPECT_GE(option.needs, static_cast<int>(option.list.countWord));
      EXPECT_GE(option.list.namesAfter, option.list.countWord);
    }
  }
}

TEST(OptionReference, HelpShowsTheGroupsInTaskOrderWithTheirOptions) {
  const ossiform_test::ProgramResult help = ossiform_test::runOssiform({"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(help.out, optionHelpText());
  // The nine headings, in this order.
  const char* const headings[] = {"\nLoad and save:\n",
                                  "\nSelect and edit:\n",
                                  "\nAugment:\n",
                                  "\nFilter:\n",
                                  "\nMerge:\n",
                                  "\nDataset output:\n",
                                  "\nInverse kinematics:\n",
                                  "\nCamera:\n",
                                  "\nRun control:\n"};
  std::size_t previous = 0;
  for (const char* heading : headings) {
    const std::size_t at = help.out.find(heading);
    ASSERT_NE(at, std::string::npos) << heading;
    EXPECT_GT(at, previous) << heading;
    previous = at;
  }
  // An option stands under its own heading: between it and the next one.
  struct Placed {
    const char* line;
    const char* heading;
    const char* nextHeading;
  };
  const Placed placed[] = {
      {"  --from FILE\n", "\nLoad and save:\n", "\nSelect and edit:\n"},
      {"  --selectJoints ENDSITES N JOINT...\n", "\nSelect and edit:\n", "\nAugment:\n"},
      {"  --randomize2D MIN_DEPTH", "\nAugment:\n", "\nFilter:\n"},
      {"  --filterout X Y Z", "\nFilter:\n", "\nMerge:\n"},
      {"  --merge FILE RULES\n", "\nMerge:\n", "\nDataset output:\n"},
      {"  --csv DIR FILE KIND\n", "\nDataset output:\n", "\nInverse kinematics:\n"},
      {"  --mt \n", "\nInverse kinematics:\n", "\nCamera:\n"},
      {"  --renderingConfiguration rX", "\nCamera:\n", "\nRun control:\n"},
      {"  --haltonerror \n", "\nRun control:\n", nullptr},
  };
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.line);
    const std::size_t at = help.out.find(p.line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, help.out.find(p.heading));
    if (p.nextHeading != nullptr) {
      EXPECT_LT(at, help.out.find(p.nextHeading));
    }
  }
  // Descriptions are wrapped to fit a terminal of 80 columns; the line of
  // words above each stays whole.
  std::size_t start = 0;
  while (start < help.out.size()) {
    const std::size_t end = help.out.find('\n', start);
    const std::string line = help.out.substr(start, end - start);
    if (line.rfind("      ", 0) == 0) {
      EXPECT_LE(line.size(), 80u) << line;
    }
    start = end + 1;
  }
}

TEST(OptionReference, ChecksShowTheTwoStagesOfACountedList) {
  const std::string markdown = optionReferenceMarkdown();
  for (const char* row :
       {"| `--selectJoints` | `ENDSITES N JOINT...` | 2, then 2+N |",
        "| `--randomizeJointAngles` | `N START END CHANNEL JOINT...` | 2, then 4+N |",
        "| `--eraseJoints` | `N JOINT...` | 1, then 1+N |", "| `--probefilter` | `X Y Z",
        "| `--renderingConfiguration` | "})
    EXPECT_NE(markdown.find(row), std::string::npos) << row;
  EXPECT_NE(markdown.find("` | none | "), std::string::npos);
  EXPECT_NE(
      markdown.find("| `--renderingConfiguration` | `rX rY rZ T0 T1 T2 fX fY cX cY k1 k2 k3 p1 "
                    "p2 WIDTH HEIGHT` | 17 |"),
      std::string::npos);
}

}  // namespace
