// The motion pass: one scan of the text after the header, each line looked at
// once; the Frames and Frame Time lines set the motion, a frame line's
// numbers are read as its end is searched.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "MotionCaptureLoader/bvh_loader_messages.h"
#include "MotionCaptureLoader/import/fromBVH.h"
#include "MotionCaptureLoader/import/fromBVH_frameText.h"
#include "MotionCaptureLoader/import/fromBVH_motionStorage.h"
#include "MotionCaptureLoader/import/fromBVH_parallelFrames.h"
#include "TrajectoryParser/InputParser_C.h"

using namespace bvhReader;

namespace {

// The digits of a Frames count as a number, saturated at 2^64 - 1.
std::uint64_t frameCountDigits(std::string_view word) {
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') continue;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10u) return UINT64_MAX;
    value = value * 10u + digit;
  }
  return value;
}

// Whether a Frames count without a minus sign is above 2^32 - 1, where the
// integer rule would wrap it around to a small count.
bool frameCountOverflows(std::string_view word) {
  if (word.find('-') != std::string_view::npos) return false;
  return frameCountDigits(word) > UINT32_MAX;
}

// The next word of a line split at the line delimiters, searched from
// `*position`; empty when the line holds no further word.
std::string_view nextMotionWord(std::string_view line, std::size_t* position) {
  std::size_t i = *position;
  const std::size_t n = line.size();
  while (i < n && isMotionDelimiter(line[i])) i++;
  const std::size_t start = i;
  while (i < n && !isMotionDelimiter(line[i])) i++;
  *position = i;
  return line.substr(start, i - start);
}

// Whether the word of the line that starts at `start` is exactly `keyword`.
bool motionWordIs(std::string_view line, std::size_t start, std::string_view keyword) {
  const std::string_view rest = line.substr(start);
  return rest.starts_with(keyword) &&
         (rest.size() == keyword.size() || isMotionDelimiter(rest[keyword.size()]));
}

// Stores the numbers of one frame as frame numberOfFramesEncountered, or
// reports the text when its count is wrong, and returns where the text ended
// (see readFrameNumbers). The words of a stored frame that are not wholly a
// finite number are counted in `file` (when given) as on the current line.
// Storage must exist.
template <bool endsAtLineDelimiter>
const char* storeFrameText(BVH_MotionCapture* bvhMotion, const char* first, const char* last,
                           BVHTextReader* file) {
  const unsigned int expected = bvhMotion->numberOfValuesPerFrame;
  // The numbers go straight into their frame when the frame is one of the
  // declared ones; lines beyond the declared frames are only counted.
  const unsigned long long frameEnd =
      (static_cast<unsigned long long>(bvhMotion->numberOfFramesEncountered) + 1) * expected;
  const bool stored = frameEnd <= bvhMotion->motionValuesSize &&
                      frameEnd <= bvhMotion->motionValues.size();
  float* frame = stored ? bvhMotion->motionValues.data() + (frameEnd - expected) : nullptr;
  const unsigned int storable = frame != nullptr ? expected : 0;
  unsigned int count = 0;
  OddNumberWords odd;
  last = readFrameNumbers<endsAtLineDelimiter>(first, last, frame, storable, &count, &odd);

  if (count == expected) {
    bvhMotion->numberOfFramesEncountered++;
    if (odd.count != 0 && file != nullptr) {
      const std::string_view word(odd.first, static_cast<std::size_t>(odd.firstEnd - odd.first));
      bvhTextReaderNoteOddNumbers(file, odd.count, bvhMotion->linesParsed, word,
                                  InputParser_RealRule(word));
    }
  } else {
    if (frame != nullptr) std::fill(frame, frame + expected, 0.0f);
    fprintf(bvh_messageStream(), "Motion Expected had %u parameters we received %u\n", expected, count);
    fprintf(bvh_messageStream(), "Unexpected line num (%u)  :\n", bvhMotion->linesParsed);
    const std::string copy(first, static_cast<std::size_t>(last - first));
    fprintf(bvh_messageStream(), "%s\n", copy.c_str());
  }
  return last;
}

}  // namespace

int pushNewBVHMotionState(BVH_MotionCapture* bvhMotion, std::string_view text) {
  if (bvhMotion == nullptr) return 0;
  if (bvhMotion->motionValues.empty() || bvhMotion->motionValuesSize == 0) {
    fprintf(bvh_messageStream(), "Cannot pushNewBVHMotionState without space to store new information\n");
    return 0;
  }
  const std::size_t terminator = text.find('\0');
  if (terminator != std::string_view::npos) text = text.substr(0, terminator);

  storeFrameText<false>(bvhMotion, text.data(), text.data() + text.size(), nullptr);
  return 1;
}

