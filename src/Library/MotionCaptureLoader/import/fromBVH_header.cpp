// The header pass: the joints, their offsets and channels, the parents from
// the braces, and both lookup tables, in tables the pre-scan sized.
#include <sys/types.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_messages.h"
#include "MotionCaptureLoader/import/fromBVH.h"
#include "MotionCaptureLoader/import/fromBVH_headerWords.h"

using namespace bvhReader;

namespace {

// Cuts the name to MAX_BVH_JOINT_NAME characters first, then derives the lowercase copy from the
// cut name and the hash from that copy. The order keeps the three fields in agreement, so a
// joint's name should be changed through here only.
void setJointName(BVH_Joint& joint, std::string_view name) {
  joint.jointName.assign(name.substr(0, MAX_BVH_JOINT_NAME));
  joint.jointNameLowercase = joint.jointName;
  lowercase(joint.jointNameLowercase);
  joint.jointNameHash = hashFunctionJoints(joint.jointNameLowercase.c_str());
}

}  // namespace

// Tries the table's words in turn without regard to case and answers the type of the first match.
// A word that matches none gives BVH_CHANNEL_NONE, which readChannels still registers as a
// channel.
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

// Walks back from currentJoint itself to joint 1, looking for a level one less than
// hierarchyLevel. Joint 0 is never tested, because it is the answer when nothing else matches.
// With levels 0, 1, 2, 1, asking for joint 3 at level 1 finds no level 0 among joints 3, 2 and 1,
// so the parent is 0. The result is 0 only for bad arguments, not for a missing parent.
int getParentJoint(const BVH_MotionCapture* bvhMotion, BVHJointID currentJoint,
                   unsigned int hierarchyLevel, BVHJointID* parentJoint) {
  if (bvhMotion == nullptr || parentJoint == nullptr) return 0;
  if (currentJoint >= bvhMotion->MAX_jointHierarchySize ||
      currentJoint >= bvhMotion->jointHierarchy.size()) {
    fprintf(bvh_messageStream(), "getParentJoint: Incorrect currentJoint value\n");
    return 0;
  }
  if (hierarchyLevel == 0) {
    *parentJoint = 0;
    return 1;
  }
  // Stopping at 1 also keeps the index from being decremented past zero.
  for (BVHJointID i = currentJoint; i >= 1; i--) {
    if (bvhMotion->jointHierarchy[i].hierarchyLevel + 1 == hierarchyLevel) {
      *parentJoint = i;
      return 1;
    }
  }
  *parentJoint = 0;
  return 1;
}

// Rebuilds the whole matrix from the joint's offset, so it has to run again whenever the offset
// changes.
int bvh_populateStaticTransformationOfJoint(BVH_MotionCapture* bvhMotion, BVHJointID jID) {
  if (bvhMotion == nullptr || jID >= bvhMotion->jointHierarchy.size()) return 0;
  BVH_Joint& joint = bvhMotion->jointHierarchy[jID];
  float* m = joint.staticTransformation.m;
  // In a 4x4 matrix stored as 16 values the diagonal is at 0, 5, 10 and 15, the multiples of 5.
  // The offset then goes into 3, 7 and 11, the last column when the matrix is read row by row.
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  m[3] = joint.offset[0];
  m[7] = joint.offset[1];
  m[11] = joint.offset[2];
  return 1;
}

// Only prints; stopping the pass is left to the caller. The red colour begun by the first message
// is reset by the second, so the two belong together.
void errorReachedMemoryLimit(unsigned int jointIndex) {
  fprintf(bvh_messageStream(),
          "\033[31mWe have reached the maximum allowed number of joints in hierarchy (%u out of "
          "bounds)\n",
          jointIndex);
  fprintf(bvh_messageStream(),
          "don't know how this happened since dynamic allocation should cover any input "
          "size..\n\033[0m");
}

