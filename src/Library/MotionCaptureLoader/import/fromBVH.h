// Reading BVH text held in memory into a BVH_MotionCapture: a pre-scan that
// counts joints and channels so every table is allocated once
// (fromBVH_preScan.cpp), a header pass that builds the joints and both lookup
// tables (fromBVH_header.cpp), and a motion pass that stores the frames in one
// scan of their text (fromBVH_motion.cpp). Where a pass refuses the text it
// records the reason in the reader's status (fromBVH_textReader.cpp).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "MotionCaptureLoader/bvh_loader.h"

class blockWorkerPool;
class bvhFramesArriving;

// The text of a BVH file in memory, handed out line by line to the passes,
// with the first reason a pass refused it. A line keeps its terminating line
// feed (when the text had one), like getline.
struct BVHTextReader {
  std::span<const char> text;
  std::size_t position = 0;  // first byte not handed out yet
  BVH_LoadStatus status;     // why the text was refused, when it was
  bool trace = false;        // trace the reading of the header on standard error
  unsigned int threads = 1;  // the frame lines may be read on this many threads
  // The threads of the load when the caller started them (threads of them);
  // a pass that works on several threads without it starts its own.
  blockWorkerPool* pool = nullptr;
  // When given, the frames read on several threads are handed over to it as
  // they are read (bvhFramesArriving.h).
  bvhFramesArriving* arriving = nullptr;
  // The number words of the text that are not wholly a finite number ("inf",
  // "nan", "abc", "1e400"), read all the same: how many, and the first of
  // them (its line, its start, and the value it was read as).
  unsigned long long oddNumbers = 0;
  unsigned int firstOddNumberLine = 0;
  std::string firstOddNumber;
  float firstOddNumberValue = 0.0f;
};

void bvhTextReaderStart(BVHTextReader* reader, std::span<const char> text);
int bvhTextReaderRewind(BVHTextReader* reader);
// The next line, a view into the text; 0 at the end of the text.
int bvhTextReaderNextLine(BVHTextReader* reader, std::string_view* line);
// Records why the text is refused, unless an earlier reason was recorded:
// later ones are its consequences.
void bvhTextReaderRefuse(BVHTextReader* reader, BVH_LoadFailure failure, unsigned int line,
                         std::string detail);
// Counts `count` number words that are not wholly a finite number, the first
// of them `first` on `line`, read as `value`; the first one of the text is kept.
void bvhTextReaderNoteOddNumbers(BVHTextReader* reader, unsigned long long count,
                                 unsigned int line, std::string_view first, float value);

int fastBVHFileToDetermineNumberOfJointsAndMotionFields(BVH_MotionCapture* bvhMotion,
                                                        BVHTextReader* file);
int readBVHHeader(BVH_MotionCapture* bvhMotion, BVHTextReader* file);
int readBVHMotion(BVH_MotionCapture* bvhMotion, BVHTextReader* file);
int pushNewBVHMotionState(BVH_MotionCapture* bvhMotion, std::string_view text);

int getParentJoint(const BVH_MotionCapture* bvhMotion, BVHJointID currentJoint,
                   unsigned int hierarchyLevel, BVHJointID* parentJoint);
int thisLineOnlyHasX(std::string_view line, char x);
int bvh_populateStaticTransformationOfJoint(BVH_MotionCapture* bvhMotion, BVHJointID jID);
// Reports a joint index beyond the counted joints; the load then fails.
void errorReachedMemoryLimit(unsigned int jointIndex);

struct InputParserC;
int enumerateInputParserChannel(InputParserC* ipc, unsigned int argumentNumber);