int readBVHMotion(BVH_MotionCapture* bvhMotion, BVHTextReader* file) {
  if (bvhMotion == nullptr || file == nullptr) return 0;
  const char* const begin = file->text.data();
  const char* const end = begin + file->text.size();
  const char* p = begin + std::min(file->position, file->text.size());
  // Where the frames of the latest Frames line may start.
  const char* framesFrom = p;
  int atMotionSection = 0;
  bool allocated = !bvhMotion->motionValues.empty();
  bool allocationFailed = false;
  bool readInParallel = false;
  // One scan of the motion: each line is looked at once, a frame line's
  // numbers are read as its end is searched.
  while (!allocationFailed && p < end) {
    const char* const lineStart = p;
    bvhMotion->linesParsed++;
    const char* word = lineStart;
    while (word < end && *word != '\n' && isMotionDelimiter(*word)) word++;
    if (word == end || *word == '\n') {  // no word on this line
      p = endOfLine(word, end);
      continue;
    }
    const bool mayBeKeyword = !atMotionSection || *word == 'F';
    if (mayBeKeyword) {
      const char* const lineEnd = endOfLine(word, end);
      const std::string_view line(lineStart, static_cast<std::size_t>(lineEnd - lineStart));
      std::size_t position = static_cast<std::size_t>(word - lineStart);
      if (!atMotionSection) {
        atMotionSection = motionWordIs(line, position, "MOTION");
        framesFrom = lineEnd;
        p = lineEnd;
        continue;
      }
      if (motionWordIs(line, position, "Frames")) {
        nextMotionWord(line, &position);
        const std::string_view count = nextMotionWord(line, &position);
        if (frameCountOverflows(count)) {
          // Read modulo 2^32 the count would name a few of the frames.
          bvhTextReaderRefuse(file, BVH_LOAD_MALFORMED, bvhMotion->linesParsed,
                              "the Frames count " + std::to_string(frameCountDigits(count)) +
                                  " does not fit: a capture holds at most 4294967295 frames");
          bvhMotion->numberOfFrames = 0;
          allocationFailed = true;
          break;
        }
        bvhMotion->numberOfFrames = static_cast<unsigned int>(InputParser_IntegerRule(count));
        framesFrom = lineEnd;
        if (allocated) {
          fprintf(bvh_messageStream(),
                  "Motion values allocation was dirty when we reached the new Frames declaration\n");
          bvhMotion->motionValues = {};
          bvhMotion->motionValuesSize = 0;
          allocated = false;
        }
        p = lineEnd;
        continue;
      }
      if (motionWordIs(line, position, "Frame Time")) {
        nextMotionWord(line, &position);
        bvhMotion->frameTime = InputParser_RealRule(nextMotionWord(line, &position));
        p = lineEnd;
        continue;
      }
    }
    // A frame line.
    if (!allocated) {
      allocated = true;
      allocationFailed =
          !allocateMotionValues(bvhMotion, file, static_cast<std::size_t>(end - framesFrom));
      if (allocationFailed) break;
    }
    if (bvhMotion->motionValues.empty() || bvhMotion->motionValuesSize == 0) {
      pushNewBVHMotionState(bvhMotion, {});  // reports that there is no storage
      p = endOfLine(word, end);
    } else if (!readInParallel && file->threads > 1) {
      // Once, at the first frame line: the plain frame lines that follow are
      // read side by side, and this scan goes on after them.
      readInParallel = true;
      bvhMotion->linesParsed--;  // counted with the lines read there
      const char* const resume = readFrameLinesInParallel(bvhMotion, lineStart, end, file);
      if (resume != lineStart) {
        p = resume;
        continue;
      }
      bvhMotion->linesParsed++;
      p = endOfLine(storeFrameText<true>(bvhMotion, word, end, file), end);
    } else {
      // The frame text is the line's first word.
      p = endOfLine(storeFrameText<true>(bvhMotion, word, end, file), end);
    }
  }
  file->position = static_cast<std::size_t>(p - begin);
  // Every declared frame has its storage, zero-filled when no line filled it:
  // a file without frame lines, a Frames line after the last frame line, or
  // values left from an earlier file under a new frame layout.
  if (atMotionSection && !allocationFailed) {
    const unsigned long long wanted =
        static_cast<unsigned long long>(bvhMotion->numberOfFrames) * bvhMotion->numberOfValuesPerFrame;
    const std::size_t textAfterFrames = static_cast<std::size_t>(end - framesFrom);
    if (bvhMotion->motionValues.size() != wanted || bvhMotion->motionValuesSize != wanted) {
      if (wanted == 0) {
        bvhMotion->motionValues = {};
        bvhMotion->motionValuesSize = 0;
      } else {
        allocationFailed = !allocateMotionValues(bvhMotion, file, textAfterFrames);
      }
    }
    // Frames without values never reach the allocation; they are refused in
    // the same way when the text cannot hold them.
    if (!allocationFailed && wanted == 0 && !declaredMotionFits(bvhMotion, file, textAfterFrames)) {
      bvhMotion->numberOfFrames = 0;
      allocationFailed = true;
    }
  }
  if (!atMotionSection)
    bvhTextReaderRefuse(file, BVH_LOAD_MALFORMED, bvhMotion->linesParsed, "no MOTION line after the hierarchy");
  fprintf(bvh_messageStream(), "Frames: %u(%u) / Frame Time : %0.4f\n", bvhMotion->numberOfFrames,
          bvhMotion->numberOfFramesEncountered, static_cast<double>(bvhMotion->frameTime));
  return allocationFailed ? 0 : atMotionSection;
}
