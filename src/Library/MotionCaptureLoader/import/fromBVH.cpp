#include "MotionCaptureLoader/import/fromBVH.h"

#include <sys/types.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "MotionCaptureLoader/import/fastRealNumber.h"
#include "PThreadWorkerPool/blockWorkerPool.h"
#include "MotionCaptureLoader/import/largePages.h"
#include "TrajectoryParser/InputParser_C.h"

namespace {

constexpr unsigned int kHeaderWords = 4096;

}  // namespace

// ---------------------------------------------------------------------------
// Text reader

void bvhTextReaderStart(BVHTextReader* reader, std::span<const char> text) {
  if (reader == nullptr) return;
  reader->text = text;
  reader->position = 0;
  reader->status = BVH_LoadStatus{};
}

int bvhTextReaderRewind(BVHTextReader* reader) {
  if (reader == nullptr) return 0;
  reader->position = 0;
  return 1;
}

int bvhTextReaderNextLine(BVHTextReader* reader, std::string_view* line) {
  if (reader == nullptr || line == nullptr) return 0;
  const std::size_t size = reader->text.size();
  const std::size_t start = reader->position;
  if (start >= size) return 0;
  const char* first = reader->text.data() + start;
  const void* newline = std::memchr(first, '\n', size - start);
  const std::size_t length =
      newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - first) + 1
                         : size - start;
  *line = std::string_view(first, length);
  reader->position = start + length;
  return 1;
}

