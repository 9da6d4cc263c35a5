/*
 * Builds the --help text and the Markdown reference from the rows of driverOptions(), so both
 * follow the table without a second list to maintain. Each starts with the same three fixed
 * passages and then walks the options through visitGroups(), which calls back once for a group's
 * heading and once for each of its rows. The two differ in layout: help wraps each description to
 * the terminal, while the Markdown keeps every option on one table row. Nothing is stored between
 * calls; every text is built anew and returned as a string.
 */
#include "Ossiform/optionReference.h"

#include <string_view>

namespace {

// What every reader of the options needs to know first.
const char* const kIntroduction =
    "Options run one after the other, in the order given; each works on the motion\n"
    "capture as the options before it left it. After the last option the dataset\n"
    "is written when --csv or --svg asked for it. Numbers are read leniently (the\n"
    "longest numeric prefix, 0 when there is none); position and depth words are\n"
    "given in the units of the file and stored as their negated tenth. Messages are\n"
    "coloured; with NO_COLOR set to any non-empty value they come without colour codes.\n";

// This passage and its two neighbours go into both texts as they stand, without passing through
// wrapped(), so their line breaks are set by hand and a changed sentence has to be broken again
// here.
const char* const kWordsRule =
    "A word that names no option is ignored; one that begins with -- and is not a\n"
    "word of the option before it is named in a warning with the closest option\n"
    "names. The words after an option are its arguments; they are visited again\n"
    "afterwards, so a name equal to an option word also runs that option. Too few\n"
    "words after an option end the run with status 1, naming the option, the words\n"
    "it needs and how many it got.\n";

// The statuses are described by hand and not derived from the code that returns them, so a change
// to the run's exit statuses has to be repeated here.
const char* const kExitStatuses =
    "Exit status: 0 when every operation did its work; 1 after the stops (too few\n"
    "words, --haltonerror) and when any operation failed while the run went on (an\n"
    "error block, a load that failed, an output that could not be written); 2 when\n"
    "no words were given or a word named no option.\n";

// `text` broken at spaces into lines of at most `width` characters, each
// line starting with `indent` and ending with a line end. A word longer than
// the width stands on a line of its own.
std::string wrapped(std::string_view text, std::string_view indent, std::size_t width) {
  // lineLength counts the characters of the open line, indent included, and 0 means that no line
  // is open. With an indent of 6, the words "print this text and end" take it through 11, 16, 21,
  // 25 and 29.
  std::string out;
  std::size_t lineLength = 0;
  while (!text.empty()) {
    // Without a further space, find() gives npos: substr() then takes the whole rest as the word,
    // and text becomes empty, which ends the loop.
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    // Leading, doubled or trailing spaces produce empty words; skipping them makes any run of
    // spaces count as one.
    if (word.empty()) continue;
    // The added 1 is the space before the word. At width 79, a line of 74 characters still takes a
    // word of 4 (74 + 1 + 4 = 79), while one of 5 starts a new line. The first word of a line is
    // not tested, which is how an overlong word gets placed at all.
    if (lineLength > 0 && lineLength + 1 + word.size() > width) {
      out += '\n';
      lineLength = 0;
    }
    if (lineLength == 0) {
      out += indent;
      lineLength = indent.size();
    } else {
      out += ' ';
      lineLength++;
    }
    out += word;
    lineLength += word.size();
  }
  // A line is still open here unless the text held no words, in which case the result is empty,
  // without even a line end.
  if (lineLength > 0) out += '\n';
  return out;
}

// Lets visitGroups() pass over a group without rows, which would otherwise show as a heading with
// nothing below it.
bool groupHasOptions(OptionGroup group) {
  for (const DriverOption& option : driverOptions())
    if (option.group == group) return true;
  return false;
}

// Calls heading(group) for every group that has options, in the order of the
// groups, and then row(option) for each of its options in table order.
template <typename Heading, typename Row>
void visitGroups(Heading heading, Row row) {
  // The table is scanned again for each group, so the rows of a group need not stand together in
  // it. A row whose group is not in kOptionGroups would appear in neither text, so a new group has
  // to be added there as well as to optionGroupTitle().
  for (const OptionGroup group : kOptionGroups) {
    if (!groupHasOptions(group)) continue;
    heading(group);
    for (const DriverOption& option : driverOptions())
      if (option.group == group) row(option);
  }
}

}  // namespace

