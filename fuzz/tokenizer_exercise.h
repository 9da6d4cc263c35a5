// One input of the tokenizer fuzz harness, shared with the test that replays
// its corpus in the normal test build.
// Splits arbitrary bytes with the delimiter sets the BVH reader uses and reads
// every word with every accessor. The sanitizers catch any read or write
// outside the text, the word list or the caller's buffers.
#pragma once

#include "TrajectoryParser/InputParser_C.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tokenizer_exercise {

struct DelimiterSet {
  unsigned int words;
  std::string_view delimiters;
};

// Header line splitter, header word splitter, motion line splitter, frame
// number splitter (the zero character is one of the motion line delimiters),
// and a record with fewer word slots than most inputs hold.
constexpr std::array<DelimiterSet, 5> kSets{{
    {4096, std::string_view(":[]\n\r", 5)},
    {4096, std::string_view(" \t\n\r", 4)},
    {10000, std::string_view(":\n\r\0", 4)},
    {10000, std::string_view(" \t\n\r", 4)},
    {2, std::string_view(" ,", 2)},
}};

inline volatile std::uint64_t sink; // keeps the reads from being optimised away

// False when the word list and the accessors disagree.
inline bool readEveryWord(InputParserC *ipc, const char *text, char keepcopy) {
  const int count = InputParser_SeperateWords(ipc, text, keepcopy);
  const unsigned int words = InputParser_GetNumberOfArguments(ipc);
  if (count < 0 || static_cast<unsigned int>(count) != words) {
    return false;
  }
  std::uint64_t total = 0;
  std::array<char, 16> small{};
  std::vector<char> large;
  for (unsigned int i = 0; i <= words; ++i) { // one past the last: a missing word
    const unsigned int length = InputParser_GetWordLength(ipc, i);
    large.assign(std::size_t{length} + 1u, '\0');
    const unsigned int copied = InputParser_GetWord(ipc, i, large.data(), static_cast<unsigned int>(large.size()));
    if (copied != length || (i < words && length == 0)) {
      return false;
    }
    total += InputParser_GetWord(ipc, i, small.data(), static_cast<unsigned int>(small.size()));
    total += InputParser_GetUpcaseWord(ipc, i, small.data(), static_cast<unsigned int>(small.size()));
    total += InputParser_GetLowercaseWord(ipc, i, large.data(), static_cast<unsigned int>(large.size()));
    total += static_cast<unsigned char>(InputParser_GetWordChar(ipc, i, 0));
    total += static_cast<unsigned char>(InputParser_GetWordChar(ipc, i, length));
    total += static_cast<std::uint64_t>(InputParser_IsEmptyWord(ipc, i));
    total += static_cast<std::uint32_t>(InputParser_GetWordInt(ipc, i));
    const float real = InputParser_GetWordFloat(ipc, i);
    std::uint32_t bits;
    std::memcpy(&bits, &real, sizeof bits);
    total += bits;
    total += static_cast<std::uint64_t>(InputParser_WordCompareAuto(ipc, i, "HIERARCHY"));
    total += static_cast<std::uint64_t>(InputParser_WordCompareNoCaseAuto(ipc, i, "xrotation"));
    total += static_cast<std::uint64_t>(InputParser_WordCompare(ipc, i, large.data(), length));
    total += static_cast<std::uint64_t>(InputParser_WordCompareNoCase(ipc, i, large.data(), length));
  }
  sink = total;
  return true;
}


// Runs one input; the reason when the tokenizer disagrees with itself, else nullptr.
inline const char *exercise(const std::uint8_t *data, std::size_t size) {
  // The reader hands C strings to the tokenizer: the text ends at the first zero byte.
  const std::string text(reinterpret_cast<const char *>(data), size);

  for (const DelimiterSet &set : kSets) {
    InputParserPtr ipc(InputParser_Create(set.words, static_cast<unsigned int>(set.delimiters.size())));
    if (!ipc) {
      return nullptr;
    }
    for (std::size_t slot = 0; slot < set.delimiters.size(); ++slot) {
      InputParser_SetDelimeter(ipc.get(), static_cast<int>(slot), set.delimiters[slot]);
    }
    if (!readEveryWord(ipc.get(), text.c_str(), 1) || !readEveryWord(ipc.get(), text.c_str(), 0)) {
      return "a word list that its accessors disagree with";
    }
    if (InputParser_SelfCheck(ipc.get()) != 1) {
      return "a tokenizer that fails its self-check";
    }
  }

  // The number rules on the whole input, as the frame parser calls them.
  std::uint64_t total = static_cast<std::uint32_t>(InputParser_IntegerRule(text));
  const double real = InputParser_RealRuleDouble(text);
  const float rounded = InputParser_RealRule(text);
  std::uint64_t realBits;
  std::memcpy(&realBits, &real, sizeof realBits);
  std::uint32_t roundedBits;
  std::memcpy(&roundedBits, &rounded, sizeof roundedBits);
  sink = total + realBits + roundedBits;

  // The text helpers on a writable copy.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  const auto capacity = static_cast<unsigned int>(buffer.size());
  const char trimmed = size > 0 ? static_cast<char>(data[0]) : ' ';
  InputParser_TrimCharacters(buffer.data(), capacity, trimmed);
  InputParser_TrimCharactersStart(buffer.data(), capacity, ' ');
  InputParser_TrimCharactersEnd(buffer.data(), capacity, '\n');
  InputParser_ClearNonCharacters(buffer.data(), capacity);
  return nullptr;
}

} // namespace tokenizer_exercise