namespace {

// Records the first reason the text is refused; later ones are consequences.
void refuseText(BVHTextReader* reader, BVH_LoadFailure failure, unsigned int line,
                std::string detail) {
  if (reader->status.failure != BVH_LOAD_SUCCEEDED) return;
  reader->status.failure = failure;
  reader->status.line = line;
  reader->status.detail = std::move(detail);
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers of the header

namespace {

// The two splitters used on every header line.
struct HeaderSplitters {
  InputParserPtr lines;  // ':' '[' ']' line feed, carriage return
  InputParserPtr words;  // space, tab, line feed, carriage return
  std::string text;      // the current line, zero-terminated for the splitters
};

int makeHeaderSplitters(HeaderSplitters* splitters) {
  splitters->lines.reset(InputParser_Create(kHeaderWords, 5));
  splitters->words.reset(InputParser_Create(kHeaderWords, 4));
  if (!splitters->lines || !splitters->words) return 0;
  const char lineDelimiters[] = {':', '[', ']', '\n', '\r'};
  for (int i = 0; i < 5; i++) InputParser_SetDelimeter(splitters->lines.get(), i, lineDelimiters[i]);
  const char wordDelimiters[] = {' ', '\t', '\n', '\r'};
  for (int i = 0; i < 4; i++) InputParser_SetDelimeter(splitters->words.get(), i, wordDelimiters[i]);
  return 1;
}

// Splits the line with the line splitter; 0 words means the line is skipped.
int splitLine(HeaderSplitters* splitters, std::string_view line) {
  splitters->text.assign(line);
  return InputParser_SeperateWords(splitters->lines.get(), splitters->text.c_str(), 1);
}

bool isHierarchyLine(HeaderSplitters* splitters) {
  return InputParser_WordCompareAuto(splitters->lines.get(), 0, "HIERARCHY") != 0;
}

bool isOpeningBrace(InputParserC* words, std::string_view line) {
  return InputParser_WordCompareAuto(words, 0, "{") || thisLineOnlyHasX(line, '{');
}

bool isClosingBrace(InputParserC* words, std::string_view line) {
  return InputParser_WordCompareAuto(words, 0, "}") || thisLineOnlyHasX(line, '}');
}

// The count of a CHANNELS line as the tables will see it; absurd counts are
// capped so that a hostile file cannot make the tables huge. Any count above
// the maximum is refused later, so the capped value still differs from what
// the header pass registers.
unsigned int countedChannels(InputParserC* words) {
  const unsigned int count = static_cast<unsigned int>(InputParser_GetWordInt(words, 1));
  return count > MAX_BVH_CHANNELS_PER_JOINT ? MAX_BVH_CHANNELS_PER_JOINT + 1 : count;
}

void setJointName(BVH_Joint& joint, std::string_view name) {
  joint.jointName.assign(name.substr(0, MAX_BVH_JOINT_NAME));
  joint.jointNameLowercase = joint.jointName;
  lowercase(joint.jointNameLowercase);
  joint.jointNameHash = hashFunctionJoints(joint.jointNameLowercase.c_str());
}

}  // namespace

int thisLineOnlyHasX(std::string_view line, char x) {
  for (char c : line) {
    if (c == 0) break;
    if (c != x && c != ' ' && c != '\t' && c != '\n' && c != '\r') return 0;
  }
  return 1;
}

int enumerateInputParserChannel(InputParserC* ipc, unsigned int argumentNumber) {
  struct ChannelWord {
    const char* word;
    CHANNEL_NAMES type;
  };
  static constexpr ChannelWord words[] = {
      {"Xrodrigues", BVH_RODRIGUES_X}, {"Yrodrigues", BVH_RODRIGUES_Y},
      {"Zrodrigues", BVH_RODRIGUES_Z}, {"Xrotation", BVH_ROTATION_X},
      {"Yrotation", BVH_ROTATION_Y},   {"Zrotation", BVH_ROTATION_Z},
      {"Wrotation", BVH_ROTATION_W},   {"Xposition", BVH_POSITION_X},
      {"Yposition", BVH_POSITION_Y},   {"Zposition", BVH_POSITION_Z},
  };
  for (const ChannelWord& entry : words)
    if (InputParser_WordCompareNoCaseAuto(ipc, argumentNumber, entry.word)) return entry.type;
  return BVH_CHANNEL_NONE;
}

int getParentJoint(const BVH_MotionCapture* bvhMotion, BVHJointID currentJoint,
                   unsigned int hierarchyLevel, BVHJointID* parentJoint) {
  if (bvhMotion == nullptr || parentJoint == nullptr) return 0;
  if (currentJoint >= bvhMotion->MAX_jointHierarchySize ||
      currentJoint >= bvhMotion->jointHierarchy.size()) {
    fprintf(stderr, "getParentJoint: Incorrect currentJoint value\n");
    return 0;
  }
  if (hierarchyLevel == 0) {
    *parentJoint = 0;
    return 1;
  }
  for (BVHJointID i = currentJoint; i >= 1; i--) {
    if (bvhMotion->jointHierarchy[i].hierarchyLevel + 1 == hierarchyLevel) {
      *parentJoint = i;
      return 1;
    }
  }
  *parentJoint = 0;
  return 1;
}

int bvh_populateStaticTransformationOfJoint(BVH_MotionCapture* bvhMotion, BVHJointID jID) {
  if (bvhMotion == nullptr || jID >= bvhMotion->jointHierarchy.size()) return 0;
  BVH_Joint& joint = bvhMotion->jointHierarchy[jID];
  float* m = joint.staticTransformation.m;
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  m[3] = joint.offset[0];
  m[7] = joint.offset[1];
  m[11] = joint.offset[2];
  return 1;
}

void errorReachedMemoryLimit(unsigned int jointIndex) {
  fprintf(stderr,
          "\033[31mWe have reached the maximum allowed number of joints in hierarchy (%u out of "
          "bounds)\n",
          jointIndex);
  fprintf(stderr,
          "don't know how this happened since dynamic allocation should cover any input "
          "size..\n\033[0m");
}

// ---------------------------------------------------------------------------
// Pre-scan

int fastBVHFileToDetermineNumberOfJointsAndMotionFields(BVH_MotionCapture* bvhMotion,
                                                        BVHTextReader* file) {
  if (bvhMotion == nullptr || file == nullptr) return 0;
  HeaderSplitters splitters;
  if (!makeHeaderSplitters(&splitters)) {
    refuseText(file, BVH_LOAD_OUT_OF_MEMORY, 0, "no room for the word splitters");
    return 0;
  }
  InputParserC* words = splitters.words.get();

  unsigned long long joints = 0;
  unsigned long long channels = 0;
  unsigned int depth = 0;
  bool atHeader = false;
  std::string_view line;
  while (bvhTextReaderNextLine(file, &line)) {
    bvhMotion->linesParsed++;
    if (splitLine(&splitters, line) == 0) continue;
    if (!atHeader) {
      atHeader = isHierarchyLine(&splitters);
      continue;
    }
    if (InputParser_SeperateWords(words, splitters.text.c_str(), 1) == 0) continue;
    if (InputParser_WordCompareAuto(words, 0, "ROOT") ||
        InputParser_WordCompareAuto(words, 0, "JOINT") ||
        (InputParser_WordCompareAuto(words, 0, "End") &&
         InputParser_WordCompareAuto(words, 1, "Site"))) {
      joints++;
    } else if (InputParser_WordCompareAuto(words, 0, "CHANNELS")) {
      channels += countedChannels(words);
    } else if (isOpeningBrace(words, line)) {
      depth++;
    } else if (isClosingBrace(words, line)) {
      if (depth == 0) {
        fprintf(stderr, "\033[31mErroneous BVH hierarchy..\n\033[0m");
        break;
      }
      if (--depth == 0) break;
    }
  }
  if (depth != 0) fprintf(stderr, "\033[31mMissing } braces , atHeaderSection->%u..\n\033[0m", 0u);

  // Counts that do not fit the model's 32-bit fields cannot be represented.
  constexpr unsigned long long limit = std::numeric_limits<unsigned int>::max();
  bvhMotion->MAX_jointHierarchySize = static_cast<unsigned int>(joints > limit ? limit : joints);
  bvhMotion->motionValuesSize = static_cast<unsigned int>(channels > limit ? limit : channels);
  bvhTextReaderRewind(file);
  bvhMotion->linesParsed = 0;
  return joints <= limit && channels <= limit;
}

// ---------------------------------------------------------------------------
// Header pass

namespace {

struct HeaderState {
  unsigned int atHeaderSection = 0;
  BVHJointID jNum = 0;
  BVHJointID currentJoint = 0;
  unsigned int hierarchyLevel = 0;
  bool done = false;
  bool representable = true;  // false once the file holds what the tables cannot
  bool trace = false;         // the reader's trace of the header, on standard error
  // The first line the tables could not represent, and why.
  unsigned int refusedLine = 0;
  std::string refusedDetail;
  // Per depth, the latest joint (index 1 or above) opened at that depth: the
  // parent a brace at the next depth finds, without walking the joints back.
  std::vector<BVHJointID> latestJointAtLevel;
};

void releaseHeaderTables(BVH_MotionCapture* bvhMotion) {
  bvhMotion->jointHierarchy = {};
  bvhMotion->jointToMotionLookup = {};
  bvhMotion->motionToJointLookup = {};
}

void refuseLine(const BVH_MotionCapture* bvhMotion, HeaderState& state, std::string detail) {
  state.representable = false;
  if (state.refusedLine != 0) return;
  state.refusedLine = bvhMotion->linesParsed;
  state.refusedDetail = std::move(detail);
}

// Starts a new joint at jNum; false when the pre-scan did not count it.
bool openJoint(BVH_MotionCapture* bvhMotion, HeaderState& state) {
  if (state.jNum >= bvhMotion->MAX_jointHierarchySize ||
      state.jNum >= bvhMotion->jointHierarchy.size()) {
    errorReachedMemoryLimit(state.jNum);
    refuseLine(bvhMotion, state, "a joint beyond the joints counted");
    state.done = true;
    return false;
  }
  bvhMotion->jointHierarchy[state.jNum].hierarchyLevel = state.hierarchyLevel;
  if (state.jNum >= 1) {
    if (state.latestJointAtLevel.size() <= state.hierarchyLevel)
      state.latestJointAtLevel.resize(static_cast<std::size_t>(state.hierarchyLevel) + 1, 0);
    state.latestJointAtLevel[state.hierarchyLevel] = state.jNum;
  }
  return true;
}

void closeJointKeyword(BVH_MotionCapture* bvhMotion, HeaderState& state) {
  bvhMotion->jointToMotionLookup[state.jNum].jointMotionOffset = bvhMotion->numberOfValuesPerFrame;
  state.currentJoint = state.jNum;
  state.jNum++;
}

void readJointName(BVH_Joint& joint, InputParserC* words) {
  char name[MAX_BVH_JOINT_NAME + 1] = {0};
  // A name too long for the record is not stored at all.
  if (InputParser_GetWord(words, 1, name, sizeof(name)) == 0) name[0] = 0;
  setJointName(joint, name);
}

void readChannels(BVH_MotionCapture* bvhMotion, HeaderState& state, InputParserC* words) {
  if (state.currentJoint >= bvhMotion->jointHierarchy.size()) {
    state.representable = false;
    return;
  }
  const BVHJointID jID = state.currentJoint;
  BVH_Joint& joint = bvhMotion->jointHierarchy[jID];
  // A joint declares its channels once, and its values lie together from
  // where the frame stood when the joint opened. A second CHANNELS line (the
  // first one may have come before the joint's ROOT line) would leave the
  // earlier channels in the joint's tables or scatter its values.
  if (joint.loadedChannels != 0 || jID >= bvhMotion->jointToMotionLookup.size() ||
      bvhMotion->jointToMotionLookup[jID].jointMotionOffset != bvhMotion->numberOfValuesPerFrame) {
    refuseLine(bvhMotion, state, "a second CHANNELS line for joint " + joint.jointName);
    return;
  }
  const unsigned int count = static_cast<unsigned int>(InputParser_GetWordInt(words, 1));
  joint.channelType.fill(0);
  if (count > MAX_BVH_CHANNELS_PER_JOINT) {
    fprintf(stderr,
            "\033[31mSpecified joint has too many channels (has %u, max is %d) and cannot be "
            "handled!\n\033[0m",
            count, static_cast<int>(BVH_CHANNEL_SLOTS));
    refuseLine(bvhMotion, state,
               "CHANNELS declares " + std::to_string(count) + " channels, a joint has at most " +
                   std::to_string(MAX_BVH_CHANNELS_PER_JOINT));
    // Nothing is registered, so the joint claims no channels either.
    joint.loadedChannels = 0;
    return;
  }
  joint.loadedChannels = count;
  if (state.trace) {
    fprintf(stderr, "-C");
    fprintf(stderr, "(%u)-", count);
    fprintf(stderr, "\nJOINT %u (%s) : ", jID, joint.jointName.c_str());
  }
  for (unsigned int c = 0; c < count; c++)
    joint.channelType[c] = static_cast<char>(enumerateInputParserChannel(words, 2 + c));
  joint.channelRotationOrder = static_cast<char>(enumerateChannelOrder(bvhMotion, jID));
  if (joint.hasRodriguesRotation) {
    for (unsigned int c = 0; c < count; c++) {
      if (joint.channelType[c] == BVH_RODRIGUES_X) joint.channelType[c] = BVH_ROTATION_X;
      if (joint.channelType[c] == BVH_RODRIGUES_Y) joint.channelType[c] = BVH_ROTATION_Y;
      if (joint.channelType[c] == BVH_RODRIGUES_Z) joint.channelType[c] = BVH_ROTATION_Z;
    }
  }
  for (unsigned int c = 0; c < count; c++) {
    const unsigned int mID = bvhMotion->numberOfValuesPerFrame;
    if (mID >= bvhMotion->motionToJointLookup.size()) {
      // More channels than the pre-scan counted.
      refuseLine(bvhMotion, state, "a channel beyond the channels counted");
      state.done = true;
      return;
    }
    const unsigned char type = static_cast<unsigned char>(joint.channelType[c]);
    bvhMotion->jointToMotionLookup[jID].channelIDMotionOffset[type] = mID;
    bvhMotion->motionToJointLookup[mID] = {jID, joint.parentJoint, joint.channelType[c]};
    if (state.trace) fprintf(stderr, "#%u %s=%u ", c, bvh_channelName(type), mID);
    bvhMotion->numberOfValuesPerFrame++;
  }
  if (state.trace) fprintf(stderr, "\n");
}

void readOffset(BVH_MotionCapture* bvhMotion, HeaderState& state, InputParserC* words) {
  if (state.currentJoint >= bvhMotion->jointHierarchy.size()) return;
  BVH_Joint& joint = bvhMotion->jointHierarchy[state.currentJoint];
  if (state.trace) fprintf(stderr, "-O-");
  if (InputParser_GetNumberOfArguments(words) == 4) {
    for (unsigned int i = 0; i < 3; i++) joint.offset[i] = InputParser_GetWordFloat(words, 1 + i);
  } else {
    fprintf(stderr, "\033[31mIncorrect number of offset arguments..\n\033[0m");
    joint.offset = {0, 0, 0};
  }
  bvh_populateStaticTransformationOfJoint(bvhMotion, state.currentJoint);
}

void readOpeningBrace(BVH_MotionCapture* bvhMotion, HeaderState& state) {
  if (state.trace) fprintf(stderr, "-{%u-", state.hierarchyLevel);
  if (state.currentJoint < bvhMotion->jointHierarchy.size()) {
    BVH_Joint& joint = bvhMotion->jointHierarchy[state.currentJoint];
    if (joint.hierarchyLevel == state.hierarchyLevel) {
      joint.hasBrace = 1;
      // The same answer as getParentJoint: the nearest joint before this one
      // whose level is one less.
      BVHJointID parent = 0;
      const unsigned int level = state.hierarchyLevel;
      if (level > 0 && level - 1 < state.latestJointAtLevel.size())
        parent = state.latestJointAtLevel[level - 1];
      joint.parentJoint = parent;
      if (joint.isEndSite) bvhMotion->jointHierarchy[parent].hasEndSite = 1;
    } else {
      fprintf(stderr, "\033[31mBug: HierarchyLevel not set at braces..\n\033[0m");
    }
  }
  state.hierarchyLevel++;
}

void readClosingBrace(HeaderState& state) {
  if (state.hierarchyLevel == 0) {
    fprintf(stderr, "\033[31mErroneous BVH hierarchy..\n\033[0m");
  } else {
    state.hierarchyLevel--;
  }
  if (state.trace) fprintf(stderr, "-%u}-", state.hierarchyLevel);
  if (state.hierarchyLevel == 0) state.done = true;
}

void readHeaderLine(BVH_MotionCapture* bvhMotion, HeaderState& state, InputParserC* words,
                    std::string_view line) {
  if (InputParser_WordCompareAuto(words, 0, "ROOT")) {
    if (state.trace) fprintf(stderr, "-R-");
    if (state.jNum >= bvhMotion->MAX_jointHierarchySize)
      fprintf(stderr, "We have run out of space for our joint hierarchy..\n");
    if (!openJoint(bvhMotion, state)) return;
    BVH_Joint& joint = bvhMotion->jointHierarchy[state.jNum];
    readJointName(joint, words);
    if (state.trace) fprintf(stderr, "-%s-", joint.jointName.c_str());
    bvhMotion->rootJointID = state.jNum;
    joint.isRoot = 1;
    closeJointKeyword(bvhMotion, state);
  } else if (InputParser_WordCompareAuto(words, 0, "JOINT")) {
    if (state.trace) fprintf(stderr, "-J-");
    if (!openJoint(bvhMotion, state)) return;
    BVH_Joint& joint = bvhMotion->jointHierarchy[state.jNum];
    readJointName(joint, words);
    if (state.trace) fprintf(stderr, "-%s-", joint.jointName.c_str());
    closeJointKeyword(bvhMotion, state);
  } else if (InputParser_WordCompareAuto(words, 0, "End")) {
    if (!InputParser_WordCompareAuto(words, 1, "Site")) return;
    if (state.trace) fprintf(stderr, "-E--S-");
    if (!openJoint(bvhMotion, state)) return;
    BVH_Joint& joint = bvhMotion->jointHierarchy[state.jNum];
    if (state.jNum == 0) {
      setJointName(joint, "EndSite");
    } else {
      setJointName(joint, "EndSite_" + bvhMotion->jointHierarchy[state.jNum - 1].jointName);
    }
    joint.isEndSite = 1;
    closeJointKeyword(bvhMotion, state);
  } else if (InputParser_WordCompareAuto(words, 0, "CHANNELS")) {
    readChannels(bvhMotion, state, words);
  } else if (InputParser_WordCompareAuto(words, 0, "OFFSET")) {
    readOffset(bvhMotion, state, words);
  } else if (isOpeningBrace(words, line)) {
    readOpeningBrace(bvhMotion, state);
  } else if (isClosingBrace(words, line)) {
    readClosingBrace(state);
  } else {
    fprintf(stderr, "BVH Header, Unexpected line num (%u) of length %zd :\n",
            bvhMotion->linesParsed, static_cast<ssize_t>(line.size()));
    const std::string text(line.substr(0, line.find('\0')));
    fprintf(stderr, "%s\n", text.c_str());
  }
}

}  // namespace

int readBVHHeader(BVH_MotionCapture* bvhMotion, BVHTextReader* file) {
  if (bvhMotion == nullptr || file == nullptr) return 0;
  const int counted = fastBVHFileToDetermineNumberOfJointsAndMotionFields(bvhMotion, file);
  fprintf(stderr, "\033[32mFast BVH parser revealed %u joints / %u motion fields\n\033[0m",
          bvhMotion->MAX_jointHierarchySize, bvhMotion->motionValuesSize);

  bvhMotion->linesParsed = 0;
  bvhMotion->numberOfValuesPerFrame = 0;
  releaseHeaderTables(bvhMotion);
  try {
    if (!counted) {
      refuseText(file, BVH_LOAD_TOO_LARGE, 0,
                 "more joints or channels than a capture can count");
      throw std::bad_alloc();
    }
    bvhMotion->jointHierarchy.resize(bvhMotion->MAX_jointHierarchySize);
    bvhMotion->jointToMotionLookup.resize(bvhMotion->MAX_jointHierarchySize);
    bvhMotion->motionToJointLookup.resize(bvhMotion->motionValuesSize);
  } catch (const std::bad_alloc&) {
    refuseText(file, BVH_LOAD_OUT_OF_MEMORY, 0,
               "no room for the tables of " + std::to_string(bvhMotion->MAX_jointHierarchySize) +
                   " joints and " + std::to_string(bvhMotion->motionValuesSize) + " channels");
    fprintf(stderr, "\033[31mFailed allocating memory, giving up on loading BVH file\n\033[0m");
    releaseHeaderTables(bvhMotion);
    bvhMotion->MAX_jointHierarchySize = 0;
    bvhMotion->motionValuesSize = 0;
    bvhMotion->jointHierarchySize = 0;
    return 0;
  }
  const unsigned int channelsCounted = bvhMotion->motionValuesSize;

  HeaderSplitters splitters;
  if (!makeHeaderSplitters(&splitters)) {
    refuseText(file, BVH_LOAD_OUT_OF_MEMORY, 0, "no room for the word splitters");
    return 0;
  }
  InputParserC* words = splitters.words.get();
  HeaderState state;
  state.trace = file->trace;
  std::string_view line;
  while (!state.done && bvhTextReaderNextLine(file, &line)) {
    bvhMotion->linesParsed++;
    if (splitLine(&splitters, line) == 0) continue;
    if (!state.atHeaderSection) {
      state.atHeaderSection = isHierarchyLine(&splitters) ? 1 : 0;
      continue;
    }
    if (InputParser_SeperateWords(words, splitters.text.c_str(), 1) == 0) continue;
    readHeaderLine(bvhMotion, state, words, line);
  }

  unsigned int result = state.atHeaderSection;
  if (!state.atHeaderSection) refuseText(file, BVH_LOAD_NOT_BVH, 0, "no HIERARCHY line");
  if (state.hierarchyLevel != 0) {
    fprintf(stderr, "\033[31mMissing } braces..\n\033[0m");
    refuseText(file, BVH_LOAD_MALFORMED, bvhMotion->linesParsed,
               "the hierarchy ends without " + std::to_string(state.hierarchyLevel) +
                   " of its closing braces");
    result = 0;
  }
  bvhMotion->jointHierarchySize = state.jNum;

  // The tables were sized by the pre-scan; a header that registered something
  // else cannot be represented, and the load fails.
  if (bvhMotion->jointHierarchySize != bvhMotion->MAX_jointHierarchySize) {
    fprintf(stderr,
            "\033[31mBUG: We allocated more memory than what was needed for joint "
            "hierarchy..\n\033[0m");
    fprintf(stderr, "\033[31mused %u vs allocated %u ..\n\033[0m", bvhMotion->jointHierarchySize,
            bvhMotion->MAX_jointHierarchySize);
    state.representable = false;
  }
  if (bvhMotion->numberOfValuesPerFrame != channelsCounted) {
    fprintf(stderr,
            "\033[31mBUG: We allocated more memory than what was needed for values "
            "hierarchy..\n\033[0m");
    fprintf(stderr, "\033[31mused %u vs allocated %u ..\n\033[0m",
            bvhMotion->numberOfValuesPerFrame, channelsCounted);
    state.representable = false;
  }
  if (!state.representable) {
    refuseText(file, BVH_LOAD_MALFORMED, state.refusedLine,
               state.refusedDetail.empty() ? "joints or channels the counts do not cover"
                                           : state.refusedDetail);
    // Keep the capture consistent: no joint may claim channels that the
    // lookup tables do not hold.
    bvhMotion->numberOfValuesPerFrame = 0;
    bvhMotion->motionToJointLookup.clear();
    for (BVH_Joint& joint : bvhMotion->jointHierarchy) {
      joint.loadedChannels = 0;
      joint.channelType.fill(0);
    }
    for (BVH_JointToMotion_LookupTable& entry : bvhMotion->jointToMotionLookup) entry = {};
    result = 0;
  }

  bvhMotion->motionValuesSize = 0;
  fprintf(stderr, "\nNumber of Values Per Frame: %u\n", bvhMotion->numberOfValuesPerFrame);
  return static_cast<int>(result);
}

// ---------------------------------------------------------------------------
// Motion pass

namespace {

// Character classes of the motion pass, looked up per byte. A line is split
// into words at ':', line feed, carriage return and NUL (the line
// delimiters); the numbers of a frame text are separated by space, tab, line
// feed and carriage return.
enum MotionCharacter : unsigned char {
  kOrdinary = 0,
  kSeparator = 1,      // separates numbers only
  kLineDelimiter = 2,  // ends a word of the line (NUL, ':')
  kBoth = 3,           // line feed, carriage return
};

struct MotionCharacterClasses {
  unsigned char of[256] = {};
  constexpr MotionCharacterClasses() {
    of[static_cast<unsigned char>(' ')] = kSeparator;
    of[static_cast<unsigned char>('\t')] = kSeparator;
    of[static_cast<unsigned char>(':')] = kLineDelimiter;
    of[0] = kLineDelimiter;
    of[static_cast<unsigned char>('\n')] = kBoth;
    of[static_cast<unsigned char>('\r')] = kBoth;
  }
};
constexpr MotionCharacterClasses kMotionClasses;

unsigned char classOf(char c) { return kMotionClasses.of[static_cast<unsigned char>(c)]; }
bool isMotionDelimiter(char c) { return (classOf(c) & kLineDelimiter) != 0; }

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

// Where the blanks (space, tab), the text enders (line feed, carriage
// return, ':', NUL), the digits, the points and the signs of 64 bytes of text
// are: bit i for byte i.
struct BlockClasses {
  std::uint64_t blank = 0;
  std::uint64_t ender = 0;
  std::uint64_t digit = 0;
  std::uint64_t point = 0;
  std::uint64_t sign = 0;
};

BlockClasses classifyBlock(const char* p) {
  BlockClasses classes;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i zero = _mm_setzero_si128();
  const __m128i digitZero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i point = _mm_set1_epi8('.');
  const __m128i minus = _mm_set1_epi8('-');
  const __m128i plus = _mm_set1_epi8('+');
  const auto bitsOf = [](__m128i lanes, int part) {
    return static_cast<std::uint64_t>(static_cast<unsigned int>(_mm_movemask_epi8(lanes)))
           << (16 * part);
  };
  for (int part = 0; part < 4; part++) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab));
    const __m128i ender =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, colon), _mm_cmpeq_epi8(bytes, zero)));
    const __m128i fromZero = _mm_sub_epi8(bytes, digitZero);  // a digit's value, 0 to 9
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, nine), fromZero);
    const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(bytes, minus), _mm_cmpeq_epi8(bytes, plus));
    classes.blank |= bitsOf(blank, part);
    classes.ender |= bitsOf(ender, part);
    classes.digit |= bitsOf(digit, part);
    classes.point |= bitsOf(_mm_cmpeq_epi8(bytes, point), part);
    classes.sign |= bitsOf(sign, part);
  }
