// Reading BVH text files into a BVH_MotionCapture: a pre-scan that counts
// joints and channels so every table is allocated once, a header pass that
// builds the joints and both lookup tables, and a motion pass that stores the
// frames.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"

// An open BVH file read in large blocks and handed out line by line. A line
// keeps its terminating line feed (when the file had one), like getline.
struct BVHFileReader {
  struct FileCloser {
    void operator()(std::FILE* open) const { std::fclose(open); }
  };
  std::unique_ptr<std::FILE, FileCloser> file;
  std::vector<char> buffer;
  std::size_t begin = 0;  // first unread byte of buffer
  std::size_t end = 0;    // one past the last valid byte of buffer
  bool atEndOfFile = false;
  bool isRegularFile = false;
  unsigned long long fileSize = 0;
};

int bvhFileReaderOpen(BVHFileReader* reader, const char* path);
int bvhFileReaderRewind(BVHFileReader* reader);
// The next line, valid until the next call; 0 at the end of the file.
int bvhFileReaderNextLine(BVHFileReader* reader, std::string_view* line);

int fastBVHFileToDetermineNumberOfJointsAndMotionFields(BVH_MotionCapture* bvhMotion,
                                                        BVHFileReader* file);
int readBVHHeader(BVH_MotionCapture* bvhMotion, BVHFileReader* file);
int readBVHMotion(BVH_MotionCapture* bvhMotion, BVHFileReader* file);
int pushNewBVHMotionState(BVH_MotionCapture* bvhMotion, std::string_view text);

int getParentJoint(const BVH_MotionCapture* bvhMotion, BVHJointID currentJoint,
                   unsigned int hierarchyLevel, BVHJointID* parentJoint);
int thisLineOnlyHasX(std::string_view line, char x);
int bvh_populateStaticTransformationOfJoint(BVH_MotionCapture* bvhMotion, BVHJointID jID);
// Reports a joint index beyond the counted joints; the load then fails.
void errorReachedMemoryLimit(unsigned int jointIndex);

struct InputParserC;
int enumerateInputParserChannel(InputParserC* ipc, unsigned int argumentNumber);