namespace {

// What the header pass carries from line to line. jNum is the next free joint index, while
// currentJoint is the joint opened last, the one that OFFSET, CHANNELS and an opening brace apply
// to.
struct HeaderState {
  // Stays 0 until the HIERARCHY line is met; readBVHHeader also starts its result from it.
  unsigned int atHeaderSection = 0;
  BVHJointID jNum = 0;
  BVHJointID currentJoint = 0;
  // Braces open at this point. A joint takes this value as its level before its own brace raises
  // it.
  unsigned int hierarchyLevel = 0;
  // Set by the brace that brings the level back to 0, or when a joint or channel does not fit the
  // tables.
  bool done = false;
  bool representable = true;  // false once the file holds what the tables cannot
  bool trace = false;         // the reader's trace of the header, on standard error
  BVHTextReader* file = nullptr;  // notes the offsets that are not wholly finite numbers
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
  // Checked before anything is written at jNum. jointToMotionLookup is sized by the same count, so
  // this also covers the write in closeJointKeyword.
  if (state.jNum >= bvhMotion->MAX_jointHierarchySize ||
      state.jNum >= bvhMotion->jointHierarchy.size()) {
    errorReachedMemoryLimit(state.jNum);
    refuseLine(bvhMotion, state, "a joint beyond the joints counted");
    state.done = true;
    return false;
  }
  // readOpeningBrace compares this level with the current one to tell whether a brace belongs to
  // this joint.
  bvhMotion->jointHierarchy[state.jNum].hierarchyLevel = state.hierarchyLevel;
  // Joint 0 is left out because a lookup that finds nothing already answers 0; new entries are
  // filled with 0 for the same reason.
  if (state.jNum >= 1) {
    if (state.latestJointAtLevel.size() <= state.hierarchyLevel)
      state.latestJointAtLevel.resize(static_cast<std::size_t>(state.hierarchyLevel) + 1, 0);
    state.latestJointAtLevel[state.hierarchyLevel] = state.jNum;
  }
  return true;
}

// Second half of opening a joint: it must follow a successful openJoint and the naming, since
// those work on index jNum and this moves past it. The joint's values will start where the frame
// stands now: after a root with 6 channels, the next joint gets offset 6.
void closeJointKeyword(BVH_MotionCapture* bvhMotion, HeaderState& state) {
  bvhMotion->jointToMotionLookup[state.jNum].jointMotionOffset = bvhMotion->numberOfValuesPerFrame;
  state.currentJoint = state.jNum;
  state.jNum++;
}

void readJointName(BVH_Joint& joint, InputParserC* words) {
  char name[MAX_BVH_JOINT_NAME + 1] = {0};
  // A name too long for the record is not stored at all.
  if (InputParser_GetWord(words, 1, name, sizeof(name)) == 0) name[0] = 0;
  // An empty name takes the same path, so the lowercase copy and the hash are set for it too.
  setJointName(joint, name);
}

// Checks the line, stores the channel types, has the rotation order worked out, and only then
// gives each channel the next position in the frame. Both lookup tables are filled in that last
// step, so a line refused before it leaves them untouched.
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
  // A negative count turns into a very large unsigned one, so -1 is caught by the upper limit
  // below.
  const unsigned int count = static_cast<unsigned int>(InputParser_GetWordInt(words, 1));
  // Cleared before the limit is checked, so that a refused line leaves no types behind.
  joint.channelType.fill(0);
  if (count > MAX_BVH_CHANNELS_PER_JOINT) {
    fprintf(bvh_messageStream(),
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
    fprintf(bvh_messageStream(), "-C");
    fprintf(bvh_messageStream(), "(%u)-", count);
    fprintf(bvh_messageStream(), "\nJOINT %u (%s) : ", jID, joint.jointName.c_str());
  }
  for (unsigned int c = 0; c < count; c++)
    joint.channelType[c] = static_cast<char>(enumerateInputParserChannel(words, 2 + c));
  // Must come after the types are stored, as the call receives just the capture and the joint's
  // index, and before the Rodrigues types are replaced below.
  joint.channelRotationOrder = static_cast<char>(enumerateChannelOrder(bvhMotion, jID));
  // From here on the Rodrigues components use the slots of the plain X, Y and Z rotations in the
  // lookup tables; hasRodriguesRotation is what still tells them apart.
  if (joint.hasRodriguesRotation) {
    for (unsigned int c = 0; c < count; c++) {
      if (joint.channelType[c] == BVH_RODRIGUES_X) joint.channelType[c] = BVH_ROTATION_X;
      if (joint.channelType[c] == BVH_RODRIGUES_Y) joint.channelType[c] = BVH_ROTATION_Y;
      if (joint.channelType[c] == BVH_RODRIGUES_Z) joint.channelType[c] = BVH_ROTATION_Z;
    }
  }
  // Positions are handed out in file order from the running count: a joint opened at 6 with three
  // channels gets 6, 7 and 8, and leaves the count at 9 for the next joint.
  for (unsigned int c = 0; c < count; c++) {
    const unsigned int mID = bvhMotion->numberOfValuesPerFrame;
    if (mID >= bvhMotion->motionToJointLookup.size()) {
      // More channels than the pre-scan counted.
      refuseLine(bvhMotion, state, "a channel beyond the channels counted");
      state.done = true;
      return;
    }
    const unsigned char type = static_cast<unsigned char>(joint.channelType[c]);
    // Indexed by type, so if a joint names one type twice the later position replaces the earlier
    // one here, while motionToJointLookup keeps an entry for both.
    bvhMotion->jointToMotionLookup[jID].channelIDMotionOffset[type] = mID;
    // The parent is copied as it stands now, so the joint's opening brace must have been read
    // before its CHANNELS line for it to be right.
    bvhMotion->motionToJointLookup[mID] = {jID, joint.parentJoint, joint.channelType[c]};
    if (state.trace) fprintf(bvh_messageStream(), "#%u %s=%u ", c, bvh_channelName(type), mID);
    bvhMotion->numberOfValuesPerFrame++;
  }
  if (state.trace) fprintf(bvh_messageStream(), "\n");
}

// Stores the three offsets of the current joint and rebuilds its matrix. A word that is not wholly
// a finite number, such as "12abc", is noted with the reader but does not refuse the header.
void readOffset(BVH_MotionCapture* bvhMotion, HeaderState& state, InputParserC* words) {
  if (state.currentJoint >= bvhMotion->jointHierarchy.size()) return;
  BVH_Joint& joint = bvhMotion->jointHierarchy[state.currentJoint];
  if (state.trace) fprintf(bvh_messageStream(), "-O-");
  // Four words: the keyword and three numbers. Any other number of words zeroes the offset and
  // reading goes on.
  if (InputParser_GetNumberOfArguments(words) == 4) {
    for (unsigned int i = 0; i < 3; i++) {
      const float value = InputParser_GetWordFloat(words, 1 + i);
      joint.offset[i] = value;
      // One byte more than the word for the terminator; the string is then cut to the length
      // GetWord reports.
      std::string word(InputParser_GetWordLength(words, 1 + i) + 1, '\0');
      word.resize(InputParser_GetWord(words, 1 + i, word.data(), static_cast<unsigned int>(word.size())));
      if (!std::isfinite(value) || !InputParser_IsWholeNumber(word, true))
        bvhTextReaderNoteOddNumbers(state.file, 1, bvhMotion->linesParsed, word, value);
    }
  } else {
    fprintf(bvh_messageStream(), "\033[31mIncorrect number of offset arguments..\n\033[0m");
    joint.offset = {0, 0, 0};
  }
  // Runs in both cases, so the matrix matches the offset even when that was zeroed.
  bvh_populateStaticTransformationOfJoint(bvhMotion, state.currentJoint);
}

void readOpeningBrace(BVH_MotionCapture* bvhMotion, HeaderState& state) {
  if (state.trace) fprintf(bvh_messageStream(), "-{%u-", state.hierarchyLevel);
  if (state.currentJoint < bvhMotion->jointHierarchy.size()) {
    BVH_Joint& joint = bvhMotion->jointHierarchy[state.currentJoint];
    // Equal only for the first brace after a joint line. A further brace with no joint before it
    // finds the level already one higher, changes no joint and still counts as open.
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
      fprintf(bvh_messageStream(), "\033[31mBug: HierarchyLevel not set at braces..\n\033[0m");
    }
  }
  // Raised last, because the comparison and the parent lookup need the level outside this brace.
  state.hierarchyLevel++;
}