#else
  for (int i = 0; i < 64; i++) {
    const unsigned char kind = classOf(p[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (kind == kSeparator) classes.blank |= bit;
    if ((kind & kLineDelimiter) != 0) classes.ender |= bit;
    if (p[i] >= '0' && p[i] <= '9') classes.digit |= bit;
    if (p[i] == '.') classes.point |= bit;
    if (p[i] == '-' || p[i] == '+') classes.sign |= bit;
  }
#endif
  return classes;
}

// Reads the numbers of one frame text into `frame` (at most `storable` of
// them; `frame` may be null when `storable` is 0), counts them all into
// `*numbers` and returns where the text ended. The text starts at `first` and
// runs to `last`, or, when `endsAtLineDelimiter`, to the first line delimiter
// before `last` (the frame text is then the first word of a line, found in
// the same scan that reads its numbers, and `last` may be the end of the
// whole text). Touches nothing else, so that frames can be read side by side.
template <bool endsAtLineDelimiter>
const char* readFrameNumbers(const char* first, const char* last, float* frame,
                             unsigned int storable, unsigned int* numbers) {
  // Line feed and carriage return separate numbers; in a line's first word
  // they, like ':' and NUL, also end the text.
  constexpr unsigned char kEndsWord =
      endsAtLineDelimiter ? (kSeparator | kLineDelimiter) : kSeparator;
  unsigned int count = 0;
  const char* p = first;
  // Stores one number of the text, read from where its word starts, and
  // answers where the word ends.
  const auto storeWord = [frame, storable, &count](const char* word, const char* textEnd) {
    // The number is read where the word starts; the word then ends at the
    // next separator, normally right where a plain decimal stopped. A number
    // never runs past a separator or a line delimiter, so reading it with the
    // rest of the text in view gives the same value as reading the word alone.
    double value = 0.0;
    const char* stop = word;
    const bool isPlainDecimal =
        count < storable && fast_real_number::readPlainDecimal(word, textEnd, &value, &stop);
    const char* wordEnd = isPlainDecimal ? stop : word;
    while (wordEnd < textEnd && (classOf(*wordEnd) & kEndsWord) == 0) wordEnd++;
    if (count < storable) {
      frame[count] = isPlainDecimal ? static_cast<float>(value)
                                    : InputParser_RealRule(std::string_view(
                                          word, static_cast<std::size_t>(wordEnd - word)));
    }
    count++;
    return wordEnd;
  };
  if constexpr (endsAtLineDelimiter) {
    // 64 bytes at a time: where the words start is known from the blanks
    // before any number is read, so the numbers of a block are read
    // independently of each other. A word that reaches the end of a block
    // is not read there: the next block starts with it, so that every usual
    // word lies within one block. The rest of the text, less than a block
    // from the end, goes the byte-by-byte way below.
    bool previousOrdinary = false;  // the last byte of the previous block was part of a word
    const char* block = first;
    // A block is read in full and a number's eight digit bytes may start at
    // its 63rd byte: 72 bytes must be in view.
    while (last - block >= 72) {
      const BlockClasses classes = classifyBlock(block);
      const std::uint64_t inText =
          classes.ender != 0 ? (std::uint64_t{1} << std::countr_zero(classes.ender)) - 1 : ~std::uint64_t{0};
      const std::uint64_t ordinary = ~(classes.blank | classes.ender) & inText;
      std::uint64_t starts = ordinary & ~((ordinary << 1) | (previousOrdinary ? 1u : 0u));
      unsigned int nextBlockAt = 64;  // where the next block starts, from this one's start
      while (starts != 0) {
        const unsigned int at = static_cast<unsigned int>(std::countr_zero(starts));
        starts &= starts - 1;
        const unsigned int length = static_cast<unsigned int>(std::countr_one(ordinary >> at));
        if (at + length >= 64 && at > 0) {
          // The word may go on after the block (a word cut by an ender ends
          // before it): the next block starts at the word, after a blank.
          nextBlockAt = at;
          break;
        }
        // The usual word, within the block: an optional sign, at most seven
        // digits, an optional point and at most seven digits, then a blank or
        // an ender. Its digits are found from the classes, not by reading it.
        if (count < storable && at + length < 64) {
          const std::uint64_t word = ((std::uint64_t{1} << length) - 1) << at;
          const unsigned int signed_ = static_cast<unsigned int>((classes.sign >> at) & 1);
          const std::uint64_t body = word & ~(std::uint64_t{signed_} << at);
          const std::uint64_t points = classes.point & body;
          const std::uint64_t others = body & ~classes.digit;
          if (others == points && (points & (points - 1)) == 0) {
            const unsigned int digitsFrom = at + signed_;
            const unsigned int end = at + length;
            const unsigned int pointAt = points != 0 ? static_cast<unsigned int>(std::countr_zero(points)) : end;
            const unsigned int integerDigits = pointAt - digitsFrom;
            const unsigned int fractionDigits = points != 0 ? end - pointAt - 1 : 0;
            if (integerDigits <= 7 && fractionDigits <= 7 && integerDigits + fractionDigits > 0) {
              const std::uint64_t bytes = fast_real_number::loadEightBytes(block + digitsFrom);
              std::uint64_t digits;
              if (integerDigits + fractionDigits <= 7) {
                // Integer digits, point and fraction digits all lie in the
                // eight bytes: with the point taken out (the bytes after it
                // moved down by one) they are read as one integer.
                const std::uint64_t integerBytes = (std::uint64_t{1} << (8 * integerDigits)) - 1;
                digits = fast_real_number::digitsValue((bytes & integerBytes) | ((bytes >> 8) & ~integerBytes),
                                                       integerDigits + fractionDigits);
              } else {
                digits = integerDigits > 0 ? fast_real_number::digitsValue(bytes, integerDigits) : 0;
                digits = digits * fast_real_number::kPowersOfTen[fractionDigits] +
                         fast_real_number::digitsValue(
                             fast_real_number::loadEightBytes(block + pointAt + 1), fractionDigits);
              }
              // Below 10^14: exact as a signed integer and as a double. With
              // fraction digits, a double of the same float as the quotient.
              const double result =
                  fractionDigits > 0
                      ? fast_real_number::quotientForFloat(digits, fractionDigits)
                      : static_cast<double>(static_cast<std::int64_t>(digits));
              frame[count] = static_cast<float>(
                  fast_real_number::negatedWhen(result, block[at] == '-'));
              count++;
              p = block + end;
              continue;
            }
          }
        }
        p = storeWord(block + at, last);
      }
      if (classes.ender != 0) {
        last = block + std::countr_zero(classes.ender);
        if (p < last) p = last;
        break;
      }
      previousOrdinary = nextBlockAt == 64 && (ordinary >> 63) != 0;
      block += nextBlockAt;
      // A word that ran into this block was read whole from its start.
      if (p < block) p = block;
    }
  }
  for (;;) {
    while (p < last) {
      const unsigned char kind = classOf(*p);
      if (kind == kOrdinary) break;
      if (endsAtLineDelimiter && (kind & kLineDelimiter) != 0) {
        last = p;
        break;
      }
      if ((kind & kSeparator) == 0) break;  // ':' or NUL inside a frame text: part of a word
      p++;
    }
    if (p >= last) break;
    p = storeWord(p, last);
  }
  *numbers = count;
  return last;
}

// Stores the numbers of one frame as frame numberOfFramesEncountered, or
// reports the text when its count is wrong, and returns where the text ended
// (see readFrameNumbers). Storage must exist.
template <bool endsAtLineDelimiter>
const char* storeFrameText(BVH_MotionCapture* bvhMotion, const char* first, const char* last) {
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
  last = readFrameNumbers<endsAtLineDelimiter>(first, last, frame, storable, &count);

  if (count == expected) {
    bvhMotion->numberOfFramesEncountered++;
  } else {
    if (frame != nullptr) std::fill(frame, frame + expected, 0.0f);
    fprintf(stderr, "Motion Expected had %u parameters we received %u\n", expected, count);
    fprintf(stderr, "Unexpected line num (%u)  :\n", bvhMotion->linesParsed);
    const std::string copy(first, static_cast<std::size_t>(last - first));
    fprintf(stderr, "%s\n", copy.c_str());
  }
  return last;
}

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
    fprintf(stderr,
            "\033[31mRefusing the declared motion: %u frames of %u values are more than the %u "
            "values a capture holds\n\033[0m",
            frames, perFrame, std::numeric_limits<unsigned int>::max());
    refuseText(file, BVH_LOAD_TOO_LARGE, 0,
               declared + ", more than the " +
                   std::to_string(std::numeric_limits<unsigned int>::max()) +
                   " values a capture holds");
    return false;
  }
  if (perFrame == 0) {
    const unsigned long long lines = frameLinesTextCanHold(textAfterFrames);
    if (frames <= lines) return true;
    fprintf(stderr,
            "\033[31mRefusing the declared motion: %u frames without values, but the %zu bytes "
            "after its Frames line hold at most %llu frame lines\n\033[0m",
            frames, textAfterFrames, lines);
    refuseText(file, BVH_LOAD_TOO_LARGE, 0,
               declared + ", more frames than the " + std::to_string(textAfterFrames) +
                   " bytes after its Frames line can hold");
    return false;
  }
  const unsigned long long held = valuesTextCanHold(textAfterFrames);
  if (wanted <= held + kValuesMissingAtMost) return true;
  fprintf(stderr,
          "\033[31mRefusing the declared motion: %u frames of %u values (%llu bytes), but the %zu "
          "bytes after its Frames line hold at most %llu values, and a file cut short may lack at "
          "most %llu more\n\033[0m",
          frames, perFrame, wanted * sizeof(float), textAfterFrames, held, kValuesMissingAtMost);
  refuseText(file, BVH_LOAD_TOO_LARGE, 0,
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
  fprintf(stderr, "Allocating %lu bytes of memory to hold BVH motions \n",
          static_cast<unsigned long>(wanted * sizeof(float)));
  try {
    // Room first, advised before the zeros touch its pages; the assignment
    // then fills it in place.
    bvhMotion->motionValues.clear();
    bvhMotion->motionValues.reserve(bvhMotion->motionValuesSize);
    bvh_adviseLargePages(bvhMotion->motionValues.data(),
                         bvhMotion->motionValues.capacity() * sizeof(float));
    bvhMotion->motionValues.assign(bvhMotion->motionValuesSize, 0.0f);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "Failed to allocate enough memory for motion values..\n");
    refuseText(file, BVH_LOAD_OUT_OF_MEMORY, 0,
               "no room for " + std::to_string(wanted * sizeof(float)) + " bytes of motion values");
    bvhMotion->motionValues = {};
    bvhMotion->motionValuesSize = 0;
    bvhMotion->numberOfFrames = 0;
    return 0;
  }
  return 1;
}

