// InputParserC: a small word tokenizer.
//
// A record holds a set of delimiter characters and, after a split, the list of
// words of the text last split (start and length of each word in that text).
// Words are maximal runs of non-delimiter characters, so runs of delimiters
// never produce empty words. Accessors read a word by its number and never
// reach past the text: a missing word reads as length 0, integer 0, real 0.
//
// Contract of every operation below: a null record, or a record whose guard
// values, word list or delimiter list are inconsistent, answers 0 (the check
// says on standard error what is wrong). Texts are C strings and may hold any
// byte; the first zero byte ends the text.
//
// The word list grows when a text holds more words than the record was
// created for, so `tokens_max` is a starting capacity, not a limit. Once the
// record has grown, splitting allocates nothing (the own copy of the text is
// reused as well).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct guard_byte {
  unsigned int checksum;
};

struct tokens {
  unsigned int token_start;
  unsigned int length;
};

// Value of the four guard fields of a live record.
inline constexpr unsigned int INPUTPARSER_GUARD_VALUE = 66666;

struct InputParserC {
  guard_byte guardbyte1{};
  unsigned int str_length = 0;       // length of the text last split
  unsigned char local_allocation = 0; // 1 when `str` is the record's own copy
  const char *str = nullptr;          // the text last split
  std::string str_copy;               // storage of the own copy
  guard_byte guardbyte2{};

  // Reserved; no operation uses containers.
  unsigned short cur_container_count = 0;
  unsigned short max_container_count = 0;
  const char *container_start = nullptr;
  const char *container_end = nullptr;

  unsigned short cur_delimeter_count = 0; // delimiters in use (slots 0 ..)
  unsigned short max_delimeter_count = 0; // delimiter slots allocated
  std::vector<char> delimeters;           // max_delimeter_count + 1 bytes
  guard_byte guardbyte3{};

  unsigned int tokens_max = 0;   // capacity of `tokenlist` in words
  unsigned int tokens_count = 0; // words found by the last split
  std::vector<tokens> tokenlist; // tokens_max + 1 entries
  guard_byte guardbyte4{};
};

// A new record for `max_string_count` words (the list grows beyond it when
// needed) and `max_delimiter_count` delimiter slots (at most 65535), holding
// the default delimiters; nullptr, with a message, when it cannot be made.
InputParserC *InputParser_Create(unsigned int max_string_count, unsigned int max_delimiter_count);
// Releases the record, its word list, delimiters and own copy; nullptr is fine.
void InputParser_Destroy(InputParserC *ipc);

// RAII holder so callers never leak a record.
struct InputParserDeleter {
  void operator()(InputParserC *ipc) const { InputParser_Destroy(ipc); }
};
using InputParserPtr = std::unique_ptr<InputParserC, InputParserDeleter>;

// Stores the character in slot `num` when 0 <= num < max_delimeter_count; 1 then, else 0.
int InputParser_SetDelimeter(InputParserC *ipc, int num, char tmpdelimeter);
// The character of slot `num`, 0 for a slot that does not exist.
char InputParser_GetDelimeter(InputParserC *ipc, int num);
// Slot 0 line feed, 1 ',', 2 '=', 3 '(', 4 ')', every further slot line feed;
// all slots in use.
int InputParser_DefaultDelimeters(InputParserC *ipc);
// 1 for a sound record; 0, with a report on standard error, for a damaged one.
int InputParser_SelfCheck(InputParserC *ipc);

// Splits the text into words and returns their number. A damaged record, an
// absent or an empty text gives 0 and leaves the previous split in place.
// With `keepcopy` non-zero the record splits its own copy of the text;
// with 0 it keeps pointing at the caller's text, which must outlive the words.
int InputParser_SeperateWords(InputParserC *ipc, const char *inpt, char keepcopy);
int InputParser_SeperateWordsCC(InputParserC *ipc, const char *inpt, char keepcopy);
int InputParser_SeperateWordsUC(InputParserC *ipc, unsigned char *inpt, char keepcopy);

