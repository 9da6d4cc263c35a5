#include "MotionCaptureLoader/bvh_loader.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "MotionCaptureLoader/bvh_loader_messages.h"

const char* const channelNames[13] = {
    "no rotation channel", "Xposition",  "Yposition",  "Zposition",
    "Wrotation",           "Xrotation",  "Yrotation",  "Zrotation",
    "RodriguesX",          "RodriguesY", "RodriguesZ", "End of Channel Names",
    "Unknown"};

const char* const rotationOrderNames[11] = {
    "no rotation order", "XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX",
    "QXQYQZQW",          "RODRIGUES", "End of Channel Rotation Orders", "Unknown"};

const char* bvh_channelName(unsigned int channelType) {
  return channelType < 12 ? channelNames[channelType] : channelNames[12];
}

const char* bvh_rotationOrderName(unsigned int rotationOrder) {
  return rotationOrder < 10 ? rotationOrderNames[rotationOrder] : rotationOrderNames[10];
}

int bvh_free(BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return 0;
  *bvhMotion = BVH_MotionCapture{};
  return 1;
}

namespace {

// The three rotation channel types of each Euler order, in the order they are
// declared.
struct EulerOrderChannels {
  CHANNEL_ROTATION_ORDER order;
  char first, second, third;
};
constexpr EulerOrderChannels eulerOrderChannels[] = {
    {BVH_ROTATION_ORDER_XYZ, BVH_ROTATION_X, BVH_ROTATION_Y, BVH_ROTATION_Z},
    {BVH_ROTATION_ORDER_XZY, BVH_ROTATION_X, BVH_ROTATION_Z, BVH_ROTATION_Y},
    {BVH_ROTATION_ORDER_YXZ, BVH_ROTATION_Y, BVH_ROTATION_X, BVH_ROTATION_Z},
    {BVH_ROTATION_ORDER_YZX, BVH_ROTATION_Y, BVH_ROTATION_Z, BVH_ROTATION_X},
    {BVH_ROTATION_ORDER_ZXY, BVH_ROTATION_Z, BVH_ROTATION_X, BVH_ROTATION_Y},
    {BVH_ROTATION_ORDER_ZYX, BVH_ROTATION_Z, BVH_ROTATION_Y, BVH_ROTATION_X},
};

}  // namespace

int enumerateRotationChannelOrderFromTypes(char typeA, char typeB, char typeC) {
  if (typeA == BVH_RODRIGUES_X && typeB == BVH_RODRIGUES_Y && typeC == BVH_RODRIGUES_Z)
    return BVH_ROTATION_ORDER_RODRIGUES;
  for (const EulerOrderChannels& row : eulerOrderChannels)
    if (row.first == typeA && row.second == typeB && row.third == typeC) return row.order;
  return BVH_ROTATION_ORDER_NONE;
}

int bvh_rotationChannelsOfEulerOrder(unsigned int rotationOrder, char channels[3]) {
  for (const EulerOrderChannels& row : eulerOrderChannels) {
    if (row.order != rotationOrder) continue;
    channels[0] = row.first;
    channels[1] = row.second;
    channels[2] = row.third;
    return 1;
  }
  return 0;
}