// The end of the line that holds `from`: one past its line feed, or the end.
const char* endOfLine(const char* from, const char* end) {
  if (from >= end) return end;
  if (*from == '\n') return from + 1;
  const void* newline = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
  return newline != nullptr ? static_cast<const char*>(newline) + 1 : end;
}

// The frame lines are read on several threads once the text after the first
// frame line is this long; a shorter one is read faster on one.
constexpr std::size_t kParallelFrameTextBytes = 256 * 1024;
// The least text each thread takes.
constexpr std::size_t kFrameTextBytesPerThread = 64 * 1024;

// What one thread found in its piece of the frame lines.
struct FramePiece {
  const char* first = nullptr;  // a line start
  const char* end = nullptr;    // a line start, or the end of the text
  unsigned long long firstLine = 0;  // index of its first line among the frame lines
  unsigned long long lines = 0;      // lines that start in the piece
  // The first line that is not a plain frame line of the declared frames
  // (index among the frame lines, and where it starts); all of them when none.
  unsigned long long stoppedAtLine = ~0ull;
  const char* stoppedAt = nullptr;
};

unsigned long long countLines(const char* first, const char* end) {
  unsigned long long lines = 0;
  for (const char* p = first; p < end;) {
    const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    lines++;
    if (newline == nullptr) break;
    p = static_cast<const char*>(newline) + 1;
  }
  return lines;
}