void readClosingBrace(HeaderState& state) {
  // A closing brace too many leaves the level at 0 instead of wrapping round, and the test below
  // then ends the header.
  if (state.hierarchyLevel == 0) {
    fprintf(bvh_messageStream(), "\033[31mErroneous BVH hierarchy..\n\033[0m");
  } else {
    state.hierarchyLevel--;
  }
  if (state.trace) fprintf(bvh_messageStream(), "-%u}-", state.hierarchyLevel);
  if (state.hierarchyLevel == 0) state.done = true;
}

// Acts on the first word of the line. The three joint keywords share one sequence: openJoint, name
// the joint, closeJointKeyword. A line that matches nothing is printed and skipped, without
// refusing the header.
void readHeaderLine(BVH_MotionCapture* bvhMotion, HeaderState& state, InputParserC* words,
                    std::string_view line) {
  if (InputParser_WordCompareAuto(words, 0, "ROOT")) {
    if (state.trace) fprintf(bvh_messageStream(), "-R-");
    // Just a message; openJoint makes the same check and ends the pass.
    if (state.jNum >= bvhMotion->MAX_jointHierarchySize)
      fprintf(bvh_messageStream(), "We have run out of space for our joint hierarchy..\n");
    if (!openJoint(bvhMotion, state)) return;
    BVH_Joint& joint = bvhMotion->jointHierarchy[state.jNum];
    readJointName(joint, words);
    if (state.trace) fprintf(bvh_messageStream(), "-%s-", joint.jointName.c_str());
    // With several ROOT lines the last one wins.
    bvhMotion->rootJointID = state.jNum;
    joint.isRoot = 1;
    closeJointKeyword(bvhMotion, state);
  } else if (InputParser_WordCompareAuto(words, 0, "JOINT")) {
    if (state.trace) fprintf(bvh_messageStream(), "-J-");
    if (!openJoint(bvhMotion, state)) return;
    BVH_Joint& joint = bvhMotion->jointHierarchy[state.jNum];
    readJointName(joint, words);
    if (state.trace) fprintf(bvh_messageStream(), "-%s-", joint.jointName.c_str());
    closeJointKeyword(bvhMotion, state);
  } else if (InputParser_WordCompareAuto(words, 0, "End")) {
    // An "End" without "Site" is passed over silently.
    if (!InputParser_WordCompareAuto(words, 1, "Site")) return;
    if (state.trace) fprintf(bvh_messageStream(), "-E--S-");
    if (!openJoint(bvhMotion, state)) return;
    BVH_Joint& joint = bvhMotion->jointHierarchy[state.jNum];
    if (state.jNum == 0) {
      setJointName(joint, "EndSite");
    } else {
      // Named after the joint just before it in the table; jNum is still the end site's own index
      // here. The prefix can make the name too long, in which case setJointName cuts it.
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
    fprintf(bvh_messageStream(), "BVH Header, Unexpected line num (%u) of length %zd :\n",
            bvhMotion->linesParsed, static_cast<ssize_t>(line.size()));
    // Copied because a string_view has no terminator for %s. Without a NUL in the line, find gives
    // npos and the whole line is taken.
    const std::string text(line.substr(0, line.find('\0')));
    fprintf(bvh_messageStream(), "%s\n", text.c_str());
  }
}

}  // namespace

