// The texts made from the option table: the --help text and the option
// reference docs/options.md. Both list the options group by group, in the
// order of the table within a group, with the words each takes.
#pragma once

#include <string>

#include "Ossiform/driver.h"

// The heading of a group, e.g. "Load and save".
const char* optionGroupTitle(OptionGroup group);
// The words the walk checks for a row: "none", "K" or "K, then L+N".
std::string optionNeedsText(const DriverOption& option);
// What --help prints on standard output.
std::string optionHelpText();
// The Markdown of docs/options.md.
std::string optionReferenceMarkdown();
