#include "MotionCaptureLoader/import/fromBVH_motionStorage.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "MotionCaptureLoader/bvh_loader_messages.h"
#include "MotionCaptureLoader/import/largePages.h"
#include "PThreadWorkerPool/blockWorkerPool.h"

namespace bvhReader {

namespace {

// A declared motion whose values the file cannot hold may still be kept, its
// missing frames zero-filled, as long as those missing values stay below this
// many (256 MB): a file cut short keeps its declared frames, while a frame
// count no file backs cannot claim the memory of the machine.
constexpr unsigned long long kValuesMissingAtMost = 64ull << 20;

// What `bytes` of text can hold: every value takes at least one character and
// a separator after it (the text's end may stand for the last separator), and
// every frame line at least its line feed.
unsigned long long valuesTextCanHold(std::size_t bytes) { return (bytes + 1ull) / 2; }
unsigned long long frameLinesTextCanHold(std::size_t bytes) { return bytes + 1ull; }

}  // namespace

// Whether the declared motion can be held: its values must fit the model's
// 32-bit count and the text after the Frames line (`textAfterFrames` bytes),
// allowing kValuesMissingAtMost values for a file cut short; a motion without
// values per frame costs no memory, but each of its frames costs every later
// pass over the frames (a drawing each in the dataset dump), so its frames
// must all fit the text. Otherwise says what was refused and why, records it,
// and answers false.
bool declaredMotionFits(BVH_MotionCapture* bvhMotion, BVHTextReader* file,
                        std::size_t textAfterFrames) {
  const unsigned int frames = bvhMotion->numberOfFrames;
  const unsigned int perFrame = bvhMotion->numberOfValuesPerFrame;
  const unsigned long long wanted = static_cast<unsigned long long>(frames) * perFrame;
  const std::string declared =
      "the motion declares " + std::to_string(frames) + " frames of " + std::to_string(perFrame) +
      " values";
  if (wanted > std::numeric_limits<unsigned int>::max()) {
    fprintf(bvh_messageStream(),
            "\033[31mRefusing the declared motion: %u frames of %u values are more than the %u "
            "values a capture holds\n\033[0m",
            frames, perFrame, std::numeric_limits<unsigned int>::max());
    bvhTextReaderRefuse(file, BVH_LOAD_TOO_LARGE, 0,
               declared + ", more than the " +
                   std::to_string(std::numeric_limits<unsigned int>::max()) +
                   " values a capture holds");
    return false;
  }
  if (perFrame == 0) {
    const unsigned long long lines = frameLinesTextCanHold(textAfterFrames);
    if (frames <= lines) return true;
    fprintf(bvh_messageStream(),
            "\033[31mRefusing the declared motion: %u frames without values, but the %zu bytes "
            "after its Frames line hold at most %llu frame lines\n\033[0m",
            frames, textAfterFrames, lines);
    bvhTextReaderRefuse(file, BVH_LOAD_TOO_LARGE, 0,
               declared + ", more frames than the " + std::to_string(textAfterFrames) +
                   " bytes after its Frames line can hold");
    return false;
  }
  const unsigned long long held = valuesTextCanHold(textAfterFrames);
  if (wanted <= held + kValuesMissingAtMost) return true;
  fprintf(bvh_messageStream(),
          "\033[31mRefusing the declared motion: %u frames of %u values (%llu bytes), but the %zu "
          "bytes after its Frames line hold at most %llu values, and a file cut short may lack at "
          "most %llu more\n\033[0m",
          frames, perFrame, wanted * sizeof(float), textAfterFrames, held, kValuesMissingAtMost);
  bvhTextReaderRefuse(file, BVH_LOAD_TOO_LARGE, 0,
             declared + " (" + std::to_string(wanted * sizeof(float)) +
                 " bytes), more than the " + std::to_string(textAfterFrames) +
                 " bytes after its Frames line can hold");
  return false;
}

int allocateMotionValues(BVH_MotionCapture* bvhMotion, BVHTextReader* file,
                         std::size_t textAfterFrames) {
  if (!declaredMotionFits(bvhMotion, file, textAfterFrames)) {
    // A capture never claims frames that it cannot hold.
    bvhMotion->motionValues = {};
    bvhMotion->motionValuesSize = 0;
    bvhMotion->numberOfFrames = 0;
    return 0;
  }
  const unsigned long long wanted =
      static_cast<unsigned long long>(bvhMotion->numberOfFrames) * bvhMotion->numberOfValuesPerFrame;
  bvhMotion->motionValuesSize = static_cast<unsigned int>(wanted);
  fprintf(bvh_messageStream(), "Allocating %lu bytes of memory to hold BVH motions \n",
          static_cast<unsigned long>(wanted * sizeof(float)));
  try {
    // Room first, advised before the zeros touch its pages; the assignment
    // then fills it in place.
    bvhMotion->motionValues.clear();
    bvhMotion->motionValues.reserve(bvhMotion->motionValuesSize);
    bvh_adviseLargePages(bvhMotion->motionValues.data(),
                         bvhMotion->motionValues.capacity() * sizeof(float));
    if (file->threads > 1) {
      std::unique_ptr<blockWorkerPool> ownPool;
      if (file->pool == nullptr) ownPool = std::make_unique<blockWorkerPool>(file->threads);
      bvh_populatePagesOnThreads(bvhMotion->motionValues.data(),
                                 bvhMotion->motionValues.capacity() * sizeof(float),
                                 file->pool != nullptr ? *file->pool : *ownPool);
    }
    bvhMotion->motionValues.assign(bvhMotion->motionValuesSize, 0.0f);
  } catch (const std::bad_alloc&) {
    fprintf(bvh_messageStream(), "Failed to allocate enough memory for motion values..\n");
    bvhTextReaderRefuse(file, BVH_LOAD_OUT_OF_MEMORY, 0,
               "no room for " + std::to_string(wanted * sizeof(float)) + " bytes of motion values");
    bvhMotion->motionValues = {};
    bvhMotion->motionValuesSize = 0;
    bvhMotion->numberOfFrames = 0;
    return 0;
  }
  return 1;
}

}  // namespace bvhReader