// Reads the piece's lines as frames firstLine + i of those still to come
// (`frames` points at the first of them, `storableFrames` of them have
// room), up to its first line that is anything else: a line without a word,
// one that may be a keyword, one with another count of numbers, one beyond
// the declared frames. The frames before that line hold exactly what the
// one-thread scan stores.
void readFramePiece(FramePiece& piece, float* frames, unsigned int perFrame,
                    unsigned long long storableFrames, const char* textEnd) {
  const char* p = piece.first;
  unsigned long long line = piece.firstLine;
  while (p < piece.end) {
    const char* word = p;
    while (word < textEnd && *word != '\n' && isMotionDelimiter(*word)) word++;
    if (line >= storableFrames || word == textEnd || *word == '\n' || *word == 'F') break;
    float* const frame = frames + line * perFrame;
    unsigned int count = 0;
    const char* const stop = readFrameNumbers<true>(word, textEnd, frame, perFrame, &count);
    if (count != perFrame) break;
    p = endOfLine(stop, textEnd);
    line++;
  }
  // A piece whose lines end elsewhere than where they were counted is read
  // again by the one-thread scan from its start.
  if (p >= piece.end && line - piece.firstLine != piece.lines) {
    piece.stoppedAtLine = piece.firstLine;
    piece.stoppedAt = piece.first;
    return;
  }
  if (p < piece.end) {
    piece.stoppedAtLine = line;
    piece.stoppedAt = p;
  }
}