namespace {

void setChannelFlags(BVH_Joint& joint, char positional, char rotational, char quaternion,
                     char rodrigues) {
  joint.hasPositionalChannels = positional;
  joint.hasRotationalChannels = rotational;
  joint.hasQuaternionRotation = quaternion;
  joint.hasRodriguesRotation = rodrigues;
}

int enumerateChannelOrderOfJoint(BVH_Joint& joint) {
  const auto& type = joint.channelType;
  const unsigned int declared =
      joint.loadedChannels < BVH_CHANNEL_SLOTS ? joint.loadedChannels : BVH_CHANNEL_SLOTS;
  bool hasW = false;
  for (unsigned int i = 0; i < declared; i++) hasW = hasW || type[i] == BVH_ROTATION_W;

  if (hasW) {
    if (type[3] == BVH_ROTATION_W && type[4] == BVH_ROTATION_X && type[5] == BVH_ROTATION_Y &&
        type[6] == BVH_ROTATION_Z) {
      fprintf(bvh_messageStream(), "\033[32mRoot Quaternion detected ( %d/%d/%d/%d )..!\n\033[0m", type[3],
              type[4], type[5], type[6]);
      setChannelFlags(joint, 1, 1, 1, 0);
      return BVH_ROTATION_ORDER_QWQXQYQZ;
    }
    if (type[0] == BVH_ROTATION_W && type[1] == BVH_ROTATION_X && type[2] == BVH_ROTATION_Y &&
        type[3] == BVH_ROTATION_Z) {
      fprintf(bvh_messageStream(), "\033[32mJoint Quaternion detected..!\n\033[0m");
      setChannelFlags(joint, 0, 1, 1, 0);
      return BVH_ROTATION_ORDER_QWQXQYQZ;
    }
    return BVH_ROTATION_ORDER_NONE;
  }

  int order = enumerateRotationChannelOrderFromTypes(type[0], type[1], type[2]);
  // Rotations first may be followed by the three positions (an order some
  // exporters write): the positions are read where the joint declares them,
  // as every channel is found by its type.
  const auto isPosition = [](char t) {
    return t == BVH_POSITION_X || t == BVH_POSITION_Y || t == BVH_POSITION_Z;
  };
  const char positionsAfter = declared >= 6 && isPosition(type[3]) && isPosition(type[4]) &&
                                      isPosition(type[5]) && type[3] != type[4] &&
                                      type[3] != type[5] && type[4] != type[5]
                                  ? 1
                                  : 0;
  if (order == BVH_ROTATION_ORDER_RODRIGUES) {
    setChannelFlags(joint, positionsAfter, 1, 0, 1);
  } else if (order != BVH_ROTATION_ORDER_NONE) {
    setChannelFlags(joint, positionsAfter, 1, 0, 0);
  } else {
    order = enumerateRotationChannelOrderFromTypes(type[3], type[4], type[5]);
    if (order == BVH_ROTATION_ORDER_RODRIGUES) {
      setChannelFlags(joint, 1, 1, 0, 1);
    } else if (order != BVH_ROTATION_ORDER_NONE) {
      setChannelFlags(joint, 1, 1, 0, 0);
    } else {
      fprintf(bvh_messageStream(), "Failed to resolve rotation order.. :(\n");
    }
  }
  return order;
}

bool validJoint(const BVH_MotionCapture* bvhMotion, BVHJointID jID) {
  return bvhMotion != nullptr && jID < bvhMotion->jointHierarchySize;
}

}  // namespace

int enumerateChannelOrder(BVH_MotionCapture* bvhMotion, unsigned int currentJoint) {
  // Called by the load while the joint is being read, before it counts as
  // in use: the records allocated are the bound.
  if (bvhMotion == nullptr || currentJoint >= bvhMotion->jointHierarchy.size())
    return BVH_ROTATION_ORDER_NONE;
  const int order = enumerateChannelOrderOfJoint(bvhMotion->jointHierarchy[currentJoint]);
  if (order == BVH_ROTATION_ORDER_NONE)
    fprintf(bvh_messageStream(),
            "\033[31mBUG: Channel order still wrong, TODO smarter channel order "
            "enumeration..\n\033[0m");
  return order;
}

std::size_t bvh_resolveFrameAndJointAndChannelToMotionID(const BVH_MotionCapture* bvhMotion,
                                                         BVHJointID jID, BVHFrameID fID,
                                                         unsigned int channelTypeID) {
  if (channelTypeID >= BVH_CHANNEL_SLOTS || bvhMotion == nullptr ||
      jID >= bvhMotion->jointToMotionLookup.size() || jID >= bvhMotion->jointHierarchySize)
    return 0;
  return static_cast<std::size_t>(fID) * bvhMotion->numberOfValuesPerFrame +
         bvhMotion->jointToMotionLookup[jID].channelIDMotionOffset[channelTypeID];
}

