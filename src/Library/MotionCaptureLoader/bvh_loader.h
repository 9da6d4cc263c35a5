// The in-memory form of one BVH motion capture: the joint hierarchy in file
// order, the motion as one flat array of floats (frame after frame, channel
// after channel) and the two lookup tables between a joint's channels and the
// position of their values inside a frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "matrix/matrix4x4Tools.h"

using BVHJointID = std::uint32_t;          // index into jointHierarchy
using BVHMotionChannelID = std::uint32_t;  // an mID: index of a value within one frame
using BVHFrameID = std::uint32_t;          // index of a frame

// Joint names keep at most this many characters.
constexpr std::size_t MAX_BVH_JOINT_NAME = 31;
// Slots of the per-joint channel tables (one per channel type).
constexpr unsigned int BVH_CHANNEL_SLOTS = 11;
// A CHANNELS line may declare at most this many channels.
constexpr unsigned int MAX_BVH_CHANNELS_PER_JOINT = 10;

enum CHANNEL_NAMES : unsigned char {
  BVH_CHANNEL_NONE = 0,
  BVH_POSITION_X,
  BVH_POSITION_Y,
  BVH_POSITION_Z,
  BVH_ROTATION_W,
  BVH_ROTATION_X,
  BVH_ROTATION_Y,
  BVH_ROTATION_Z,
  BVH_RODRIGUES_X,
  BVH_RODRIGUES_Y,
  BVH_RODRIGUES_Z,
  BVH_VALID_CHANNEL_NAMES
};
extern const char* const channelNames[13];

enum CHANNEL_ROTATION_ORDER : unsigned char {
  BVH_ROTATION_ORDER_NONE = 0,
  BVH_ROTATION_ORDER_XYZ,
  BVH_ROTATION_ORDER_XZY,
  BVH_ROTATION_ORDER_YXZ,
  BVH_ROTATION_ORDER_YZX,
  BVH_ROTATION_ORDER_ZXY,
  BVH_ROTATION_ORDER_ZYX,
  BVH_ROTATION_ORDER_QWQXQYQZ,
  BVH_ROTATION_ORDER_RODRIGUES,
  BVH_VALID_ROTATION_ORDER_NAMES
};
extern const char* const rotationOrderNames[11];

// The display name of a channel type; "Unknown" for anything out of range.
const char* bvh_channelName(unsigned int channelType);
// The display name of a rotation order; "Unknown" for anything out of range.
const char* bvh_rotationOrderName(unsigned int rotationOrder);

// Limb flags, set by joint-name normalization.
struct jointPartOfKnownHierarchy {
  char isAPartOfLeftFoot = 0;
  char isAPartOfRightFoot = 0;
  char isAPartOfLeftArm = 0;
  char isAPartOfRightArm = 0;
  char isAPartOfLeftHand = 0;
  char isAPartOfRightHand = 0;
  char isAPartOfHead = 0;
  char isAPartOfTorso = 0;
};

struct BVH_Joint {
  char isImmuneToTorsoOcclusions = 0;
  jointPartOfKnownHierarchy partOfHierarchy;
  char erase2DCoordinates = 0;
  char isRoot = 0;
  char hasBrace = 0;
  char isEndSite = 0;
  char hasEndSite = 0;
  std::string jointName;           // as in the file, at most MAX_BVH_JOINT_NAME characters
  std::string jointNameLowercase;  // lower-case copy of jointName
  std::string jointNameInFile;     // the name the file gave, kept by the name normalization
  unsigned int jointNameHash = 0;  // hashFunctionJoints(jointNameLowercase)
  BVHJointID parentJoint = 0;      // the root's parent is 0
  BVHJointID endSiteJoint = 0;     // reserved, stays 0
  unsigned int hierarchyLevel = 0;
  std::array<float, 3> offset{};
  Matrix4x4OfFloats staticTransformation{};
  char hasPositionalChannels = 0;
  char hasRotationalChannels = 0;
  char hasQuaternionRotation = 0;
  char hasRodriguesRotation = 0;
  std::array<char, BVH_CHANNEL_SLOTS> channelType{};  // CHANNEL_NAMES value per declared channel
  char channelRotationOrder = 0;                      // CHANNEL_ROTATION_ORDER value
  unsigned int loadedChannels = 0;                    // channels of the CHANNELS line
};

struct BVH_JointToMotion_LookupTable {
  BVHMotionChannelID jointMotionOffset = 0;  // mID of the joint's first channel
  std::array<BVHMotionChannelID, BVH_CHANNEL_SLOTS> channelIDMotionOffset{};  // by channel type
};

struct BVH_MotionToJoint_LookupTable {
  BVHJointID jointID = 0;   // owner joint
  BVHJointID parentID = 0;  // the owner's parent
  char channelID = 0;       // the channel's type
};