// The frame lines from `from` (the start of the first frame line that has no
// frame stored yet) read on up to `threads` threads, bit for bit as the
// one-thread scan reads them: the text is cut into pieces at line starts,
// the lines of each piece counted so that every line knows its frame, and the
// pieces read side by side. Everything up to the first line that is not a
// plain frame line is then kept (counted as frames and lines read); the frames
// after it are cleared again. Returns where the one-thread scan goes on.
const char* readFrameLinesInParallel(BVH_MotionCapture* bvhMotion, const char* from,
                                     const char* end, unsigned int threads) {
  const unsigned int perFrame = bvhMotion->numberOfValuesPerFrame;
  const std::size_t bytes = static_cast<std::size_t>(end - from);
  if (threads <= 1 || perFrame == 0 || bytes < kParallelFrameTextBytes) return from;
  const unsigned long long held =
      std::min<unsigned long long>(bvhMotion->motionValuesSize, bvhMotion->motionValues.size()) /
      perFrame;
  const unsigned long long declared = std::min<unsigned long long>(bvhMotion->numberOfFrames, held);
  const unsigned long long done = bvhMotion->numberOfFramesEncountered;
  if (declared <= done) return from;
  const unsigned long long storableFrames = declared - done;
  float* const frames = bvhMotion->motionValues.data() + done * perFrame;

  const std::size_t pieceCount =
      std::min<std::size_t>(threads, std::max<std::size_t>(1, bytes / kFrameTextBytesPerThread));
  std::vector<FramePiece> pieces(pieceCount);
  const char* start = from;
  for (std::size_t k = 0; k < pieceCount; k++) {
    pieces[k].first = start;
    const char* cut = k + 1 == pieceCount ? end : from + bytes / pieceCount * (k + 1);
    if (cut < start) cut = start;
    if (cut < end) {
      const void* newline = std::memchr(cut, '\n', static_cast<std::size_t>(end - cut));
      cut = newline != nullptr ? static_cast<const char*>(newline) + 1 : end;
    }
    pieces[k].end = cut;
    start = cut;
  }
  blockWorkerPool pool(static_cast<unsigned int>(pieceCount));
  pool.run(pieceCount, [&](std::size_t k, unsigned int) {
    pieces[k].lines = countLines(pieces[k].first, pieces[k].end);
  });
  for (std::size_t k = 1; k < pieceCount; k++)
    pieces[k].firstLine = pieces[k - 1].firstLine + pieces[k - 1].lines;
  pool.run(pieceCount, [&](std::size_t k, unsigned int) {
    readFramePiece(pieces[k], frames, perFrame, storableFrames, end);
  });

  const char* resume = end;
  unsigned long long kept = pieces.back().firstLine + pieces.back().lines;
  for (const FramePiece& piece : pieces) {
    if (piece.stoppedAtLine < kept) {
      kept = piece.stoppedAtLine;
      resume = piece.stoppedAt;
    }
  }
  // Frames read after the first other line may belong elsewhere: the
  // one-thread scan finds their place again, and every frame it does not
  // fill stays cleared, as it would have been.
  if (kept < storableFrames)
    std::fill(frames + kept * perFrame, frames + storableFrames * perFrame, 0.0f);
  bvhMotion->numberOfFramesEncountered += static_cast<unsigned int>(kept);
  bvhMotion->linesParsed += static_cast<unsigned int>(kept);
  return resume;
}

}  // namespace