int bhv_jointHasParent(const BVH_MotionCapture* bvhMotion, BVHJointID jID) {
  return validJoint(bvhMotion, jID) && !bvhMotion->jointHierarchy[jID].isRoot;
}

BVHJointID bhv_getJointParent(const BVH_MotionCapture* bvhMotion, BVHJointID jID) {
  return validJoint(bvhMotion, jID) ? bvhMotion->jointHierarchy[jID].parentJoint : 0;
}

int bhv_jointGetEndSiteChild(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                             BVHJointID* jChildID) {
  if (jChildID == nullptr || !validJoint(bvhMotion, jID) ||
      !bvhMotion->jointHierarchy[jID].hasEndSite)
    return 0;
  for (BVHJointID i = 0; i < bvhMotion->jointHierarchySize; i++) {
    const BVH_Joint& joint = bvhMotion->jointHierarchy[i];
    if (joint.isEndSite && joint.parentJoint == jID) {
      *jChildID = i;
      return 1;
    }
  }
  return 0;
}

int bhv_jointHasRotation(const BVH_MotionCapture* bvhMotion, BVHJointID jID) {
  return validJoint(bvhMotion, jID) ? bvhMotion->jointHierarchy[jID].hasRotationalChannels : 0;
}

int bvh_getJointIDFromJointName(const BVH_MotionCapture* bvhMotion, const char* jointName,
                                BVHJointID* jID) {
  if (bvhMotion == nullptr || jointName == nullptr || jID == nullptr) return 0;
  // Measured once; names of another length are passed over without reading them.
  const std::string_view query(jointName);
  for (BVHJointID i = 0; i < bvhMotion->jointHierarchySize;
       i++) {
    if (std::string_view(bvhMotion->jointHierarchy[i].jointName) == query) {
      *jID = i;
      return 1;
    }
  }
  return 0;
}

int bvh_getJointIDFromJointNameNocase(const BVH_MotionCapture* bvhMotion, const char* jointName,
                                      BVHJointID* jID) {
  if (bvhMotion == nullptr || jointName == nullptr || jID == nullptr) return 0;
  if (strlen(jointName) > MAX_BVH_JOINT_NAME) {
    fprintf(bvh_messageStream(),
            "bvh_getJointIDFromJointNameNocase failed because of very long joint names..");
    return 0;
  }
  std::string query = jointName;
  lowercase(query);
  for (BVHJointID i = 0; i < bvhMotion->jointHierarchySize;
       i++) {
    if (bvhMotion->jointHierarchy[i].jointNameLowercase == query) {
      *jID = i;
      return 1;
    }
  }
  return 0;
}

int bvh_getRootJointID(const BVH_MotionCapture* bvhMotion, BVHJointID* jID) {
  if (bvhMotion == nullptr || jID == nullptr) return 0;
  *jID = bvhMotion->rootJointID;
  return 1;
}

int bvh_isJointAChildrenID(const BVH_MotionCapture* bvhMotion, BVHJointID parentJID,
                           BVHJointID childJID) {
  if (parentJID == 0 || childJID == 0 || !validJoint(bvhMotion, parentJID) ||
      !validJoint(bvhMotion, childJID))
    return 0;
  BVHJointID current = childJID;
  unsigned int jumps = 0;
  while (validJoint(bvhMotion, current) && !bvhMotion->jointHierarchy[current].isRoot) {
    const BVHJointID parent = bvhMotion->jointHierarchy[current].parentJoint;
    if (parent == parentJID || current == parentJID) return 1;
    current = parent;
    if (++jumps > bvhMotion->jointHierarchySize + 1) {
      fprintf(bvh_messageStream(), "\033[31mBUG: more jumps than hierarchy size ?\033[0m");
      return 0;
    }
  }
  return 0;
}