struct BVH_MotionCapture {
  float scaleWorld = 0;  // recorded only, no computation applies it
  unsigned int numberOfFrames = 0;
  unsigned int numberOfFramesEncountered = 0;
  float frameTime = 0;
  unsigned int rootJointID = 0;
  unsigned int MAX_jointHierarchySize = 0;
  unsigned int jointHierarchySize = 0;
  std::vector<BVH_Joint> jointHierarchy;  // MAX_jointHierarchySize records
  unsigned int selectionIncludesEndSites = 0;
  unsigned int numberOfJointsWeWantToSelect = 0;
  std::vector<unsigned int> selectedJoints;      // per joint; empty when nothing is selected
  std::vector<unsigned int> hideSelectedJoints;  // per joint; empty when nothing is hidden
  std::vector<BVH_JointToMotion_LookupTable> jointToMotionLookup;  // one per allocated joint
  std::vector<BVH_MotionToJoint_LookupTable> motionToJointLookup;  // one per mID
  unsigned int numberOfValuesPerFrame = 0;
  unsigned int motionValuesSize = 0;  // values held: numberOfFrames x numberOfValuesPerFrame
  std::vector<float> motionValues;    // exactly motionValuesSize values; empty when none
  std::string fileName;
  unsigned int linesParsed = 0;
};

// Why a load failed.
enum BVH_LoadFailure : unsigned char {
  BVH_LOAD_SUCCEEDED = 0,
  BVH_LOAD_NOT_FOUND,      // the path names nothing
  BVH_LOAD_NOT_READABLE,   // it exists but cannot be read (permissions, a directory, a read error)
  BVH_LOAD_NOT_BVH,        // the text has no HIERARCHY line
  BVH_LOAD_MALFORMED,      // the text is refused at `line`
  BVH_LOAD_TOO_LARGE,      // the file, or the motion it declares, exceeds what a load holds
  BVH_LOAD_OUT_OF_MEMORY,  // an allocation failed
};

// The outcome of a load: the first reason it failed, where and why.
struct BVH_LoadStatus {
  BVH_LoadFailure failure = BVH_LOAD_SUCCEEDED;
  unsigned int line = 0;  // the line refused, for BVH_LOAD_MALFORMED
  int systemError = 0;    // the errno of a failed open or read
  std::string detail;     // what was refused and why
};

// Loading is in import/bvh_load.h. Release:
int bvh_free(BVH_MotionCapture* bvhMotion);

// Rotation order of a joint from its channel types.
int enumerateRotationChannelOrderFromTypes(char typeA, char typeB, char typeC);
// The inverse for the six Euler orders: their three rotation channel types in
// declaration order; 0 for any other order (channels then left as they are).
int bvh_rotationChannelsOfEulerOrder(unsigned int rotationOrder, char channels[3]);
int enumerateChannelOrder(BVH_MotionCapture* bvhMotion, unsigned int currentJoint);

// Absolute index fID x numberOfValuesPerFrame + channelIDMotionOffset[type];
// 0 when the type is above 10 or the joint is out of range.
std::size_t bvh_resolveFrameAndJointAndChannelToMotionID(const BVH_MotionCapture* bvhMotion,
                                                         BVHJointID jID, BVHFrameID fID,
                                                         unsigned int channelTypeID);

// Joint queries.
int bhv_jointHasParent(const BVH_MotionCapture* bvhMotion, BVHJointID jID);
BVHJointID bhv_getJointParent(const BVH_MotionCapture* bvhMotion, BVHJointID jID);
int bhv_jointGetEndSiteChild(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                             BVHJointID* jChildID);
int bhv_jointHasRotation(const BVH_MotionCapture* bvhMotion, BVHJointID jID);
int bvh_getJointIDFromJointName(const BVH_MotionCapture* bvhMotion, const char* jointName,
                                BVHJointID* jID);
int bvh_getJointIDFromJointNameNocase(const BVH_MotionCapture* bvhMotion, const char* jointName,
                                      BVHJointID* jID);
int bvh_getRootJointID(const BVH_MotionCapture* bvhMotion, BVHJointID* jID);
int bvh_isJointAChildrenID(const BVH_MotionCapture* bvhMotion, BVHJointID parentJID,
                           BVHJointID childJID);
int bvh_getMotionChannelName(const BVH_MotionCapture* bvhMotion, BVHMotionChannelID mID,
                             char* str, unsigned int maxStr);

// Joint-name helpers.
void lowercase(char* str);
void uppercase(char* str);
void lowercase(std::string& str);
void uppercase(std::string& str);
unsigned int hashFunctionJoints(const char* str);
unsigned int bvh_updateJointNameHashes(BVH_MotionCapture* bvhMotion);

// Reports on standard output.
void bvh_printBVH(const BVH_MotionCapture* bvhMotion);
void bvh_printBVHJointToMotionLookupTable(const BVH_MotionCapture* bvhMotion);
