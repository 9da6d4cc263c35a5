// A whole text file held in memory and split into lines in place.
//
// The file is read byte for byte (no translation of line ends) into `buffer`,
// followed by one zero byte. Splitting replaces every line terminator with a
// zero byte and records where each line starts, so a line is read by index as
// a C string that lives as long as the reader.
//
// Line rules: only line feed (10) and carriage return (13) end a line, and
// each of them ends one, so a CR LF pair gives a line and then an empty line.
// Text after the last terminator is a line of its own; a file without any
// terminator is one line. An empty file holds no line and does not load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cTextFileToMemory {
  cTextFileToMemory() = default;
  // `strings` points into `buffer`, so a copy would point into the original.
  cTextFileToMemory(const cTextFileToMemory&) = delete;
  cTextFileToMemory& operator=(const cTextFileToMemory&) = delete;
  cTextFileToMemory(cTextFileToMemory&&) = default;
  cTextFileToMemory& operator=(cTextFileToMemory&&) = default;

  const char* ptr = nullptr;        // scanning cursor (end of the last scan)
  std::vector<char> buffer;         // the file's bytes and one zero byte
  std::uint64_t bufferSize = 0;     // file size in bytes
  std::uint32_t populatedStrings = 0;
  std::uint32_t allocatedStrings = 0;
  std::uint64_t numberOfLines = 0;  // lines counted by ctftm_countNumberOfLines
  std::vector<char*> strings;       // start of each line inside `buffer`
};

// The file's bytes followed by one zero byte; empty when the file cannot be
// opened or fully read, or memory runs out. `length` receives the file size.
std::vector<char> ctftm_readFileToMemory(const char* filename, std::uint64_t* length);
// Number of lines of the loaded text (terminators, plus one for text after
// the last terminator); also stored in `numberOfLines`.
std::uint64_t ctftm_countNumberOfLines(cTextFileToMemory* reader);
// Splits the loaded text; the number of bytes scanned, 0 (with a message)
// when there is no room for lines or the text was split already.
std::uint64_t ctftm_parselines(cTextFileToMemory* reader);
// Loads and splits the file into a fresh reader; 1 on success, 0 on failure.
int ctftm_loadTextFileToMemory(cTextFileToMemory* reader, const char* filename);
std::uint64_t ctftm_getNumberOfRecords(const cTextFileToMemory* reader);
// The text of line `index`, nullptr when there is no such line.
const char* ctftm_getRecords(const cTextFileToMemory* reader, std::uint64_t index);