int bvh_getMotionChannelName(const BVH_MotionCapture* bvhMotion, BVHMotionChannelID mID,
                             char* str, unsigned int maxStr) {
  if (bvhMotion == nullptr || str == nullptr || maxStr == 0 ||
      mID >= bvhMotion->numberOfValuesPerFrame || mID >= bvhMotion->motionToJointLookup.size())
    return 0;
  const BVH_MotionToJoint_LookupTable& entry = bvhMotion->motionToJointLookup[mID];
  if (!validJoint(bvhMotion, entry.jointID) ||
      static_cast<unsigned char>(entry.channelID) >= BVH_CHANNEL_SLOTS)
    return 0;
  const int written = snprintf(str, maxStr, "%s_%s",
                               bvhMotion->jointHierarchy[entry.jointID].jointName.c_str(),
                               channelNames[static_cast<unsigned char>(entry.channelID)]);
  if (written < 0) {
    fprintf(bvh_messageStream(), "Not enough space to hold motion channel name for mID=%u\n", mID);
    return 0;
  }
  return 1;
}

void lowercase(char* str) {
  if (str == nullptr) return;
  for (; *str != 0; str++)
    if (*str >= 'A' && *str <= 'Z') *str = static_cast<char>(*str - 'A' + 'a');
}

void uppercase(char* str) {
  if (str == nullptr) return;
  for (; *str != 0; str++)
    if (*str >= 'a' && *str <= 'z') *str = static_cast<char>(*str - 'a' + 'A');
}

void lowercase(std::string& str) {
  for (char& c : str)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void uppercase(std::string& str) {
  for (char& c : str)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

unsigned int hashFunctionJoints(const char* str) {
  if (str == nullptr || *str == 0) return 0;
  std::uint64_t hash = 5381;
  // Every byte counts as a signed value, and so does the terminating zero.
  for (const char* c = str;; c++) {
    hash = hash * 33 + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(*c)));
    if (*c == 0) break;
  }
  return static_cast<unsigned int>(hash & 0xFFFFFFFFu);
}

unsigned int bvh_updateJointNameHashes(BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return 0;
  for (BVHJointID i = 0; i < bvhMotion->jointHierarchySize;
       i++) {
    BVH_Joint& joint = bvhMotion->jointHierarchy[i];
    joint.jointNameLowercase = joint.jointName;
    lowercase(joint.jointNameLowercase);
    joint.jointNameHash = hashFunctionJoints(joint.jointNameLowercase.c_str());
  }
  return bvhMotion->jointHierarchySize;
}