int pushNewBVHMotionState(BVH_MotionCapture* bvhMotion, std::string_view text) {
  if (bvhMotion == nullptr) return 0;
  if (bvhMotion->motionValues.empty() || bvhMotion->motionValuesSize == 0) {
    fprintf(stderr, "Cannot pushNewBVHMotionState without space to store new information\n");
    return 0;
  }
  const std::size_t terminator = text.find('\0');
  if (terminator != std::string_view::npos) text = text.substr(0, terminator);

  storeFrameText<false>(bvhMotion, text.data(), text.data() + text.size());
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
        bvhMotion->numberOfFrames =
            static_cast<unsigned int>(InputParser_IntegerRule(nextMotionWord(line, &position)));
        framesFrom = lineEnd;
        if (allocated) {
          fprintf(stderr,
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
      const char* const resume = readFrameLinesInParallel(bvhMotion, lineStart, end, file->threads);
      if (resume != lineStart) {
        p = resume;
        continue;
      }
      bvhMotion->linesParsed++;
      p = endOfLine(storeFrameText<true>(bvhMotion, word, end), end);
    } else {
      // The frame text is the line's first word.
      p = endOfLine(storeFrameText<true>(bvhMotion, word, end), end);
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
    refuseText(file, BVH_LOAD_MALFORMED, bvhMotion->linesParsed, "no MOTION line after the hierarchy");
  fprintf(stderr, "Frames: %u(%u) / Frame Time : %0.4f\n", bvhMotion->numberOfFrames,
          bvhMotion->numberOfFramesEncountered, static_cast<double>(bvhMotion->frameTime));
  return allocationFailed ? 0 : atMotionSection;
}
