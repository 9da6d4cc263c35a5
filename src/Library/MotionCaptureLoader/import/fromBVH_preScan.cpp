// The pre-scan: one pass over the header that counts the joints and the
// channels, so that the header pass allocates every table once.
#include <cstdio>
#include <limits>

#include "MotionCaptureLoader/bvh_loader_messages.h"
#include "MotionCaptureLoader/import/fromBVH.h"
#include "MotionCaptureLoader/import/fromBVH_headerWords.h"

using namespace bvhReader;

// Returns 1 when both counts fit the model's fields, and 0 for a null argument, for splitters that
// could not be made or for a count beyond 32 bits. The text is rewound and linesParsed set back to
// 0 before the normal return, so that the next pass starts at the first line.
int fastBVHFileToDetermineNumberOfJointsAndMotionFields(BVH_MotionCapture* bvhMotion,
                                                        BVHTextReader* file) {
  if (bvhMotion == nullptr || file == nullptr) return 0;
  HeaderSplitters splitters;
  if (!makeHeaderSplitters(&splitters)) {
    bvhTextReaderRefuse(file, BVH_LOAD_OUT_OF_MEMORY, 0, "no room for the word splitters");
    return 0;
  }
  InputParserC* words = splitters.words.get();

  // Added up in 64 bits, so that a total past the 32-bit range is noticed at the end instead of
  // wrapping round to a small number.
  unsigned long long joints = 0;
  unsigned long long channels = 0;
  unsigned int depth = 0;
  bool atHeader = false;
  std::string_view line;
  while (bvhTextReaderNextLine(file, &line)) {
    bvhMotion->linesParsed++;
    if (splitLine(&splitters, line) == 0) continue;
    // Everything before the hierarchy line is skipped, and so is that line itself.
    if (!atHeader) {
      atHeader = isHierarchyLine(&splitters);
      continue;
    }
    if (InputParser_SeperateWords(words, splitters.text.c_str(), 1) == 0) continue;
    if (InputParser_WordCompareAuto(words, 0, "ROOT") ||
        InputParser_WordCompareAuto(words, 0, "JOINT") ||
        (InputParser_WordCompareAuto(words, 0, "End") &&
         InputParser_WordCompareAuto(words, 1, "Site"))) {
      // An end site counts as a joint: a ROOT, one JOINT and its End Site give 3.
      joints++;
    } else if (InputParser_WordCompareAuto(words, 0, "CHANNELS")) {
      channels += countedChannels(words);
    } else if (isOpeningBrace(words, line)) {
      depth++;
    } else if (isClosingBrace(words, line)) {
      // Without this check the unsigned depth would wrap below zero and the scan would run on
      // through the text.
      if (depth == 0) {
        fprintf(bvh_messageStream(), "\033[31mErroneous BVH hierarchy..\n\033[0m");
        break;
      }
      // The brace that closes the outermost block ends the scan, so the lines after it are not
      // read here. Nested ROOT, JOINT and End Site blocks take depth through 1, 2, 3, 2, 1, 0.
      if (--depth == 0) break;
    }
  }
  // Reached with open braces when the text ends early; the counts so far are still stored and
  // returned.
  if (depth != 0) fprintf(bvh_messageStream(), "\033[31mMissing } braces , atHeaderSection->%u..\n\033[0m", 0u);

  // Counts that do not fit the model's 32-bit fields cannot be represented.
  constexpr unsigned long long limit = std::numeric_limits<unsigned int>::max();
  bvhMotion->MAX_jointHierarchySize = static_cast<unsigned int>(joints > limit ? limit : joints);
  bvhMotion->motionValuesSize = static_cast<unsigned int>(channels > limit ? limit : channels);
  bvhTextReaderRewind(file);
  bvhMotion->linesParsed = 0;
  return joints <= limit && channels <= limit;
}
