// The BVH reader: its three passes, its messages, and what it makes of
// malformed files, line ends, names and frame lines.
#include "MotionCaptureLoader/import/fromBVH.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

using ossiform_test::contains;

namespace {

namespace fs = std::filesystem;

// A root with six channels and two limbs, each ending in an End Site.
const char* const kSmallBVH =
    "HIERARCHY\n"
    "ROOT Hips\n"
    "{\n"
    "  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT Chest\n"
    "  {\n"
    "    OFFSET 0 5 0\n"
    "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n"
    "    {\n"
    "      OFFSET 0 3 0\n"
    "    }\n"
    "  }\n"
    "  JOINT LeftUpLeg\n"
    "  {\n"
    "    OFFSET 1 -4 0.5\n"
    "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n"
    "    {\n"
    "      OFFSET 0 -4 0\n"
    "    }\n"
    "  }\n"
    "}\n"
    "MOTION\n"
    "Frames: 2\n"
    "Frame Time: 0.033333\n"
    "1 2 3 4 5 6 7 8 9 10 11 12\n"
    "13 14 15 16 17 18 19 20 21 22 23 24\n";

// What loading kSmallBVH writes on standard error.
const char* const kSmallBVHMessages =
    "\033[32mFast BVH parser revealed 5 joints / 12 motion fields\n\033[0m"
    "\nNumber of Values Per Frame: 12\n"
    "Allocating 96 bytes of memory to hold BVH motions \n"
    "Frames: 2(2) / Frame Time : 0.0333\n";

// A one-joint file with `channels` on the root and `motion` after the MOTION line.
std::string oneJoint(const std::string& channels, const std::string& motion) {
  return "HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS " + channels +
         "\n}\nMOTION\n" + motion;
}

// Replaces from left to right and goes on searching behind the text just put in, so a replacement
// may contain what it replaces: turning "\n" into "\r\n" ends after one pass. `from` must not be
// empty, because an empty pattern is found at every place and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What one load gave back: its return value, everything it wrote on standard error, and the status
// that says why it failed. Tests compare `err` either whole, which pins the order of the messages
// too, or by searching for a part of it.
struct Loaded {
  int result = 0;
  std::string err;
  BVH_LoadStatus status;
};

// Loads `content` from memory into `capture`, catching standard error.
Loaded loadText(const std::string& content, BVH_MotionCapture* capture) {
  // The capture of standard error must enclose the load and nothing else, so that `err` holds the
  // reader's messages alone. GoogleTest allows one such capture at a time, so this function must
  // not be called while a test has its own capture open.
  testing::internal::CaptureStderr();
  Loaded loaded;
  loaded.result = bvh_loadBVHFromMemory(content, capture, 1.0f, &loaded.status);
  loaded.err = testing::internal::GetCapturedStderr();
  return loaded;
}

// Cuts one frame out of the flat array of values, where frame f takes the places from f * n up to,
// but not including, (f + 1) * n. With 12 values per frame, frame 1 is places 12 to 23. The frame
// must be one that is stored, since nothing here checks the range.
std::vector<float> frameValues(const BVH_MotionCapture& capture, unsigned int frame) {
  const std::size_t n = capture.numberOfValuesPerFrame;
  return std::vector<float>(capture.motionValues.begin() + static_cast<long>(frame * n),
                            capture.motionValues.begin() + static_cast<long>((frame + 1) * n));
}

// ---------------------------------------------------------------------------
// The three passes on a well-formed file

TEST(BVHReaderPasses, PreScanCountsJointsAndChannelsAndRewinds) {
  const std::string text = kSmallBVH;
  BVHTextReader file;
  bvhTextReaderStart(&file, text);
  BVH_MotionCapture capture;
  testing::internal::CaptureStderr();
  // Runs the counting pass alone. The joints are Hips, Chest, LeftUpLeg and the two End Sites,
  // which count as joints as well; the channels are 6 + 3 + 3.
  fastBVHFileToDetermineNumberOfJointsAndMotionFields(&capture, &file);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(capture.MAX_jointHierarchySize, 5u);
  // At this stage the field holds the channels of a single frame, not the values of the whole
  // motion. The header pass uses it as a count and leaves it at 0, as the next test expects; the
  // size of the motion follows from the Frames line.
  EXPECT_EQ(capture.motionValuesSize, 12u);
  EXPECT_EQ(capture.linesParsed, 0u);
  // Rewound: the next line is the first of the file again.
  std::string_view line;
  // Counting must leave the reader at the start, because the header pass reads the same lines
  // again to fill the joints. The line comes back with its line feed, so text compared with it
  // needs one too.
  ASSERT_EQ(bvhTextReaderNextLine(&file, &line), 1);
  EXPECT_EQ(line, "HIERARCHY\n");
}

// Runs the passes one by one on a single reader. The position of the reader is the link between
// them: the header pass must stop right behind the root's closing brace, so that the next line the
// motion pass gets is MOTION.
TEST(BVHReaderPasses, HeaderPassStopsAtTheRootsClosingBraceAndMotionPassReadsOn) {
  const std::string text = kSmallBVH;
  BVHTextReader file;
  bvhTextReaderStart(&file, text);
  BVH_MotionCapture capture;
  testing::internal::CaptureStderr();
  // The header pass does the counting pass itself: the message with 5 joints and 12 fields comes
  // out of this one call, and no separate count is made before it.
  EXPECT_EQ(readBVHHeader(&capture, &file), 1);
  const std::string headerMessages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(headerMessages,
            "\033[32mFast BVH parser revealed 5 joints / 12 motion fields\n\033[0m"
            "\nNumber of Values Per Frame: 12\n");
  EXPECT_EQ(capture.linesParsed, 24u);  // the closing brace of the root is line 24
  // The channel count left here by the counting pass has been cleared. A value other than 0 would
  // claim stored motion while no frame has been allocated yet.
  EXPECT_EQ(capture.motionValuesSize, 0u);
  std::string_view line;
  ASSERT_EQ(bvhTextReaderNextLine(&file, &line), 1);
  EXPECT_EQ(line, "MOTION\n");
  // The check above has already taken the MOTION line from the reader. Without the rewind, the
  // second header pass would begin at the Frames line and find no HIERARCHY.
  ASSERT_EQ(bvhTextReaderRewind(&file), 1);

  // The motion pass alone, from the end of a fresh header pass.
  BVH_MotionCapture again;
  // The two passes must run in this order on the same capture and reader: the motion pass needs
  // the number of values per frame that the header pass found, and the position where it stopped.
  testing::internal::CaptureStderr();
  ASSERT_EQ(readBVHHeader(&again, &file), 1);
  EXPECT_EQ(readBVHMotion(&again, &file), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(again.numberOfFrames, 2u);
  EXPECT_EQ(again.numberOfFramesEncountered, 2u);
  // The count of lines goes on across the passes: 24 for the hierarchy, then MOTION, Frames, Frame
  // Time and two frame lines make 29.
  EXPECT_EQ(again.linesParsed, 29u);
  EXPECT_EQ(file.status.failure, BVH_LOAD_SUCCEEDED);
}

TEST(BVHReader, LoadsHierarchyChannelsLookupTablesAndMotion) {
  BVH_MotionCapture capture;
  const Loaded loaded = loadText(kSmallBVH, &capture);
  ASSERT_EQ(loaded.result, 1);
  // Compares the whole output, so an additional warning on this well-formed text fails the test,
  // as does a changed order of messages. The 96 bytes in it are 2 frames of 12 values of 4 bytes.
  EXPECT_EQ(loaded.err, kSmallBVHMessages);

  EXPECT_EQ(capture.scaleWorld, 1.0f);
  ASSERT_EQ(capture.jointHierarchySize, 5u);
  EXPECT_EQ(capture.MAX_jointHierarchySize, 5u);
  EXPECT_EQ(capture.numberOfValuesPerFrame, 12u);
  EXPECT_EQ(capture.numberOfFrames, 2u);
  EXPECT_EQ(capture.numberOfFramesEncountered, 2u);
  // Now the field counts the values of all frames, 2 * 12. The counting pass alone left 12 in it.
  EXPECT_EQ(capture.motionValuesSize, 24u);
  EXPECT_FLOAT_EQ(capture.frameTime, 0.033333f);
  EXPECT_EQ(capture.rootJointID, 0u);
  EXPECT_TRUE(capture.fileName.empty());  // a text in memory has no file name

  // The expected state of one joint. `firstMID` is the number of the joint's first channel within
  // a frame, which equals the number of channels declared before that joint. The root has itself,
  // joint 0, as parent, so `isRoot` and not `parent` tells it from its children.
  struct Expected {
    const char* name;
    BVHJointID parent;
    unsigned int level;
    unsigned int channels;
    char isRoot, isEndSite, hasEndSite;
    int order;
    BVHMotionChannelID firstMID;
  };
  // The last column adds up the channels before each joint: Hips 0, Chest 6, then 6 + 3 = 9 for
  // Chest's End Site. An End Site has no channels, so LeftUpLeg starts at 9 as well, and the last
  // End Site gets 12, one past the last channel of a frame. The offset of a joint without channels
  // therefore points at no value of its own.
  const Expected expected[] = {
      {"Hips", 0, 0, 6, 1, 0, 0, BVH_ROTATION_ORDER_ZXY, 0},
      {"Chest", 0, 1, 3, 0, 0, 1, BVH_ROTATION_ORDER_ZXY, 6},
      {"EndSite_Chest", 1, 2, 0, 0, 1, 0, BVH_ROTATION_ORDER_NONE, 9},
      {"LeftUpLeg", 0, 1, 3, 0, 0, 1, BVH_ROTATION_ORDER_ZXY, 9},
      {"EndSite_LeftUpLeg", 3, 2, 0, 0, 1, 0, BVH_ROTATION_ORDER_NONE, 12},
  };
  for (BVHJointID j = 0; j < 5; j++) {
    SCOPED_TRACE(expected[j].name);
    const BVH_Joint& joint = capture.jointHierarchy[j];
    EXPECT_EQ(joint.jointName, expected[j].name);
    std::string lower = expected[j].name;
    // The lowercase form is worked out here with the same helper and compared on its own, because
    // the hash below is taken over it and not over the name as written.
    lowercase(lower);
    EXPECT_EQ(joint.jointNameLowercase, lower);
    EXPECT_EQ(joint.jointNameHash, hashFunctionJoints(lower.c_str()));
    EXPECT_EQ(joint.parentJoint, expected[j].parent);
    EXPECT_EQ(joint.hierarchyLevel, expected[j].level);
    EXPECT_EQ(joint.loadedChannels, expected[j].channels);
    EXPECT_EQ(joint.isRoot, expected[j].isRoot);
    EXPECT_EQ(joint.isEndSite, expected[j].isEndSite);
    EXPECT_EQ(joint.hasEndSite, expected[j].hasEndSite);
    // All five joints have their opening brace on a line by itself, which is what sets this flag.
    // The malformed cases further down show joints whose brace shares a line with the name and is
    // not seen.
    EXPECT_EQ(joint.hasBrace, 1);
    EXPECT_EQ(joint.channelRotationOrder, expected[j].order);
    EXPECT_EQ(capture.jointToMotionLookup[j].jointMotionOffset, expected[j].firstMID);
  }
  // Root: three positions, then three rotations.
  const BVH_Joint& root = capture.jointHierarchy[0];
  EXPECT_EQ(root.hasPositionalChannels, 1);
  EXPECT_EQ(root.hasRotationalChannels, 1);
  EXPECT_EQ(root.hasQuaternionRotation, 0);
  EXPECT_EQ(root.hasRodriguesRotation, 0);
  // Rotations without positions: a limb declares three channels, and the two flags have to be set
  // independently of each other.
  EXPECT_EQ(capture.jointHierarchy[1].hasPositionalChannels, 0);
  EXPECT_EQ(capture.jointHierarchy[1].hasRotationalChannels, 1);

  // Offsets and the static translation of LeftUpLeg.
  const BVH_Joint& leg = capture.jointHierarchy[3];
  EXPECT_EQ(leg.offset, (std::array<float, 3>{1.0f, -4.0f, 0.5f}));
  // The matrix is stored row by row with the translation in the last column, so the offset 1, -4,
  // 0.5 lands in elements 3, 7 and 11, and the rest is the identity.
  const float expectedMatrix[16] = {1, 0, 0, 1, 0, 1, 0, -4, 0, 0, 1, 0.5f, 0, 0, 0, 1};
  for (int i = 0; i < 16; i++) EXPECT_EQ(leg.staticTransformation.m[i], expectedMatrix[i]) << i;

  // mIDs in declaration order, both lookup directions.
  const char rootTypes[6] = {BVH_POSITION_X, BVH_POSITION_Y, BVH_POSITION_Z,
                             BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_Y};
  const char limbTypes[3] = {BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_Y};
  struct Channel {
    BVHJointID joint;
    char type;
  };
  // Rebuilds the numbering of the channels from the text: numbers 0 to 5 belong to joint 0, 6 to 8
  // to joint 1 and 9 to 11 to joint 3. Joints 2 and 4 are End Sites and add nothing, so the joint
  // numbers jump here while the channel numbers do not.
  std::vector<Channel> channels;
  for (char t : rootTypes) channels.push_back({0, t});
  for (char t : limbTypes) channels.push_back({1, t});
  for (char t : limbTypes) channels.push_back({3, t});
  // An ASSERT, since the loop below indexes the table with all twelve numbers and would read
  // outside a shorter one.
  ASSERT_EQ(capture.motionToJointLookup.size(), 12u);
  for (BVHMotionChannelID mID = 0; mID < 12; mID++) {
    SCOPED_TRACE(mID);
    const Channel& c = channels[mID];
    EXPECT_EQ(capture.motionToJointLookup[mID].jointID, c.joint);
    EXPECT_EQ(capture.motionToJointLookup[mID].parentID, capture.jointHierarchy[c.joint].parentJoint);
    EXPECT_EQ(capture.motionToJointLookup[mID].channelID, c.type);
    // The opposite direction: from a joint and a channel type back to the number. The type is kept
    // as a char, hence the cast before it serves as an index. Both tables must agree, or reading a
    // value by joint would give another joint's column.
    EXPECT_EQ(capture.jointToMotionLookup[c.joint].channelIDMotionOffset[static_cast<unsigned>(c.type)],
              mID);
  }
  // Types a joint does not have answer 0.
  EXPECT_EQ(capture.jointToMotionLookup[1].channelIDMotionOffset[BVH_POSITION_X], 0u);

  // Frame after frame, channel after channel.
  for (unsigned int i = 0; i < 24; i++)
    EXPECT_EQ(capture.motionValues[i], static_cast<float>(i + 1)) << i;
  bvh_free(&capture);
}

// ---------------------------------------------------------------------------
// Line ends, white space, names and channel words

TEST(BVHReader, CRLFTabsTrailingSpacesAndBlankLinesLoadAsPlainText) {
  // The same text loaded plainly gives the values to compare with, so the messy one has to match a
  // real load and not a second table of constants.
  BVH_MotionCapture plain;
  ASSERT_EQ(loadText(kSmallBVH, &plain).result, 1);

  // The HIERARCHY and MOTION lines must be exactly that word before the
  // line end; every other line may carry white space around its words.
  std::string messy = replaceAll(kSmallBVH, "  ", "\t");
  // This step has to come before the ones below, which look for "\r\n" and would find nothing in a
  // text that still ends its lines with "\n".
  messy = replaceAll(messy, "\n", "\r\n");
  messy = replaceAll(messy, "Yrotation\r\n", "Yrotation \t\r\n");
  messy = replaceAll(messy, "}\r\n", "} \r\n");
  messy = replaceAll(messy, "Frames: ", "Frames:\t");
  // Puts an empty line and a line of blanks behind each opening brace. A blank line in the
  // hierarchy must neither count as a brace nor be reported as unexpected.
  messy = replaceAll(messy, "{\r\n", "{\r\n\r\n   \t\r\n");
  // Changes the first frame line alone: "1 2 3" with single blanks occurs nowhere else in the
  // text. The next step adds blanks at the end of the same line, which must not count as a further
  // value.
  messy = replaceAll(messy, "1 2 3", "  1\t2  \t 3");
  messy = replaceAll(messy, "12\r\n", "12 \t \r\n");
  // Empty lines before HIERARCHY are allowed, whereas a blank on the HIERARCHY line itself is not.
  // The empty lines after the last frame must not be taken for frames with the wrong count.
  messy = "\r\n" + messy + "\r\n\r\n";
  BVH_MotionCapture crlf;
  const Loaded loaded = loadText(messy, &crlf);
  ASSERT_EQ(loaded.result, 1) << loaded.err;
  // Equal messages mean that none of the blank lines was reported and that both frames were
  // counted, as "2(2)" in the last message says.
  EXPECT_EQ(loaded.err, kSmallBVHMessages);

  // The loops compare joint by joint with the plain load, so the sizes must be equal before the
  // first index is used.
  ASSERT_EQ(crlf.jointHierarchySize, plain.jointHierarchySize);
  for (BVHJointID j = 0; j < plain.jointHierarchySize; j++) {
    EXPECT_EQ(crlf.jointHierarchy[j].jointName, plain.jointHierarchy[j].jointName);
    EXPECT_EQ(crlf.jointHierarchy[j].parentJoint, plain.jointHierarchy[j].parentJoint);
    EXPECT_EQ(crlf.jointHierarchy[j].offset, plain.jointHierarchy[j].offset);
    EXPECT_EQ(crlf.jointHierarchy[j].channelType, plain.jointHierarchy[j].channelType);
  }
  EXPECT_EQ(crlf.numberOfFrames, plain.numberOfFrames);
  EXPECT_EQ(crlf.frameTime, plain.frameTime);
  EXPECT_EQ(crlf.motionValues, plain.motionValues);
}

// Lines may end with a line feed, a carriage return and a line feed, or a
// carriage return alone, also mixed within one file: every form reads as
// the plain text does.
TEST(BVHReader, CarriageReturnsAloneEndLinesAsLineFeedsDo) {
  BVH_MotionCapture plain;
  ASSERT_EQ(loadText(kSmallBVH, &plain).result, 1);
  std::string mixed;
  unsigned int line = 0;
  // Ends the lines in turn with "\r", "\r\n" and "\n". The source has no empty line, so a lone
  // "\r" is not followed directly by a "\n"; the two would otherwise be read as one line end and a
  // line would be lost.
  for (const char c : std::string(kSmallBVH)) {
    if (c != '\n') {
      mixed += c;
      continue;
    }
    mixed += line % 3 == 0 ? "\r" : line % 3 == 1 ? "\r\n" : "\n";
    line++;
  }
  const std::string texts[] = {replaceAll(kSmallBVH, "\n", "\r"), mixed};
  for (const std::string& text : texts) {
    // The label is chosen by address: `text` must stay a reference into `texts`, because a copy
    // would have an address of its own and both rounds would carry the second label.
    SCOPED_TRACE(&text == &texts[0] ? "carriage returns alone" : "all three mixed");
    BVH_MotionCapture read;
    const Loaded loaded = loadText(text, &read);
    ASSERT_EQ(loaded.result, 1) << loaded.err;
    EXPECT_EQ(loaded.err, kSmallBVHMessages);
    ASSERT_EQ(read.jointHierarchySize, plain.jointHierarchySize);
    for (BVHJointID j = 0; j < plain.jointHierarchySize; j++) {
      EXPECT_EQ(read.jointHierarchy[j].jointName, plain.jointHierarchy[j].jointName);
      EXPECT_EQ(read.jointHierarchy[j].offset, plain.jointHierarchy[j].offset);
      EXPECT_EQ(read.jointHierarchy[j].channelType, plain.jointHierarchy[j].channelType);
    }
    EXPECT_EQ(read.numberOfFrames, plain.numberOfFrames);
    EXPECT_EQ(read.motionValues, plain.motionValues);
  }
}

TEST(BVHReader, ChannelWordsIgnoreLetterCase) {
  BVH_MotionCapture capture;
  const Loaded loaded = loadText(
      oneJoint("6 XPOSITION yposition ZPosition ZROTATION xrotation YRotation",
               "Frames: 1\nFrame Time: 1\n1 2 3 4 5 6\n"),
      &capture);
  ASSERT_EQ(loaded.result, 1);
  // Slots without an initializer are 0 in this array, and the comparison takes in the whole array,
  // so it also requires that the reader leaves the slots behind the six declared channels at 0.
  const std::array<char, BVH_CHANNEL_SLOTS> types = {BVH_POSITION_X, BVH_POSITION_Y, BVH_POSITION_Z,
                                                    BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_Y};
  EXPECT_EQ(capture.jointHierarchy[0].channelType, types);
  // The order names the rotations as they are declared: Z, X, Y behind the three positions,
  // whatever the case of the letters.
  EXPECT_EQ(capture.jointHierarchy[0].channelRotationOrder, BVH_ROTATION_ORDER_ZXY);
}

TEST(BVHReader, UnknownAndMissingChannelWordsRegisterChannelNone) {
  BVH_MotionCapture capture;
  const Loaded loaded =
      loadText(oneJoint("4 Xrotation Yrotation Zrotation Bogus", "Frames: 1\nFrame Time: 1\n1 2 3 4\n"),
               &capture);
  ASSERT_EQ(loaded.result, 1);
  // The unknown word keeps its slot and its column in the frame, which is why four values per
  // frame are expected below. Dropping it would shift the columns of all channels declared after
  // it.
  EXPECT_EQ(capture.jointHierarchy[0].channelType[3], BVH_CHANNEL_NONE);
  EXPECT_EQ(capture.numberOfValuesPerFrame, 4u);
  // A count larger than the words that follow: the missing words are channel 0 too.
  BVH_MotionCapture missing;
  // The declared count decides: three channels with one word present still make frames of three
  // values, so the line "1 2 3" has the right count.
  ASSERT_EQ(loadText(oneJoint("3 Zrotation", "Frames: 1\nFrame Time: 1\n1 2 3\n"), &missing).result, 1);
  EXPECT_EQ(missing.jointHierarchy[0].channelType[0], BVH_ROTATION_Z);
  EXPECT_EQ(missing.jointHierarchy[0].channelType[1], BVH_CHANNEL_NONE);
  EXPECT_EQ(missing.jointHierarchy[0].channelType[2], BVH_CHANNEL_NONE);
  EXPECT_EQ(missing.numberOfValuesPerFrame, 3u);
}

TEST(BVHReader, NamesKeepColonsAndLongNamesAreNotStored) {
  // The two names lie on either side of the limit: 31 characters are stored, 32 are not. The third
  // name is well above it and has an End Site, whose own name is made from its parent's.
  const std::string name31(31, 'n');
  const std::string name32(32, 'm');
  const std::string name40 = "ThisNameIsFortyCharactersLongXXXXXXXXXXX";
  ASSERT_EQ(name40.size(), 40u);
  const std::string text =
      "HIERARCHY\nROOT rig:Hips\n{\nCHANNELS 3 Zrotation Xrotation Yrotation\n"
      "JOINT " + name31 + "\n{\nEnd Site\n{\n}\n}\n"
      "JOINT " + name32 + "\n{\n}\n"
      "JOINT " + name40 + "\n{\nEnd Site\n{\n}\n}\n"
      "}\nMOTION\nFrames: 1\nFrame Time: 1\n1 2 3\n";
  BVH_MotionCapture capture;
  const Loaded loaded = loadText(text, &capture);
  ASSERT_EQ(loaded.result, 1) << loaded.err;
  // The root, the three named joints, and the End Sites of the first and the third. A name that is
  // too long does not cost a joint its place in the hierarchy.
  ASSERT_EQ(capture.jointHierarchySize, 6u);
  EXPECT_EQ(capture.jointHierarchy[0].jointName, "rig:Hips");
  EXPECT_EQ(capture.jointHierarchy[0].jointNameLowercase, "rig:hips");
  EXPECT_EQ(capture.jointHierarchy[1].jointName, name31);
  // "EndSite_" and the parent's name, cut to 31 characters.
  EXPECT_EQ(capture.jointHierarchy[2].jointName, "EndSite_" + name31.substr(0, 23));
  // A name that is too long is left empty and not cut, unlike the made-up name of an End Site
  // above. Joints 3 and 4 are thus both nameless and cannot be told apart by name.
  EXPECT_EQ(capture.jointHierarchy[3].jointName, "");
  EXPECT_EQ(capture.jointHierarchy[4].jointName, "");
  // Without a stored name the hash stays 0, so a hash of 0 stands for no name here.
  EXPECT_EQ(capture.jointHierarchy[4].jointNameHash, 0u);
  // Made from the parent's stored name, which is empty, and not from the forty characters in the
  // text. The parent itself is still right, as the next check shows.
  EXPECT_EQ(capture.jointHierarchy[5].jointName, "EndSite_");
  EXPECT_EQ(capture.jointHierarchy[5].parentJoint, 4u);
  for (BVHJointID j = 0; j < capture.jointHierarchySize; j++)
    EXPECT_LE(capture.jointHierarchy[j].jointName.size(), MAX_BVH_JOINT_NAME);
}

TEST(BVHReader, QuaternionAndRodriguesChannels) {
  // Five joints with 7, 4, 3, 6 and 4 channels. Their numbers within the frame start at 0, 7, 11,
  // 14 and 20, which the checks at the end of the test rely on, and the frame line has 24 values
  // to match.
  const std::string text =
      "HIERARCHY\n"
      "ROOT a\n{\n"
      "CHANNELS 7 Xposition Yposition Zposition Wrotation Xrotation Yrotation Zrotation\n"
      "JOINT b\n{\nCHANNELS 4 Wrotation Xrotation Yrotation Zrotation\n}\n"
      "JOINT c\n{\nCHANNELS 3 Xrodrigues Yrodrigues Zrodrigues\n}\n"
      "JOINT d\n{\nCHANNELS 6 Xposition Yposition Zposition xrodrigues yrodrigues zrodrigues\n}\n"
      "JOINT e\n{\nCHANNELS 4 Xrotation Wrotation Yrotation Zrotation\n}\n"
      "}\nMOTION\nFrames: 1\nFrame Time: 1\n"
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24\n";
  BVH_MotionCapture capture;
  const Loaded loaded = loadText(text, &capture);
  ASSERT_EQ(loaded.result, 1) << loaded.err;
  // The messages come in the order of the joints: the root's quaternion behind its three
  // positions, then the quaternion of b. The red message belongs to e, whose W stands second and
  // not first; c and d pass without one.
  EXPECT_EQ(loaded.err,
            "\033[32mFast BVH parser revealed 5 joints / 24 motion fields\n\033[0m"
            "\033[32mRoot Quaternion detected ( 4/5/6/7 )..!\n\033[0m"
            "\033[32mJoint Quaternion detected..!\n\033[0m"
            "\033[31mBUG: Channel order still wrong, TODO smarter channel order "
            "enumeration..\n\033[0m"
            "\nNumber of Values Per Frame: 24\n"
            "Allocating 96 bytes of memory to hold BVH motions \n"
            "Frames: 1(1) / Frame Time : 1.0000\n");
  struct Expected {
    int order;
    char positional, rotational, quaternion, rodrigues;
  };
  // The last row is the joint with W in second place: no order is recognised and all four flags
  // stay 0, though its four channels still take part in the count of values per frame. A
  // quaternion or Rodrigues joint counts as rotational as well.
  const Expected expected[] = {
      {BVH_ROTATION_ORDER_QWQXQYQZ, 1, 1, 1, 0}, {BVH_ROTATION_ORDER_QWQXQYQZ, 0, 1, 1, 0},
      {BVH_ROTATION_ORDER_RODRIGUES, 0, 1, 0, 1}, {BVH_ROTATION_ORDER_RODRIGUES, 1, 1, 0, 1},
      {BVH_ROTATION_ORDER_NONE, 0, 0, 0, 0}};
  for (BVHJointID j = 0; j < 5; j++) {
    SCOPED_TRACE(j);
    const BVH_Joint& joint = capture.jointHierarchy[j];
    EXPECT_EQ(joint.channelRotationOrder, expected[j].order);
    EXPECT_EQ(joint.hasPositionalChannels, expected[j].positional);
    EXPECT_EQ(joint.hasRotationalChannels, expected[j].rotational);
    EXPECT_EQ(joint.hasQuaternionRotation, expected[j].quaternion);
    EXPECT_EQ(joint.hasRodriguesRotation, expected[j].rodrigues);
  }
  // Rodrigues components are stored under the rotation types.
  const BVH_Joint& c = capture.jointHierarchy[2];
  EXPECT_EQ(c.channelType[0], BVH_ROTATION_X);
  EXPECT_EQ(c.channelType[1], BVH_ROTATION_Y);
  EXPECT_EQ(c.channelType[2], BVH_ROTATION_Z);
  // Joint c starts at number 11, after 7 + 4 channels. The lookup goes by the stored type, so its
  // first component is found under the plain rotation type, and the Rodrigues type below answers 0
  // like a type the joint does not have.
  EXPECT_EQ(capture.jointToMotionLookup[2].channelIDMotionOffset[BVH_ROTATION_X], 11u);
  EXPECT_EQ(capture.jointToMotionLookup[2].channelIDMotionOffset[BVH_RODRIGUES_X], 0u);
  // Number 13 is the third and last channel of c, 11 + 2.
  EXPECT_EQ(capture.motionToJointLookup[13].channelID, BVH_ROTATION_Z);
  // Slot 3 is the first one after the three positions. The words of this joint are written in
  // small letters, which makes no difference.
  EXPECT_EQ(capture.jointHierarchy[3].channelType[3], BVH_ROTATION_X);
  EXPECT_EQ(capture.jointToMotionLookup[1].channelIDMotionOffset[BVH_ROTATION_W], 7u);
}

// ---------------------------------------------------------------------------
// Frames

TEST(BVHReaderFrames, FewerFramesThanDeclaredAreZeroFilled) {
  BVH_MotionCapture capture;
  const Loaded loaded = loadText(oneJoint("2 Xposition Yposition", "Frames: 4\nFrame Time: 0.5\n1 2\n3 4\n"),
                                 &capture);
  ASSERT_EQ(loaded.result, 1);
  // The message gives the declared frames and, in brackets, the frame lines that were read.
  EXPECT_TRUE(contains(loaded.err, "Frames: 4(2) / Frame Time : 0.5000\n")) << loaded.err;
  EXPECT_EQ(capture.numberOfFrames, 4u);
  EXPECT_EQ(capture.numberOfFramesEncountered, 2u);
  // Storage is sized by the declaration, 4 * 2 values. The two lines present fill the first four
  // places and the others keep their 0.
  EXPECT_EQ(capture.motionValues, (std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(BVHReaderFrames, AFileCutShortInItsMotionKeepsTheDeclaredFrames) {
  // 20000 frames of 60 values declared, two present: far more values than the
  // small file holds, but an ordinary amount of memory.
  std::string text = "HIERARCHY\nROOT r\n{\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
  // Nineteen joints beside the root make 20 * 3 = 60 values per frame, so 20000 frames are 1200000
  // values, or 4800000 bytes.
  for (int j = 1; j < 20; j++) text += "JOINT j\n{\nCHANNELS 3 Zrotation Xrotation Yrotation\n}\n";
  std::string frame;
  // Leaves a blank behind the last number, which must not be counted as a 61st word.
  for (int i = 0; i < 60; i++) frame += std::to_string(i) + " ";
  text += "}\nMOTION\nFrames: 20000\nFrame Time: 0.5\n" + frame + "\n" + frame + "\n";
  BVH_MotionCapture capture;
  const Loaded loaded = loadText(text, &capture);
  ASSERT_EQ(loaded.result, 1) << loaded.err;
  EXPECT_TRUE(contains(loaded.err, "Allocating 4800000 bytes of memory to hold BVH motions \n"));
  EXPECT_TRUE(contains(loaded.err, "Frames: 20000(2) / Frame Time : 0.5000\n")) << loaded.err;
  EXPECT_EQ(capture.numberOfFrames, 20000u);
  ASSERT_EQ(capture.motionValues.size(), 1200000u);
  // Place 119 is the last value of the second frame, 2 * 60 - 1, and place 120 the first value of
  // the first frame that is missing.
  EXPECT_EQ(capture.motionValues[119], 59.0f);
  EXPECT_EQ(capture.motionValues[120], 0.0f);
  EXPECT_EQ(capture.motionValues[1199999], 0.0f);
}

TEST(BVHReaderFrames, MoreFramesThanDeclaredAreCountedButNotStored) {
  BVH_MotionCapture capture;
  const Loaded loaded = loadText(
      oneJoint("2 Xposition Yposition", "Frames: 2\nFrame Time: 0.5\n1 2\n3 4\n5 6\n7 8\n"), &capture);
  ASSERT_EQ(loaded.result, 1);
  EXPECT_TRUE(contains(loaded.err, "Frames: 2(4) / Frame Time : 0.5000\n")) << loaded.err;
  // Counting goes on past the declared number while storing stops there. Whoever walks the values
  // must therefore use numberOfFrames as the limit: four frames were encountered, but there is
  // room for two.
  EXPECT_EQ(capture.numberOfFramesEncountered, 4u);
  EXPECT_EQ(capture.motionValuesSize, 4u);
  EXPECT_EQ(capture.motionValues, (std::vector<float>{1, 2, 3, 4}));
}

TEST(BVHReaderFrames, AFrameLineWithTheWrongCountIsReportedAndSkipped) {
  BVH_MotionCapture capture;
  const Loaded loaded = loadText(
      oneJoint("3 Xposition Yposition Zposition", "Frames: 2\nFrame Time: 1\n1 2 3\n9 9\n4 5 6\n"),
      &capture);
  ASSERT_EQ(loaded.result, 1);
  EXPECT_TRUE(contains(loaded.err,
                       "Motion Expected had 3 parameters we received 2\n"
                       "Unexpected line num (11)  :\n"
                       "9 9\n"))
      << loaded.err;
  // The refused line takes no frame number, so "4 5 6" becomes frame 1 and directly follows frame
  // 0 in the values, without a gap. The refused line is the eleventh of the text: seven fixed
  // lines, Frames, Frame Time and the first frame come before it.
  EXPECT_EQ(capture.numberOfFramesEncountered, 2u);
  EXPECT_EQ(capture.motionValues, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(BVHReaderFrames, FramesZeroAllocatesNothingAndRefusesEveryFrameLine) {
  BVH_MotionCapture capture;
  const Loaded loaded =
      loadText(oneJoint("1 Xposition", "Frames: 0\nFrame Time: 1\n1\n2\n"), &capture);
  EXPECT_EQ(loaded.result, 1);
  EXPECT_EQ(capture.motionValuesSize, 0u);
  EXPECT_TRUE(capture.motionValues.empty());
  // Unlike frame lines beyond a declared count above 0, which are counted though not stored, a
  // line that meets no storage at all is refused and not counted.
  EXPECT_EQ(capture.numberOfFramesEncountered, 0u);
  // The refusal is written once for each of the two frame lines, and the allocation of 0 bytes is
  // still announced. The load succeeds all the same: a motion of no frames is valid.
  EXPECT_EQ(loaded.err,
            "\033[32mFast BVH parser revealed 1 joints / 1 motion fields\n\033[0m"
            // A joint with positions only has no rotation order.
            "Failed to resolve rotation order.. :(\n"
            "\033[31mBUG: Channel order still wrong, TODO smarter channel order "
            "enumeration..\n\033[0m"
            "\nNumber of Values Per Frame: 1\n"
            "Allocating 0 bytes of memory to hold BVH motions \n"
            "Cannot pushNewBVHMotionState without space to store new information\n"
            "Cannot pushNewBVHMotionState without space to store new information\n"
            "Frames: 0(0) / Frame Time : 1.0000\n");
}

TEST(BVHReaderFrames, ANewFramesLineReleasesTheValuesAllocatedBefore) {
  BVH_MotionCapture capture;
  const Loaded loaded =
      loadText(oneJoint("1 Xposition", "Frames: 1\nFrame Time: 1\n7\nFrames: 3\n8\n"), &capture);
  EXPECT_EQ(loaded.result, 1);
  EXPECT_TRUE(contains(loaded.err,
                       "Motion values allocation was dirty when we reached the new Frames "
                       "declaration\n"))
      << loaded.err;
  // The second declaration replaces the first, both in the frame count and in the size of the
  // storage.
  EXPECT_EQ(capture.numberOfFrames, 3u);
  EXPECT_EQ(capture.motionValuesSize, 3u);
  // The frame count goes on from the first declaration: the line after the
  // second one is frame 1.
  EXPECT_EQ(capture.numberOfFramesEncountered, 2u);
  // The 7 went into the first storage and was lost with it. The 8 is the second frame line of the
  // load, so it goes to place 1 of the new storage and place 0 stays 0.
  EXPECT_EQ(capture.motionValues, (std::vector<float>{0, 8, 0}));
}

TEST(BVHReaderFrames, FrameNumbersFollowTheRealRule) {
  BVH_MotionCapture capture;
  const Loaded loaded = loadText(
      oneJoint("6 Xposition Yposition Zposition Zrotation Xrotation Yrotation",
               "Frames: 1\nFrame Time: 0.25\n-1.5 +2e2 .5 7abc x 1e-3\n"),
      &capture);
  ASSERT_EQ(loaded.result, 1);
  // A word gives the number it starts with, so "7abc" is 7, and a word without one, such as "x",
  // gives 0. Both still count as values; otherwise this line would have five or fewer of its six
  // and be refused.
  EXPECT_EQ(capture.motionValues, (std::vector<float>{-1.5f, 200.0f, 0.5f, 7.0f, 0.0f, 0.001f}));
  EXPECT_EQ(capture.frameTime, 0.25f);
}

TEST(BVHReaderFrames, LongFrameLinesAndManyChannelsLoad) {
  // 3400 joints of 3 channels: frame lines of more than the 10000 words a
  // frame line splitter starts with, and of more than 10000 characters.
  std::ostringstream text;
  text << "HIERARCHY\nROOT r\n{\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
  // Each joint is closed right after its channels, so all 3399 hang directly from the root and the
  // depth stays small however many there are. The parent of the last one is checked at the end.
  for (int j = 1; j < 3400; j++)
    text << "JOINT j" << j << "\n{\nCHANNELS 3 Zrotation Xrotation Yrotation\n}\n";
  text << "}\nMOTION\nFrames: 2\nFrame Time: 0.1\n";
  // The values run on from frame to frame: value v of frame f is f * 10200 + v + 0.125, up to
  // 20399.125. A float holds these exactly, so the checks below can ask for equality, and a lost
  // or doubled word would show in the last value.
  for (int f = 0; f < 2; f++) {
    for (int v = 0; v < 10200; v++) text << (v == 0 ? "" : " ") << (f * 10200 + v) << ".125";
    text << "\n";
  }
  BVH_MotionCapture capture;
  const Loaded loaded = loadText(text.str(), &capture);
  ASSERT_EQ(loaded.result, 1);
  EXPECT_EQ(capture.jointHierarchySize, 3400u);
  EXPECT_EQ(capture.numberOfValuesPerFrame, 10200u);
  EXPECT_EQ(capture.numberOfFramesEncountered, 2u);
  EXPECT_EQ(capture.motionValues[0], 0.125f);
  EXPECT_EQ(capture.motionValues[20399], 20399.125f);
  EXPECT_EQ(capture.jointHierarchy[3399].parentJoint, 0u);
}

TEST(BVHReaderFrames, AFrameCountThatCannotBeHeldIsRefusedAsTooLarge) {
  BVH_MotionCapture capture;
  // 4000000000 frames of 3 values do not fit the model's 32-bit value count.
  const Loaded loaded = loadText(
      oneJoint("3 Xposition Yposition Zposition", "Frames: 4000000000\nFrame Time: 1\n1 2 3\n"),
      &capture);
  // 4000000000 * 3 is 12000000000, above 4294967295. The product has to be compared in more than
  // 32 bits, since in 32 bits it would wrap to a smaller number that might pass.
  EXPECT_EQ(loaded.result, 0);
  EXPECT_TRUE(contains(loaded.err,
                       "\033[31mRefusing the declared motion: 4000000000 frames of 3 values are "
                       "more than the 4294967295 values a capture holds\n\033[0m"))
      << loaded.err;
  // Nothing failed to allocate, and nothing was allocated.
  EXPECT_FALSE(contains(loaded.err, "Failed to allocate")) << loaded.err;
  EXPECT_FALSE(contains(loaded.err, "Allocating")) << loaded.err;
  EXPECT_EQ(loaded.status.failure, BVH_LOAD_TOO_LARGE);
  // A refused motion leaves no count behind: a frame count without values would send a later
  // reader outside the empty array.
  EXPECT_EQ(capture.numberOfFrames, 0u);
  EXPECT_EQ(capture.motionValuesSize, 0u);
  EXPECT_TRUE(capture.motionValues.empty());

  // 3000000000 values fit the count but not a text of a hundred bytes: the
  // load fails instead of claiming 12 GB, and says what it refused and why.
  BVH_MotionCapture huge;
  // Here the other limit applies. The 20 bytes hold at most 20 / 2 = 10 values, and 10 + 67108864
  // is far below the 3000000000 declared.
  const Loaded refused = loadText(
      oneJoint("3 Xposition Yposition Zposition", "Frames: 1000000000\nFrame Time: 1\n1 2 3\n"),
      &huge);
  EXPECT_EQ(refused.result, 0);
  // After the Frames line: "Frame Time: 1\n1 2 3\n", 20 bytes, at most 10 values.
  EXPECT_TRUE(contains(refused.err,
                       "\033[31mRefusing the declared motion: 1000000000 frames of 3 values "
                       "(12000000000 bytes), but the 20 bytes after its Frames line hold at most "
                       "10 values, and a file cut short may lack at most 67108864 more\n\033[0m"))
      << refused.err;
  EXPECT_FALSE(contains(refused.err, "Failed to allocate")) << refused.err;
  // The status gives a shorter form of the reason than the message on standard error: it leaves
  // out the ten values and the allowance for a file cut short.
  EXPECT_EQ(bvh_loadFailureText(refused.status),
            "too large: the motion declares 1000000000 frames of 3 values (12000000000 bytes), "
            "more than the 20 bytes after its Frames line can hold");
  EXPECT_EQ(huge.numberOfFrames, 0u);
  EXPECT_TRUE(huge.motionValues.empty());
}

// The edges of the frame-count guard: what a text can hold is counted from
// the bytes after the Frames line, a value taking at least a character and a
// separator, a frame without values at least its line feed.
// A Frames count above 2^32 - 1 would wrap around to a small count and load
// a few of the frames without a word: it is refused.
TEST(BVHReaderFrames, AFrameCountAboveThirtyTwoBitsIsRefused) {
  // 2^32 + 5 wraps to 5; 2^32 - 1 is the largest count, too large for this
  // text but never wrapped.
  BVH_MotionCapture capture;
  const std::string text = replaceAll(kSmallBVH, "Frames: 2", "Frames: 4294967301");
  const Loaded loaded = loadText(text, &capture);
  EXPECT_EQ(loaded.result, 0);
  // The count itself cannot be represented, so the text is called malformed. BVH_LOAD_TOO_LARGE is
  // for counts that can be read but whose values cannot be held.
  EXPECT_EQ(loaded.status.failure, BVH_LOAD_MALFORMED);
  EXPECT_EQ(loaded.status.detail,
            "the Frames count 4294967301 does not fit: a capture holds at most 4294967295 frames");
  EXPECT_EQ(capture.numberOfFrames, 0u);
  BVH_MotionCapture largest;
  const Loaded fits =
      loadText(replaceAll(kSmallBVH, "Frames: 2", "Frames: 4294967295"), &largest);
  // 4294967295 frames of 12 values are refused as well, but for their size. The detail therefore
  // repeats the count without the words "does not fit", which shows that the number itself was
  // accepted.
  EXPECT_NE(fits.status.detail.find("4294967295"), std::string::npos) << fits.status.detail;
  EXPECT_EQ(fits.status.detail.find("does not fit"), std::string::npos);
}

TEST(BVHReaderFrames, TheFrameCountGuardKeepsEveryFrameTheTextCanHold) {
  // Frames without values, written as empty lines of one byte, "\n": a
  // thousand frames in a file of little more than a thousand bytes.
  const std::string header = "HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\n}\nMOTION\n";
  const auto channelless = [&](unsigned int declared) {
    return header + "Frames: " + std::to_string(declared) + "\nFrame Time: 1\n" +
           std::string(1000, '\n');
  };
  // "Frame Time: 1\n" and the 1000 lines: 1014 bytes, at most 1015 frame lines.
  BVH_MotionCapture exact;
  // The limit is one above the number of bytes, because 1014 line feeds can separate 1015 lines.
  // The next count, 1016, is the first to be refused.
  const Loaded kept = loadText(channelless(1015), &exact);
  EXPECT_EQ(kept.result, 1) << kept.err;
  EXPECT_EQ(exact.numberOfFrames, 1015u);
  BVH_MotionCapture beyond;
  const Loaded refused = loadText(channelless(1016), &beyond);
  EXPECT_EQ(refused.result, 0);
  EXPECT_TRUE(contains(refused.err,
                       "\033[31mRefusing the declared motion: 1016 frames without values, but the "
                       "1014 bytes after its Frames line hold at most 1015 frame lines\n\033[0m"))
      << refused.err;
  EXPECT_EQ(refused.status.failure, BVH_LOAD_TOO_LARGE);
  EXPECT_EQ(beyond.numberOfFrames, 0u);

  // A file cut short: five frames present of a motion declared just over
  // 256 MB (64 Mi + 12 values, one value per frame) is kept at its declared
  // size, the missing frames zero-filled; one value more than the allowance
  // for missing values is refused.
  const auto cutShort = [&](unsigned long long frames) {
    // One value per frame, so the number of frames is also the number of values and the limit can
    // be met to the exact value.
    return oneJoint("1 Xposition", "Frames: " + std::to_string(frames) +
                                       "\nFrame Time: 1\n1\n2\n3\n4\n5\n");
  };
  // After the Frames line: "Frame Time: 1\n" and five lines of two bytes, 24
  // bytes, at most 12 values.
  const unsigned long long allowed = (64ull << 20) + 12;
  BVH_MotionCapture large;
  const Loaded loadedLarge = loadText(cutShort(allowed), &large);
  ASSERT_EQ(loadedLarge.result, 1) << loadedLarge.err;
  // The declared count is kept although five lines are present: place 4 holds the last value read,
  // and the very last place is a filled-in 0.
  EXPECT_EQ(large.numberOfFrames, allowed);
  ASSERT_EQ(large.motionValues.size(), allowed);
  EXPECT_EQ(large.motionValues[4], 5.0f);
  EXPECT_EQ(large.motionValues[allowed - 1], 0.0f);
  bvh_free(&large);
  BVH_MotionCapture tooLarge;
  // One value above the limit. Together with the load before it, this pins the edge: a limit that
  // is off by one in either direction fails one of the two.
  const Loaded loadedTooLarge = loadText(cutShort(allowed + 1), &tooLarge);
  EXPECT_EQ(loadedTooLarge.result, 0);
  EXPECT_EQ(loadedTooLarge.status.failure, BVH_LOAD_TOO_LARGE);
  EXPECT_TRUE(tooLarge.motionValues.empty());
}

TEST(BVHReaderFrames, AFramesLineWithoutFrameLinesAfterItStillHoldsItsFrames) {
  BVH_MotionCapture capture;
  const Loaded loaded =
      loadText(oneJoint("1 Xposition", "Frames: 1\nFrame Time: 1\n7\nFrames: 2\n"), &capture);
  EXPECT_EQ(loaded.result, 1);
  EXPECT_EQ(capture.numberOfFrames, 2u);
  // The text ends with the second Frames line, so there is not a byte left that could hold a
  // value, and the two frames are covered by the allowance for missing values. The 7 read before
  // belonged to the storage that was replaced.
  EXPECT_EQ(capture.motionValuesSize, 2u);
  EXPECT_EQ(capture.motionValues, (std::vector<float>{0, 0}));
}

TEST(BVHReaderFrames, AFailedReloadLeavesNoFramesOfTheEarlierFile) {
  // Each of these replaces the six-channel first file's header by one with
  // more channels and then fails; the earlier frames must not be left behind
  // under the new, larger frame layout.
  const std::string wide = "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
  // The first text opens three braces and closes one, so it fails in the hierarchy. The second is
  // balanced and fails later, when no MOTION line follows. Between them they cover a failure in
  // the header and one after it.
  const std::string reloads[] = {
      // unbalanced braces
      "HIERARCHY\nROOT a\n{\n" + wide + "JOINT b\n{\n" + wide + "JOINT c\n{\n" + wide + "}\n",
      // no MOTION line
      "HIERARCHY\nROOT a\n{\n" + wide + "JOINT b\n{\n" + wide + "}\n}\n",
  };
  for (const std::string& reload : reloads) {
    BVH_MotionCapture capture;
    ASSERT_EQ(loadText(oneJoint(wide, "Frames: 4\nFrame Time: 1\n1 2 3 4 5 6\n"), &capture).result, 1);
    EXPECT_EQ(loadText(reload, &capture).result, 0);
    // The count of frames, the size and the values must be emptied together. If one of them
    // survived, the capture would claim frames that its array does not hold in the new layout.
    EXPECT_EQ(capture.numberOfFrames, 0u);
    EXPECT_EQ(capture.motionValuesSize, 0u);
    EXPECT_TRUE(capture.motionValues.empty());
    EXPECT_EQ(capture.numberOfFramesEncountered, 0u);
  }
}

TEST(BVHReaderFrames, AReloadWithoutAFramesLineHoldsEveryFrameItClaims) {
  // The frame count of the earlier file stays, the values follow the new layout.
  BVH_MotionCapture capture;
  ASSERT_EQ(loadText(oneJoint("1 Xposition", "Frames: 4\nFrame Time: 1\n1\n2\n3\n4\n"), &capture).result,
            1);
  // This text has a Frame Time but no Frames line, so the 4 frames of the first load remain while
  // the frame grows from one value to three.
  const Loaded again = loadText(
      oneJoint("3 Xposition Yposition Zposition", "Frame Time: 1\n5 6 7\n"), &capture);
  EXPECT_EQ(again.result, 1);
  EXPECT_EQ(capture.numberOfFrames, 4u);
  EXPECT_EQ(capture.numberOfValuesPerFrame, 3u);
  // The storage has to follow the new layout, 4 * 3 = 12. With the four values of the first load
  // it would end in the middle of the second frame.
  EXPECT_EQ(capture.motionValuesSize, 12u);
  EXPECT_EQ(capture.motionValues.size(), 12u);
}

TEST(BVHReaderFrames, ReloadingIntoTheSameCaptureCountsFramesAnew) {
  BVH_MotionCapture capture;
  const std::string text = oneJoint("1 Xposition", "Frames: 2\nFrame Time: 1\n1\n2\n");
  ASSERT_EQ(loadText(text, &capture).result, 1);
  const Loaded again = loadText(replaceAll(text, "1\n2\n", "5\n6\n"), &capture);
  ASSERT_EQ(again.result, 1);
  EXPECT_TRUE(contains(again.err, "Frames: 2(2) / Frame Time : 1.0000\n")) << again.err;
  // A new load starts counting at 0, unlike a second Frames line within one text. If the count ran
  // on, the 5 and 6 would be frames 2 and 3, beyond the two declared, and would not be stored.
  EXPECT_EQ(capture.numberOfFramesEncountered, 2u);
  EXPECT_EQ(capture.motionValues, (std::vector<float>{5, 6}));
}

// ---------------------------------------------------------------------------
// Malformed files

struct MalformedCase {
  // The name is more than a label: the test of the failure reasons looks its text up by it.
  // Renaming a failing case means changing that table as well.
  const char* name;
  std::string text;
  int result;
  std::vector<std::string> messages;  // each must appear on standard error, in order
  // Looks at the capture after the load, whether the load failed or not. It may be null, and the
  // caller tests for that before the call.
  std::function<void(const BVH_MotionCapture&)> check;
};

// The table is shared by two tests, one for results and messages and one for the reasons of
// failure. A new case that fails needs an entry in the table of reasons too.
std::vector<MalformedCase> malformedCases() {
  // The frame line has three values, so a case that expects this frame to be counted must end up
  // with three channels in all.
  const std::string motion = "MOTION\nFrames: 1\nFrame Time: 1\n1 2 3\n";
  std::string manyOnes;
  // With the keyword this makes a line of 5001 words. The reader must get past it and treat it as
  // an offset with the wrong number of values, so the case still loads.
  for (int i = 0; i < 5000; i++) manyOnes += " 1";
  return {
      {"empty file", "", 0, {"\033[32mFast BVH parser revealed 0 joints / 0 motion fields\n\033[0m"},
       [](const BVH_MotionCapture& c) { EXPECT_EQ(c.jointHierarchySize, 0u); }},
      {"no HIERARCHY line", "ROOT a\n{\nCHANNELS 1 Xposition\n}\n" + motion, 0,
       {"revealed 0 joints / 0 motion fields"},
       [](const BVH_MotionCapture& c) { EXPECT_EQ(c.jointHierarchySize, 0u); }},
      {"HIERARCHY with surrounding spaces", " HIERARCHY\nROOT a\n{\n}\n" + motion, 0,
       {"revealed 0 joints / 0 motion fields"}, nullptr},
      {"CHANNELS above 10",
       "HIERARCHY\nROOT a\n{\nCHANNELS 11 Xposition Yposition Zposition Zrotation Xrotation "
       "Yrotation Xposition Yposition Zposition Zrotation Xrotation\n}\n" + motion,
       0,
       {"\033[31mSpecified joint has too many channels (has 11, max is 11) and cannot be "
        "handled!\n\033[0m",
        "\033[31mBUG: We allocated more memory than what was needed for values "
        "hierarchy..\n\033[0m\033[31mused 0 vs allocated 11 ..\n\033[0m",
        "\nNumber of Values Per Frame: 0\n"},
       [](const BVH_MotionCapture& c) {
         // The counting pass had reckoned with 11 channels, but the header pass refuses the whole
         // line and does not keep the first ten. The joint stays in the hierarchy without
         // channels, and frames have no values.
         EXPECT_EQ(c.numberOfValuesPerFrame, 0u);
         EXPECT_EQ(c.jointHierarchy[0].loadedChannels, 0u);
         EXPECT_TRUE(c.motionValues.empty());
       }},
      {"a negative CHANNELS count",
       "HIERARCHY\nROOT a\n{\nCHANNELS -3 Xposition Yposition Zposition\n}\n" + motion, 0,
       {"too many channels (has 4294967293, max is 11)", "values hierarchy.."},
       [](const BVH_MotionCapture& c) { EXPECT_EQ(c.numberOfValuesPerFrame, 0u); }},
      {"file cut short in the hierarchy",
       "HIERARCHY\nROOT a\n{\nCHANNELS 3 Xposition Yposition Zposition\nJOINT b\n{\nOFFSET 1 2",
       0,
       {"\033[31mMissing } braces , atHeaderSection->0..\n\033[0m",
        "\033[31mMissing } braces..\n\033[0m"},
       [](const BVH_MotionCapture& c) { EXPECT_EQ(c.jointHierarchySize, 2u); }},
      {"file cut short after the header", "HIERARCHY\nROOT a\n{\nCHANNELS 1 Xposition\n}\n", 0,
       {"Frames: 0(0) / Frame Time : 0.0000\n"},
       [](const BVH_MotionCapture& c) { EXPECT_EQ(c.jointHierarchySize, 1u); }},
      {"no frame lines",
       "HIERARCHY\nROOT a\n{\nCHANNELS 1 Xposition\n}\nMOTION\nFrames: 3\nFrame Time: 1\n", 1,
       {"Frames: 3(0) / Frame Time : 1.0000\n"},
       [](const BVH_MotionCapture& c) {
         EXPECT_EQ(c.numberOfFrames, 3u);
         EXPECT_EQ(c.numberOfFramesEncountered, 0u);
         // The declared frames exist, zero-filled.
         EXPECT_EQ(c.motionValues, (std::vector<float>{0, 0, 0}));
       }},
      {"two ROOT hierarchies",
       "HIERARCHY\nROOT a\n{\nCHANNELS 3 Xposition Yposition Zposition\n}\n"
       "ROOT b\n{\nCHANNELS 3 Xposition Yposition Zposition\n}\n" + motion,
       1,
       {"revealed 1 joints / 3 motion fields"},
       [](const BVH_MotionCapture& c) {
         // The closing brace of a ends the hierarchy, so b does not become a joint. Its lines
         // stand before MOTION and must not be taken for frames, which leaves the one real frame
         // line.
         EXPECT_EQ(c.jointHierarchySize, 1u);
         EXPECT_EQ(c.jointHierarchy[0].jointName, "a");
         EXPECT_EQ(c.numberOfFramesEncountered, 1u);
       }},
      {"End Site first",
       "HIERARCHY\nEnd Site\n{\nOFFSET 1 2 3\n}\nMOTION\nFrames: 1\nFrame Time: 1\n", 1,
       {"revealed 1 joints / 0 motion fields"},
       [](const BVH_MotionCapture& c) {
         ASSERT_EQ(c.jointHierarchySize, 1u);
         // With no joint before it, the End Site gets the bare name without the underscore.
         // "EndSite_" with nothing behind it is the name for a parent whose own name was not
         // stored.
         EXPECT_EQ(c.jointHierarchy[0].jointName, "EndSite");
         EXPECT_EQ(c.jointHierarchy[0].isEndSite, 1);
         EXPECT_EQ(c.jointHierarchy[0].hasEndSite, 1);  // its own parent is joint 0
       }},
      {"End followed by another word",
       "HIERARCHY\nROOT a\n{\nCHANNELS 3 Xposition Yposition Zposition\nEnd Effector\n}\n" + motion,
       1, {"revealed 1 joints / 3 motion fields"},
       [](const BVH_MotionCapture& c) { EXPECT_EQ(c.jointHierarchySize, 1u); }},
      {"ROOT and brace on one line",
       "HIERARCHY\nROOT a {\nCHANNELS 3 Xposition Yposition Zposition\nJOINT b\n{\n}\n}\n" + motion,
       1, {},
       [](const BVH_MotionCapture& c) {
         // The brace behind the name is not counted, so the depth is still 0 when b is read, and b
         // gets level 0. Its own pair of braces then takes the depth to 1 and back to 0, which
         // ends the hierarchy; the last brace is left over.
         ASSERT_EQ(c.jointHierarchySize, 2u);
         EXPECT_EQ(c.jointHierarchy[0].hasBrace, 0);
         EXPECT_EQ(c.jointHierarchy[1].hierarchyLevel, 0u);
         EXPECT_EQ(c.jointHierarchy[1].parentJoint, 0u);
       }},
      // The brace after b is not seen, so the next closing brace ends the
      // root's hierarchy and the last one is left to the motion pass.
      {"a brace after a joint's name",
       "HIERARCHY\nROOT a\n{\nCHANNELS 3 Xposition Yposition Zposition\nJOINT b {\n}\n}\n" + motion,
       1, {"revealed 2 joints / 3 motion fields"},
       [](const BVH_MotionCapture& c) {
         ASSERT_EQ(c.jointHierarchySize, 2u);
         EXPECT_EQ(c.jointHierarchy[1].hasBrace, 0);
         // The root's brace stands on its own line and was counted, so b is one level below it,
         // unlike in the case before.
         EXPECT_EQ(c.jointHierarchy[1].hierarchyLevel, 1u);
         EXPECT_EQ(c.numberOfFramesEncountered, 1u);
       }},
      // A closing brace at depth 0 ends the header with no joints; the
      // depth is balanced, so the header pass succeeds on an empty hierarchy.
      {"a closing brace before the root",
       "HIERARCHY\n}\nROOT a\n{\nCHANNELS 3 Xposition Yposition Zposition\n}\n" + motion, 1,
       {"\033[31mErroneous BVH hierarchy..\n\033[0m", "revealed 0 joints / 0 motion fields",
        "\033[31mErroneous BVH hierarchy..\n\033[0m",
        "Cannot pushNewBVHMotionState without space to store new information\n"},
       [](const BVH_MotionCapture& c) {
         EXPECT_EQ(c.jointHierarchySize, 0u);
         // With no channels a frame has no values and nothing is stored, so the frame line is
         // refused and not counted, and yet the load returns 1.
         EXPECT_EQ(c.numberOfFramesEncountered, 0u);
       }},
      {"a missing closing brace",
       "HIERARCHY\nROOT a\n{\nCHANNELS 3 Xposition Yposition Zposition\nJOINT b\n{\n}\n" + motion,
       0, {"Missing } braces , atHeaderSection->0..", "\033[31mMissing } braces..\n\033[0m"},
       nullptr},
      {"OFFSET with two numbers",
       "HIERARCHY\nROOT a\n{\nOFFSET 4 5\nCHANNELS 3 Xposition Yposition Zposition\n}\n" + motion,
       1, {"\033[31mIncorrect number of offset arguments..\n\033[0m"},
       [](const BVH_MotionCapture& c) {
         // An offset with the wrong number of values is dropped as a whole: the 4 and 5 are not
         // kept with a 0 for the third. The matrix stays the identity, so the joint sits on its
         // parent.
         EXPECT_EQ(c.jointHierarchy[0].offset, (std::array<float, 3>{0, 0, 0}));
         EXPECT_EQ(c.jointHierarchy[0].staticTransformation.m[0], 1.0f);
       }},
      {"an unexpected header line",
       "HIERARCHY\nROOT a\n{\nMOVE 1 2 3\nCHANNELS 3 Xposition Yposition Zposition\n}\n" + motion,
       1, {"BVH Header, Unexpected line num (4) of length 11 :\nMOVE 1 2 3\n\n"}, nullptr},
      {"CHANNELS before any joint",
       "HIERARCHY\nCHANNELS 3 Xposition Yposition Zposition\nROOT a\n{\n}\n" + motion, 1,
       {"revealed 1 joints / 3 motion fields"},
       [](const BVH_MotionCapture& c) {
         // The channels are put down for the joint at index 0, which does not exist yet. ROOT a
         // then becomes joint 0 and keeps them.
         EXPECT_EQ(c.numberOfValuesPerFrame, 3u);
         EXPECT_EQ(c.jointHierarchy[0].loadedChannels, 3u);
       }},
      // A misspelt ROOT gives its CHANNELS line to the joint opened next,
      // which then declares channels of its own.
      {"CHANNELS before the first joint and the joint's own",
       "HIERARCHY\nROOTa\n{\nCHANNELS 1 Zrotation\nJOINT b\n{\nCHANNELS 2 Xrotation Yrotation\n}\n}\n"
       "MOTION\nFrames: 1\nFrame Time: 1\n1 2 3\n",
       0, {}, nullptr},
      // The values of b would be 3-5 and 6-8 with a's in between.
      {"a second CHANNELS line for a joint",
       "HIERARCHY\nROOT a\n{\nCHANNELS 3 Zrotation Xrotation Yrotation\nJOINT b\n{\n"
       "CHANNELS 3 Zrotation Xrotation Yrotation\nCHANNELS 3 Zrotation Xrotation Yrotation\n}\n}\n"
       "MOTION\nFrames: 1\nFrame Time: 1\n1 2 3 4 5 6 7 8 9\n",
       0, {}, nullptr},
      {"no MOTION line", "HIERARCHY\nROOT a\n{\nCHANNELS 3 Xposition Yposition Zposition\n}\n1 2 3\n",
       0, {"Frames: 0(0) / Frame Time : 0.0000\n"}, nullptr},
      {"a header line of zero bytes", std::string("HIERARCHY\nROOT a\n{\n\0\0\0\n", 23) +
           "CHANNELS 3 Xposition Yposition Zposition\n}\n" + motion, 1,
       {}, [](const BVH_MotionCapture& c) { EXPECT_EQ(c.numberOfFramesEncountered, 1u); }},
      // The counts of the header collect every digit of their word, so a
      // count that a plain atoi or a numeric prefix would read as 3 or 0
      // reads as 35 or 3 here.
      {"a Frames count with a point",
       "HIERARCHY\nROOT a\n{\nCHANNELS 1 Xposition\n}\nMOTION\nFrames: 3.5\nFrame Time: 1\n7\n8\n",
       1, {"Frames: 35(2) / Frame Time : 1.0000\n"},
       [](const BVH_MotionCapture& c) {
         // The two digits around the point are joined to 35. Two frame lines follow, so places 2
         // to 34 are filled with 0.
         EXPECT_EQ(c.numberOfFrames, 35u);
         EXPECT_EQ(c.numberOfFramesEncountered, 2u);
         ASSERT_EQ(c.motionValues.size(), 35u);
         EXPECT_EQ(c.motionValues[0], 7.0f);
         EXPECT_EQ(c.motionValues[1], 8.0f);
         EXPECT_EQ(c.motionValues[34], 0.0f);
       }},
      {"a CHANNELS count written in hexadecimal",
       "HIERARCHY\nROOT a\n{\nCHANNELS 0x3 Xposition Yposition Zposition\n}\n" + motion, 1,
       {"revealed 1 joints / 3 motion fields", "Frames: 1(1) / Frame Time : 1.0000\n"},
       [](const BVH_MotionCapture& c) {
         EXPECT_EQ(c.numberOfValuesPerFrame, 3u);
         EXPECT_EQ(c.jointHierarchy[0].loadedChannels, 3u);
         EXPECT_EQ(c.motionValues, (std::vector<float>{1, 2, 3}));
       }},
      {"a header line of more than 4096 words",
       "HIERARCHY\nROOT a\n{\nOFFSET" + manyOnes +
           "\nCHANNELS 3 Xposition Yposition Zposition\n}\n" + motion,
       1, {"\033[31mIncorrect number of offset arguments..\n\033[0m"}, nullptr},
  };
}

TEST(BVHReaderMalformed, EveryCaseFailsOrLoadsAsExpected) {
  for (const MalformedCase& c : malformedCases()) {
    SCOPED_TRACE(c.name);
    BVH_MotionCapture capture;
    const Loaded loaded = loadText(c.text, &capture);
    EXPECT_EQ(loaded.result, c.result) << loaded.err;
    // The search for a message begins behind the one found before. That checks the order, and a
    // message listed twice, like the erroneous hierarchy that both header passes report, has to
    // appear twice.
    std::size_t from = 0;
    for (const std::string& message : c.messages) {
      const std::size_t at = loaded.err.find(message, from);
      EXPECT_NE(at, std::string::npos) << "missing: " << message << "\nin:\n" << loaded.err;
      // After a message that is missing the search stays where it was, so the remaining ones are
      // still looked for and one failure does not cause others.
      if (at != std::string::npos) from = at + message.size();
    }
    // Whatever the reader made of the file is consistent enough to report.
    EXPECT_EQ(capture.jointHierarchySize, capture.jointHierarchy.size());
    // Not an equality: the counting pass may find more channels than the header pass accepts, as
    // with 11 counted and 0 used. What must hold is that a channel number below the values per
    // frame stays inside the table.
    EXPECT_LE(capture.numberOfValuesPerFrame, capture.motionToJointLookup.size());
    EXPECT_EQ(capture.motionValues.size(), capture.motionValuesSize);
    // Cases without a check of their own have an empty std::function, and calling that would
    // throw.
    if (c.check) c.check(capture);
    testing::internal::CaptureStdout();
    // Prints the capture even after a failed load and throws the text away. The point is that
    // walking over whatever the reader left behind ends normally.
    bvh_printBVH(&capture);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bvh_free(&capture), 1);
  }
}

// A UTF-8 byte-order mark before HIERARCHY is skipped; anywhere else, or only
// part of one, it is text like any other.
TEST(BVHReaderText, AByteOrderMarkBeforeTheHierarchyIsSkipped) {
  const std::string text =
      "HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS 3 Xposition Yposition Zposition\n}\n"
      "MOTION\nFrames: 2\nFrame Time: 0.5\n1 2 3\n4 5 6\n";
  BVH_MotionCapture plain;
  ASSERT_EQ(loadText(text, &plain).result, 1);
  BVH_MotionCapture marked;
  const Loaded loaded = loadText("\xEF\xBB\xBF" + text, &marked);
  ASSERT_EQ(loaded.result, 1) << loaded.err;
  EXPECT_EQ(marked.motionValues, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(marked.jointHierarchy[0].jointName, "a");
  // The mark must not count as a line of its own, or the line numbers in the messages would be one
  // too high for files that have it.
  EXPECT_EQ(marked.linesParsed, plain.linesParsed);
  // The first text has two of the mark's three bytes, the second has the whole mark on the second
  // line. In both the bytes stay part of the HIERARCHY line, which is then no longer exactly that
  // word, so no hierarchy is found.
  for (const std::string& other : {"\xEF\xBB" + text, "\n\xEF\xBB\xBF" + text}) {
    BVH_MotionCapture capture;
    EXPECT_EQ(loadText(other, &capture).result, 0);
  }
}

// The reason a failed load gives, with the line where the text was refused.
TEST(BVHReaderMalformed, AFailedLoadSaysWhyAndWhere) {
  const std::map<std::string, std::string> reasons = {
      {"empty file", "not a BVH file: no HIERARCHY line"},
      {"no HIERARCHY line", "not a BVH file: no HIERARCHY line"},
      {"HIERARCHY with surrounding spaces", "not a BVH file: no HIERARCHY line"},
      {"CHANNELS above 10",
       "malformed at line 4: CHANNELS declares 11 channels, a joint has at most 10"},
      {"a negative CHANNELS count",
       "malformed at line 4: CHANNELS declares 4294967293 channels, a joint has at most 10"},
      {"file cut short in the hierarchy",
       "malformed at line 7: the hierarchy ends without 2 of its closing braces"},
      {"file cut short after the header", "malformed at line 5: no MOTION line after the hierarchy"},
      {"a missing closing brace",
       "malformed at line 11: the hierarchy ends without 1 of its closing braces"},
      {"no MOTION line", "malformed at line 6: no MOTION line after the hierarchy"},
      {"a second CHANNELS line for a joint",
       "malformed at line 8: a second CHANNELS line for joint b"},
      {"CHANNELS before the first joint and the joint's own",
       "malformed at line 7: a second CHANNELS line for joint b"},
  };
  for (const MalformedCase& c : malformedCases()) {
    SCOPED_TRACE(c.name);
    BVH_MotionCapture capture;
    const Loaded loaded = loadText(c.text, &capture);
    if (loaded.result == 1) {
      EXPECT_EQ(loaded.status.failure, BVH_LOAD_SUCCEEDED);
      // A case that loads must have no entry in the table, so a case that stops failing is noticed
      // here and its reason does not stay behind.
      EXPECT_EQ(reasons.count(c.name), 0u);
      continue;
    }
    // An ASSERT, because `at` below throws for a name that is not in the table. It prints the
    // reason the reader gave, which is what a new entry would need.
    ASSERT_EQ(reasons.count(c.name), 1u) << bvh_loadFailureText(loaded.status);
    EXPECT_EQ(bvh_loadFailureText(loaded.status), reasons.at(c.name));
  }
}

TEST(BVHReaderMalformed, AMissingFileFailsSilently) {
  BVH_MotionCapture capture;
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_loadBVH("/nonexistent/ossiform/file.bvh", &capture, 0.5f), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The scale is set even though the file could not be opened, so a failed load does not leave the
  // whole capture as it was.
  EXPECT_EQ(capture.scaleWorld, 0.5f);
  EXPECT_EQ(capture.jointHierarchySize, 0u);
}

// ---------------------------------------------------------------------------
// Helpers of the reader

TEST(BVHReaderHelpers, ThisLineOnlyHasX) {
  // An empty line gives 1: the answer says that nothing other than the character and white space
  // is there, not that the character itself is. Code that looks for a brace has to deal with blank
  // lines separately.
  EXPECT_EQ(thisLineOnlyHasX("", '{'), 1);
  EXPECT_EQ(thisLineOnlyHasX(" \t{{ }\r\n", '{'), 0);
  // Repeated characters are accepted, as are blanks and line ends around them. The line before
  // differs by a single other brace, and that is enough for 0.
  EXPECT_EQ(thisLineOnlyHasX(" \t{{ \r\n", '{'), 1);
  EXPECT_EQ(thisLineOnlyHasX("}}", '}'), 1);
  EXPECT_EQ(thisLineOnlyHasX("} x", '}'), 0);
}

TEST(BVHReaderHelpers, GetParentJointWalksBackToTheNearestJointOneLevelUp) {
  BVH_MotionCapture capture;
  // No file is loaded here, so the size fields and the joints are set by hand. They must match,
  // because the last call relies on 5 being the first index outside.
  capture.MAX_jointHierarchySize = 5;
  capture.jointHierarchy.resize(5);
  // The shape of two limbs: joint 1 with child 2, and joint 3 with child 4. Joints 1 and 3 are
  // both one level above joint 4, and the nearer one, 3, has to win.
  const unsigned int levels[5] = {0, 1, 2, 1, 2};
  for (int j = 0; j < 5; j++) capture.jointHierarchy[j].hierarchyLevel = levels[j];
  // 99 is not a valid index, so a call that returned 1 without writing the parent would be caught.
  BVHJointID parent = 99;
  EXPECT_EQ(getParentJoint(&capture, 4, 2, &parent), 1);
  EXPECT_EQ(parent, 3u);
  EXPECT_EQ(getParentJoint(&capture, 2, 2, &parent), 1);
  EXPECT_EQ(parent, 1u);
  // The root at index 0 is never examined; the answer is 0 all the same.
  EXPECT_EQ(getParentJoint(&capture, 3, 1, &parent), 1);
  EXPECT_EQ(parent, 0u);
  // There is no level above 0, so the search finds nothing and the answer is 0 again. A result of
  // 0 can thus mean the root as parent or no parent at all.
  EXPECT_EQ(getParentJoint(&capture, 4, 0, &parent), 1);
  EXPECT_EQ(parent, 0u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(getParentJoint(&capture, 5, 1, &parent), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "getParentJoint: Incorrect currentJoint value\n");
}

TEST(BVHReaderHelpers, PushNewBVHMotionStateWithoutStorage) {
  BVH_MotionCapture capture;
  // The text below has exactly two words, so its count is right and the refusal can come from the
  // missing storage alone.
  capture.numberOfValuesPerFrame = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(pushNewBVHMotionState(&capture, "1 2"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot pushNewBVHMotionState without space to store new information\n");
  // A refused frame must not be counted, or the number of the next frame would be one too high.
  EXPECT_EQ(capture.numberOfFramesEncountered, 0u);
}

// ---------------------------------------------------------------------------
// Real files

// What a plain reading of a BVH text says about it, to compare with the reader.
struct PlainFacts {
  // The numbers here come from reading words with streams, not from the reader under test, so an
  // error in the reader cannot hide in the expected values. End Sites count in `joints` but have
  // no entry in `names`.
  unsigned int joints = 0;
  unsigned int channels = 0;
  unsigned int frames = 0;
  std::vector<std::string> names;          // ROOT and JOINT names in file order
  std::vector<std::vector<float>> values;  // every frame line
};

PlainFacts readPlainly(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  PlainFacts facts;
  std::string line;
  // Two steps lead to the frame lines: MOTION ends the hierarchy, and the Frame Time line opens
  // the numbers. Lines between the two that are neither Frames nor Frame Time are ignored.
  bool inMotion = false, afterFrameTime = false;
  while (std::getline(in, line)) {
    // std::getline cuts at line feeds alone, so a "\r\n" leaves its carriage return behind. Files
    // whose lines end with a lone carriage return would come out as one line and are beyond this
    // reading.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (!inMotion) {
      if (first == "ROOT" || first == "JOINT") {
        std::string name;
        words >> name;
        facts.names.push_back(name);
        facts.joints++;
      } else if (first == "End") {
        facts.joints++;
      } else if (first == "CHANNELS") {
        unsigned int n = 0;
        words >> n;
        facts.channels += n;
      } else if (first == "MOTION") {
        inMotion = true;
      }
    } else if (first == "Frames:") {
      words >> facts.frames;
    } else if (first == "Frame") {
      afterFrameTime = true;
    } else if (afterFrameTime) {
      std::vector<float> frame;
      std::istringstream numbers(line);
      // Numbers are read as double and then rounded to float, and the test compares them for
      // equality, so the reader has to arrive at exactly the same float. Reading stops at the
      // first word that is no number; the check of the frame's size then shows the gap.
      double v;
      while (numbers >> v) frame.push_back(static_cast<float>(v));
      facts.values.push_back(frame);
    }
  }
  return facts;
}

TEST(BVHReaderRealData, EveryFileLoadsWithTheCountsAndValuesOfItsText) {
  OSSIFORM_REQUIRE_REAL_DATA(dir);
  unsigned int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".bvh") continue;
    files++;
    SCOPED_TRACE(entry.path().filename().string());
    const PlainFacts facts = readPlainly(entry.path());
    BVH_MotionCapture capture;
    testing::internal::CaptureStderr();
    const int result = bvh_loadBVH(entry.path().c_str(), &capture, 1.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, 1) << err;
    // The reader starts its error messages with this colour code for red. The green message with
    // the counts is normal and may appear.
    EXPECT_FALSE(contains(err, "\033[31m")) << err;
    EXPECT_FALSE(contains(err, "Unexpected")) << err;
    EXPECT_EQ(capture.jointHierarchySize, facts.joints);
    EXPECT_EQ(capture.numberOfValuesPerFrame, facts.channels);
    // The values per frame must be the sum over the joints, so that no column of a frame is
    // without an owner.
    unsigned int loaded = 0;
    for (BVHJointID j = 0; j < capture.jointHierarchySize; j++)
      loaded += capture.jointHierarchy[j].loadedChannels;
    EXPECT_EQ(loaded, facts.channels);
    EXPECT_EQ(capture.numberOfFrames, facts.frames);
    EXPECT_EQ(capture.numberOfFramesEncountered, facts.frames);
    ASSERT_EQ(facts.values.size(), facts.frames);
    // Widened before the multiplication, which would otherwise be done in 32 bits.
    ASSERT_EQ(capture.motionValues.size(), std::size_t{facts.frames} * facts.channels);
    for (unsigned int f = 0; f < facts.frames; f++) {
      // Compares the plain reading with its own channel count first, so a line it could not read
      // to the end is not blamed on the reader.
      ASSERT_EQ(facts.values[f].size(), facts.channels) << "frame " << f;
      ASSERT_EQ(frameValues(capture, f), facts.values[f]) << "frame " << f;
    }
    // Names in order, parents one level up, exactly one root.
    std::vector<std::string> names;
    unsigned int roots = 0;
    for (BVHJointID j = 0; j < capture.jointHierarchySize; j++) {
      const BVH_Joint& joint = capture.jointHierarchy[j];
      if (!joint.isEndSite) names.push_back(joint.jointName);
      roots += joint.isRoot;
      EXPECT_EQ(joint.hasBrace, 1) << j;
      // Joint 0 is left out because it is its own parent, and both rules below would fail for it.
      if (j > 0) {
        // Parents stand before their children, so code that works from parent to child can go
        // through the array once from front to back.
        EXPECT_LT(joint.parentJoint, j);
        EXPECT_EQ(capture.jointHierarchy[joint.parentJoint].hierarchyLevel + 1, joint.hierarchyLevel)
            << j;
      }
      if (joint.isEndSite) {
        EXPECT_EQ(capture.jointHierarchy[joint.parentJoint].hasEndSite, 1);
        // The joint right before an End Site in the array is the one it ends, so that joint's name
        // is used here. The whole name is cut to 31 characters, as in the test with long names.
        EXPECT_EQ(joint.jointName,
                  ("EndSite_" + capture.jointHierarchy[j - 1].jointName).substr(0, 31));
      }
    }
    EXPECT_EQ(roots, 1u);
    // Compares names and order at once. A name of more than 31 characters would fail here, since
    // the reader stores it as empty.
    EXPECT_EQ(names, facts.names);
    bvh_free(&capture);
  }
  // A folder without such files would otherwise pass with nothing tested.
  EXPECT_GT(files, 0u);
}

TEST(BVHReaderRealData, KnownCountsAndValuesOfEachFile) {
  OSSIFORM_REQUIRE_REAL_DATA(dir);
  const auto load = [&](const char* name, BVH_MotionCapture* capture) {
    testing::internal::CaptureStderr();
    const int result = bvh_loadBVH((dir / name).c_str(), capture, 1.0f);
    testing::internal::GetCapturedStderr();
    return result;
  };
  // Goes from a joint's name to its number, and from the number, frame and channel type to a place
  // in the flat values. If the name is not found the check fails, but the lambda goes on with
  // joint 0.
  const auto channelValue = [](const BVH_MotionCapture& c, const char* joint, unsigned int type,
                               unsigned int frame) {
    BVHJointID jID = 0;
    EXPECT_EQ(bvh_getJointIDFromJointName(&c, joint, &jID), 1) << joint;
    return c.motionValues[bvh_resolveFrameAndJointAndChannelToMotionID(&c, jID, frame, type)];
  };

  BVH_MotionCapture walk;
  ASSERT_EQ(load("mixamo_walk_69f.bvh", &walk), 1);
  EXPECT_EQ(walk.jointHierarchySize, 70u);
  EXPECT_EQ(walk.numberOfFrames, 69u);
  EXPECT_FLOAT_EQ(walk.frameTime, 0.0333333f);
  // Compared for equality, without a tolerance: the reader must give the float nearest to the
  // decimal in the file, as the compiler does for this constant.
  EXPECT_EQ(channelValue(walk, "mixamorig:Hips", BVH_POSITION_X, 22), 4.3314f);
  EXPECT_EQ(walk.jointHierarchy[0].channelRotationOrder, BVH_ROTATION_ORDER_ZYX);

  BVH_MotionCapture bank;
  ASSERT_EQ(load("mocapbank_455f.bvh", &bank), 1);
  EXPECT_EQ(bank.numberOfFrames, 455u);
  EXPECT_EQ(bank.jointHierarchySize, 24u);
  EXPECT_FLOAT_EQ(bank.frameTime, 0.033333f);
  const std::array<char, BVH_CHANNEL_SLOTS> rootTypes = {BVH_POSITION_X, BVH_POSITION_Y,
                                                         BVH_POSITION_Z, BVH_ROTATION_Z,
                                                         BVH_ROTATION_X, BVH_ROTATION_Y};
  EXPECT_EQ(bank.jointHierarchy[0].channelType, rootTypes);
  EXPECT_EQ(bank.jointHierarchy[0].channelRotationOrder, BVH_ROTATION_ORDER_ZXY);
  BVHJointID elbow = 0;
  ASSERT_EQ(bvh_getJointIDFromJointName(&bank, "RightElbow", &elbow), 1);
  EXPECT_EQ(bank.jointHierarchy[elbow].offset, (std::array<float, 3>{-2.6865f, -25.0857f, 1.2959f}));
  EXPECT_EQ(channelValue(bank, "Hips", BVH_ROTATION_X, 22), -20.98f);
  EXPECT_EQ(channelValue(bank, "Chest", BVH_ROTATION_X, 22), 17.65f);
  EXPECT_EQ(channelValue(bank, "Neck", BVH_ROTATION_X, 22), -6.77f);
  EXPECT_EQ(channelValue(bank, "Head", BVH_ROTATION_Y, 22), 8.47f);
  // Adds up in double, so that the 455 additions bring in no float error. What remains is the
  // rounding of the single values: they average about -43.4, where a float is off by at most
  // 0.0000019, and 455 of those stay below the tolerance of 0.001.
  double sum = 0;
  for (unsigned int f = 0; f < bank.numberOfFrames; f++)
    sum += channelValue(bank, "Hips", BVH_POSITION_X, f);
  EXPECT_NEAR(sum, -19735.9027, 1e-3);

  BVH_MotionCapture xyz;
  ASSERT_EQ(load("walk_xyz_order.bvh", &xyz), 1);
  EXPECT_EQ(xyz.numberOfFrames, 1064u);
  EXPECT_EQ(xyz.jointHierarchy[0].channelRotationOrder, BVH_ROTATION_ORDER_XYZ);
  // The root of this file has an offset of its own, so code that takes a root's offset to be 0
  // would go wrong with it.
  EXPECT_NE(xyz.jointHierarchy[0].offset, (std::array<float, 3>{0, 0, 0}));
  EXPECT_NEAR(1.0f / xyz.frameTime, 120.0f, 0.01f);

  BVH_MotionCapture blank;
  ASSERT_EQ(load("blank_lines_tabs_2f.bvh", &blank), 1);
  EXPECT_EQ(blank.numberOfFrames, 2u);
  // Both counts are 2: the blank lines of this file are neither stored nor counted as frames.
  EXPECT_EQ(blank.numberOfFramesEncountered, 2u);
}

}  // namespace