void bvh_printBVH(const BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) {
    fprintf(stdout, "\n\n\nCan't print empty BVH dataset..\n");
    return;
  }
  fprintf(stdout, "\n\n\nPrinting BVH dataset..\n");
  const std::size_t joints =
      bvhMotion->jointHierarchySize;
  for (std::size_t i = 0; i < joints; i++) {
    const BVH_Joint& joint = bvhMotion->jointHierarchy[i];
    const char* parentName = joint.parentJoint < joints
                                 ? bvhMotion->jointHierarchy[joint.parentJoint].jointName.c_str()
                                 : "";
    fprintf(stdout, "___________________________________\n");
    fprintf(stdout, "\033[32mJoint %zu - %s/%s \033[0m", i, joint.jointName.c_str(),
            joint.jointNameLowercase.c_str());
    fprintf(stdout, " | Parent %u - %s \n", joint.parentJoint, parentName);
    if (joint.loadedChannels != 0) {
      fprintf(stdout, "Has %u channels - ", joint.loadedChannels);
      if (joint.channelRotationOrder == 0) fprintf(stdout, "\033[31m!");
      fprintf(stdout, "Rotation Order: %s \n\033[0m",
              bvh_rotationOrderName(static_cast<unsigned char>(joint.channelRotationOrder)));
      const unsigned int shown =
          joint.loadedChannels < BVH_CHANNEL_SLOTS ? joint.loadedChannels : BVH_CHANNEL_SLOTS;
      for (unsigned int c = 0; c < shown; c++)
        fprintf(stdout, "%s ", bvh_channelName(static_cast<unsigned char>(joint.channelType[c])));
      fprintf(stdout, "\n");
    } else {
      fprintf(stdout, "Has no channels\n");
    }
    const float length = std::sqrt(joint.offset[0] * joint.offset[0] +
                                   joint.offset[1] * joint.offset[1] +
                                   joint.offset[2] * joint.offset[2]);
    fprintf(stdout, "Length : %0.2f\n", static_cast<double>(length));
    fprintf(stdout, "Offset : ");
    for (float value : joint.offset) fprintf(stdout, "%0.5f ", static_cast<double>(value));
    fprintf(stdout, "\n");
    fprintf(stdout, "isRoot %u - ", static_cast<unsigned>(joint.isRoot));
    fprintf(stdout, "isEndSite %u - ", static_cast<unsigned>(joint.isEndSite));
    fprintf(stdout, "hasEndSite %u\n", static_cast<unsigned>(joint.hasEndSite));
    fprintf(stdout, "hasQuaternion %u - ", static_cast<unsigned>(joint.hasQuaternionRotation));
    fprintf(stdout, "hasRodrigues %u - ", static_cast<unsigned>(joint.hasRodriguesRotation));
    fprintf(stdout, "hasPosition %u\n", static_cast<unsigned>(joint.hasPositionalChannels));
    fprintf(stdout, "level %u\n", joint.hierarchyLevel);
    fprintf(stdout, "----------------------------------\n");
  }
  fprintf(stdout, "Motion data\n");
  fprintf(stdout, "___________________________________\n");
  fprintf(stdout, "Number of values per frame : %u \n", bvhMotion->numberOfValuesPerFrame);
  fprintf(stdout, "Loaded motion frames : %u \n", bvhMotion->numberOfFramesEncountered);
  fprintf(stdout, "Frame time : %0.8f \n", static_cast<double>(bvhMotion->frameTime));
  fprintf(stdout, "___________________________________\n");
}

void bvh_printBVHJointToMotionLookupTable(const BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return;
  const char* rule = "_______________________________________________\n";
  fprintf(stdout, "\n\n\nPrinting BVH JointToMotion lookup table..\n");
  fprintf(stdout, "%s", rule);
  const std::size_t joints =
      bvhMotion->jointHierarchySize;
  for (BVHFrameID fID = 0; fID < bvhMotion->numberOfFrames; fID++) {
    for (std::size_t jID = 0; jID < joints && jID < bvhMotion->jointToMotionLookup.size(); jID++) {
      const BVH_Joint& joint = bvhMotion->jointHierarchy[jID];
      const unsigned int shown =
          joint.loadedChannels < BVH_CHANNEL_SLOTS ? joint.loadedChannels : BVH_CHANNEL_SLOTS;
      for (unsigned int c = 0; c < shown; c++) {
        const unsigned int type = static_cast<unsigned char>(joint.channelType[c]);
        const std::size_t index = bvh_resolveFrameAndJointAndChannelToMotionID(
            bvhMotion, static_cast<BVHJointID>(jID), fID, type);
        const float value = index < bvhMotion->motionValues.size() ? bvhMotion->motionValues[index] : 0.0f;
        fprintf(stdout, "f[%u].%s.%s(%zu)=%0.2f ", fID, joint.jointName.c_str(),
                bvh_channelName(type), index, static_cast<double>(value));
      }
    }
    fprintf(stdout, "\n\n");
  }
  fprintf(stdout, "%s", rule);
}