// Runs two passes: the pre-scan counts joints and channels, the tables are sized from those
// counts, then the lines are read into them. The counts must match exactly at the end. Returns 1
// on success and 0 on failure, with the reason given to the reader through bvhTextReaderRefuse.
int readBVHHeader(BVH_MotionCapture* bvhMotion, BVHTextReader* file) {
  if (bvhMotion == nullptr || file == nullptr) return 0;
  const int counted = fastBVHFileToDetermineNumberOfJointsAndMotionFields(bvhMotion, file);
  fprintf(bvh_messageStream(), "\033[32mFast BVH parser revealed %u joints / %u motion fields\n\033[0m",
          bvhMotion->MAX_jointHierarchySize, bvhMotion->motionValuesSize);

  bvhMotion->linesParsed = 0;
  // Must start at 0, since it doubles as the index of the next channel while the header is read.
  bvhMotion->numberOfValuesPerFrame = 0;
  releaseHeaderTables(bvhMotion);
  try {
    if (!counted) {
      bvhTextReaderRefuse(file, BVH_LOAD_TOO_LARGE, 0,
                 "more joints or channels than a capture can count");
      // Thrown to share the cleanup of a real allocation failure.
      throw std::bad_alloc();
    }
    bvhMotion->jointHierarchy.resize(bvhMotion->MAX_jointHierarchySize);
    bvhMotion->jointToMotionLookup.resize(bvhMotion->MAX_jointHierarchySize);
    bvhMotion->motionToJointLookup.resize(bvhMotion->motionValuesSize);
  } catch (const std::bad_alloc&) {
    bvhTextReaderRefuse(file, BVH_LOAD_OUT_OF_MEMORY, 0,
               "no room for the tables of " + std::to_string(bvhMotion->MAX_jointHierarchySize) +
                   " joints and " + std::to_string(bvhMotion->motionValuesSize) + " channels");
    fprintf(bvh_messageStream(), "\033[31mFailed allocating memory, giving up on loading BVH file\n\033[0m");
    // Some tables may have been sized before the failure, so all are emptied and the counts below
    // are zeroed to match.
    releaseHeaderTables(bvhMotion);
    bvhMotion->MAX_jointHierarchySize = 0;
    bvhMotion->motionValuesSize = 0;
    bvhMotion->jointHierarchySize = 0;
    return 0;
  }
  // Kept for the comparison after the pass; the field itself is zeroed before returning.
  const unsigned int channelsCounted = bvhMotion->motionValuesSize;

  HeaderSplitters splitters;
  if (!makeHeaderSplitters(&splitters)) {
    bvhTextReaderRefuse(file, BVH_LOAD_OUT_OF_MEMORY, 0, "no room for the word splitters");
    return 0;
  }
  // Borrowed from splitters, which must outlive every use of it.
  InputParserC* words = splitters.words.get();
  HeaderState state;
  state.trace = file->trace;
  state.file = file;
  std::string_view line;
  // done is tested first, so no line after the last closing brace is taken from the reader.
  while (!state.done && bvhTextReaderNextLine(file, &line)) {
    // Blank and skipped lines count too, which keeps the line numbers in messages true to the
    // file.
    bvhMotion->linesParsed++;
    if (splitLine(&splitters, line) == 0) continue;
    // Everything before the HIERARCHY line is skipped, and that line itself holds nothing more to
    // read.
    if (!state.atHeaderSection) {
      state.atHeaderSection = isHierarchyLine(&splitters) ? 1 : 0;
      continue;
    }
    if (InputParser_SeperateWords(words, splitters.text.c_str(), 1) == 0) continue;
    readHeaderLine(bvhMotion, state, words, line);
  }

  unsigned int result = state.atHeaderSection;
  if (!state.atHeaderSection) bvhTextReaderRefuse(file, BVH_LOAD_NOT_BVH, 0, "no HIERARCHY line");
  // Happens when the text ends early, but also when a joint or channel that did not fit stopped
  // the pass inside the braces.
  if (state.hierarchyLevel != 0) {
    fprintf(bvh_messageStream(), "\033[31mMissing } braces..\n\033[0m");
    bvhTextReaderRefuse(file, BVH_LOAD_MALFORMED, bvhMotion->linesParsed,
               "the hierarchy ends without " + std::to_string(state.hierarchyLevel) +
                   " of its closing braces");
    result = 0;
  }
  bvhMotion->jointHierarchySize = state.jNum;

  // The tables were sized by the pre-scan; a header that registered something
  // else cannot be represented, and the load fails.
  if (bvhMotion->jointHierarchySize != bvhMotion->MAX_jointHierarchySize) {
    fprintf(bvh_messageStream(),
            "\033[31mBUG: We allocated more memory than what was needed for joint "
            "hierarchy..\n\033[0m");
    fprintf(bvh_messageStream(), "\033[31mused %u vs allocated %u ..\n\033[0m", bvhMotion->jointHierarchySize,
            bvhMotion->MAX_jointHierarchySize);
    state.representable = false;
  }
  if (bvhMotion->numberOfValuesPerFrame != channelsCounted) {
    fprintf(bvh_messageStream(),
            "\033[31mBUG: We allocated more memory than what was needed for values "
            "hierarchy..\n\033[0m");
    fprintf(bvh_messageStream(), "\033[31mused %u vs allocated %u ..\n\033[0m",
            bvhMotion->numberOfValuesPerFrame, channelsCounted);
    state.representable = false;
  }
  if (!state.representable) {
    // When only the totals disagree, no line was refused: the line is then 0 and the general
    // reason is used.
    bvhTextReaderRefuse(file, BVH_LOAD_MALFORMED, state.refusedLine,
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

  // Until here it held the pre-scan's channels per frame. It is reset on success as well as on
  // failure; numberOfValuesPerFrame carries the frame's width from now on.
  bvhMotion->motionValuesSize = 0;
  fprintf(bvh_messageStream(), "\nNumber of Values Per Frame: %u\n", bvhMotion->numberOfValuesPerFrame);
  return static_cast<int>(result);
}