// The titles are string literals, so the pointer stays valid and the caller frees nothing.
const char* optionGroupTitle(OptionGroup group) {
  switch (group) {
    case OptionGroup::loadSave: return "Load and save";
    case OptionGroup::selectEdit: return "Select and edit";
    case OptionGroup::augment: return "Augment";
    case OptionGroup::filter: return "Filter";
    case OptionGroup::merge: return "Merge";
    case OptionGroup::datasetOutput: return "Dataset output";
    case OptionGroup::inverseKinematics: return "Inverse kinematics";
    case OptionGroup::camera: return "Camera";
    case OptionGroup::runControl: return "Run control";
  }
  // Reached only for a value that no case names. The callers append the result to a string, so it
  // has to be an empty string and not a null pointer.
  return "";
}

// A negative count gives "none" whatever the list says, while 0 gives "0": --testIK with -1 shows
// "none", --debug shows "0". A countWord of 0 stands for no list. --randomizeJointAngles, with 2
// and {1, 4}, gives "2, then 4+N", so with N = 3 the last name is the seventh word after the
// option.
std::string optionNeedsText(const DriverOption& option) {
  if (option.needs < 0) return "none";
  std::string text = std::to_string(option.needs);
  if (option.list.countWord != 0) text += ", then " + std::to_string(option.list.namesAfter) + "+N";
  return text;
}

// Each option takes one line with its words, followed by its description indented by six spaces.
std::string optionHelpText() {
  std::string text = "Usage: ossiform [options]\n";
  text += kIntroduction;
  text += "\n";
  text += kWordsRule;
  text += "\n";
  text += kExitStatuses;
  visitGroups(
      [&](OptionGroup group) {
        text += "\n";
        text += optionGroupTitle(group);
        text += ":\n";
      },
      [&](const DriverOption& option) {
        text += "  ";
        text += option.word;
        text += " ";
        text += option.words;
        text += "\n";
        // The width of 79 includes the six spaces of the indent, which leaves 73 characters for
        // the words of a line.
        text += wrapped(option.help, "      ", 79);
      });
  return text;
}

// The opening comment inside the text says that a test compares the reference file with this
// result, so any change of wording here, in the shared passages or in the table calls for
// rewriting that file.
std::string optionReferenceMarkdown() {
  std::string text =
      "# Command-line options\n\n"
      "<!-- Written from the option table in src/Applications/Ossiform/optionTable.cpp by\n"
      "     OSSIFORM_WRITE_OPTION_REFERENCE=1 build/tests/optionReference_test; a test fails when\n"
      "     this file and the table disagree. -->\n\n"
      "`ossiform --help` prints the same list.\n\n";
  text += kIntroduction;
  text += "\n";
  text += kWordsRule;
  text += "\n";
  text += kExitStatuses;
  text +=
      "\nThe column *Checked* gives the words that must follow the option: K fixed words,\n"
      "and for a counted list of names, then L+N (the count N read, the last of the N\n"
      "names stands L+N words after the option); none when the option checks nothing.\n";
  // Each group becomes a section with a table of its own. The heading callback writes the table's
  // header, so it has to run before the group's rows, which visitGroups() ensures.
  visitGroups(
      [&](OptionGroup group) {
        text += "\n## ";
        text += optionGroupTitle(group);
        // The header and its rule line set four columns; the row callback below has to write the
        // same number of cells.
        text += "\n\n| Option | Words | Checked | What it does |\n|---|---|---|---|\n";
      },
      [&](const DriverOption& option) {
        text += "| `";
        text += option.word;
        text += "` | ";
        // An option without words gets a blank cell, since a pair of backquotes with nothing
        // between them would show as literal characters instead of code.
        if (*option.words != 0) {
          text += "`";
          text += option.words;
          text += "`";
        }
        text += " | " + optionNeedsText(option) + " | ";
        // The description goes in unwrapped because a Markdown table row has to stay on one line.
        // For the same reason a line break or a vertical bar in a row's texts would break the
        // table.
        text += option.help;
        text += " |\n";
      });
  return text;
}