unsigned int InputParser_GetNumberOfArguments(InputParserC *ipc);
// Length of word `num`, 0 for a missing word.
unsigned int InputParser_GetWordLength(InputParserC *ipc, unsigned int num);
// Copies word `num` and a terminating zero into `wheretostore` and returns its
// length; 0 and no copy when the word is missing or storagesize <= its length.
unsigned int InputParser_GetWord(InputParserC *ipc, unsigned int num, char *wheretostore,
                                 unsigned int storagesize);
// As InputParser_GetWord, the copy turned to upper / lower case (ASCII letters).
unsigned int InputParser_GetUpcaseWord(InputParserC *ipc, unsigned int num, char *wheretostore,
                                       unsigned int storagesize);
unsigned int InputParser_GetLowercaseWord(InputParserC *ipc, unsigned int num, char *wheretostore,
                                          unsigned int storagesize);
// Character `pos` of word `num`, 0 when there is none.
char InputParser_GetWordChar(InputParserC *ipc, unsigned int num, unsigned int pos);
// 1 when word `num` is missing or holds only spaces, line feeds and carriage returns.
int InputParser_IsEmptyWord(InputParserC *ipc, unsigned int num);

// 1 when word `num` equals the text exactly (same length, same bytes).
int InputParser_WordCompare(InputParserC *ipc, unsigned int num, const char *word, unsigned int wordsize);
int InputParser_WordCompareAuto(InputParserC *ipc, unsigned int num, const char *word);
// The same, ASCII letters compared without regard to case.
int InputParser_WordCompareNoCase(InputParserC *ipc, unsigned int num, const char *word,
                                  unsigned int wordsize);
int InputParser_WordCompareNoCaseAuto(InputParserC *ipc, unsigned int num, const char *word);

// Word `num` read by InputParser_IntegerRule, 0 for a missing word.
signed int InputParser_GetWordInt(InputParserC *ipc, unsigned int num);
// Word `num` read by InputParser_RealRule, 0 for a missing word.
float InputParser_GetWordFloat(InputParserC *ipc, unsigned int num);

// Text helpers working in place on a buffer of `textlength` bytes holding a
// C string (the text ends at its first zero byte, or at the buffer's end).
// Each returns the new length of the text and writes a terminating zero when
// the text became shorter. A null text gives 0.
// Removes every leading occurrence of `character`.
unsigned int InputParser_TrimCharactersStart(char *text, unsigned int textlength, char character);
// Removes every trailing occurrence of `character`.
unsigned int InputParser_TrimCharactersEnd(char *text, unsigned int textlength, char character);
// Both of the above.
unsigned int InputParser_TrimCharacters(char *text, unsigned int textlength, char character);
// Removes every byte that is not a printable ASCII character (space to '~').
unsigned int InputParser_ClearNonCharacters(char *text, unsigned int textlength);

// Version of the tokenizer: " 0.362".
const char *InputParserC_Version();

// The number rules, usable without a record.
//
// Integer rule: the characters are visited from the last to the first; each
// digit adds its value times a power of ten that grows by one step per digit
// (other characters are skipped, so " 100" and "1a00" read 100, "1.5" reads
// 15). While no sign was met, '+' ends the sign search and '-' ends it and
// makes the result negative ("5-" reads -5, "-+5" reads 5). Arithmetic wraps
// modulo 2^32, so every word has a defined result.
signed int InputParser_IntegerRule(std::string_view word);
// Real rule: the longest prefix that is a decimal real number (leading white
// space skipped, optional sign, fraction and exponent; no hexadecimal, "inf"
// or "nan"), 0 when there is none. Out of range values give +-infinity or
// +-0 (or the nearest denormal) as strtod does.
double InputParser_RealRuleDouble(std::string_view word);
// The same rounded to the nearest float (ties to even); values that round
// beyond the largest float give +-infinity.
float InputParser_RealRule(std::string_view word);
// Whether the whole word is one number of the kind the integer rule
// (`real` false: optional white space, an optional sign, digits) or the real
// rule (`real` true: also a fraction and an exponent) reads. "inf", "nan",
// "abc" and "12abc", which the rules read all the same, are not.
bool InputParser_IsWholeNumber(std::string_view word, bool real);
