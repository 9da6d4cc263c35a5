/*
 * Fills and queries the table that ties joints of a BVH skeleton to joints of a mesh. The loader
 * splits each text line into words; an association line writes its names into the slot just past
 * the counted entries, and parseJointAssociation counts that slot once the skeleton is found to
 * have the joint. Lines that change signs, axes or offsets search the counted entries, so they
 * have to follow the association they refer to. The query functions go between joints and entries
 * by name and pass a frame's rotations through the entry's signs and offsets.
 */
#include "MotionCaptureLoader/calculate/bvh_to_tri_pose.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "TrajectoryParser/InputParser_C.h"

namespace {

// Copies word `num` into a fixed field; a word that does not fit (or is
// missing) leaves the field as it was.
template <std::size_t N>
void storeWord(InputParserC* ipc, unsigned int num, std::array<char, N>& field) {
  // The word goes through a zeroed local buffer, so a failed read cannot leave half a word in the
  // field. A successful copy writes all N bytes, which also clears the rest of a longer word
  // stored earlier: "arm" over "shoulder" leaves no trailing "lder".
  char word[N] = {};
  if (InputParser_GetWord(ipc, num, word, N) != 0) std::memcpy(field.data(), word, N);
}

// Word `num` as a whole, for messages and lookups.
std::string wordText(InputParserC* ipc, unsigned int num) {
  const unsigned int length = InputParser_GetWordLength(ipc, num);
  if (length == 0) return {};
  // The extra byte gives InputParser_GetWord room for the terminating zero; the resize afterwards
  // drops it, so size and comparisons cover the letters alone.
  std::string word(length + 1, '\0');
  InputParser_GetWord(ipc, num, word.data(), length + 1);
  word.resize(length);
  return word;
}

// Compares with case and up to the first zero in the field. A joint name of 32 characters or more
// can never match, since the field holds at most 31 and the zero.
bool sameName(const std::array<char, BVH_ASSOCIATION_NAME_SIZE>& field, const std::string& name) {
  return name == field.data();
}

// The axis letter of a label without its sign character.
const char* unsignedLabel(const char* label) {
  // The result points into the argument and lives only as long as it does. One sign at most is
  // passed over: "-z" gives "z", and "y" comes back unchanged.
  return (*label == '+' || *label == '-') ? label + 1 : label;
}

// Word 0 is the keyword and word 1 the joint name, so the values start at word 2:
// JOINT_OFFSET(hip,0,90,0) yields 0, 90 and 0.
void readThreeFloats(InputParserC* ipc, float* a, float* b, float* c) {
  *a = InputParser_GetWordFloat(ipc, 2);
  *b = InputParser_GetWordFloat(ipc, 3);
  *c = InputParser_GetWordFloat(ipc, 4);
}

// Stores both names in the first uncounted slot, then lets parseJointAssociation decide whether
// the slot counts. The names have to be written first, because that function fills in the rest of
// the entry but not the names.
void addAssociation(bvhToTRI* bvhtri, const BVH_MotionCapture* mc, InputParserC* ipc,
                    unsigned int bvhWord, unsigned int triWord) {
  const std::string bvhName = wordText(ipc, bvhWord);
  const std::string triName = wordText(ipc, triWord);
  const unsigned int n = bvhtri->numberOfJointAssociations;
  // The count is also the index about to be written, so this test must come before the storeWord
  // calls. The last usable index is 1549.
  if (n >= BVH_MAX_JOINT_ASSOCIATIONS) {
    fprintf(stderr,
            "\033[31mJoint association table is full (%u entries), ignoring association `%s` => "
            "`%s`\n\033[0m",
            BVH_MAX_JOINT_ASSOCIATIONS, bvhName.c_str(), triName.c_str());
    return;
  }
  BVH_JointAssocation& entry = bvhtri->jointAssociation[n];
  storeWord(ipc, bvhWord, entry.bvhJointName);
  storeWord(ipc, triWord, entry.triJointName);
  parseJointAssociation(bvhtri, mc, bvhName.c_str(), triName.c_str());
}

}  // namespace

unsigned char bvh_setRotationName(char c) {
  switch (c) {
    case 'X':
    case 'x':
      return BVH_ROTATION_X;
    case 'Y':
    case 'y':
      return BVH_ROTATION_Y;
    case 'Z':
    case 'z':
      return BVH_ROTATION_Z;
    default:
      return 0;
  }
}

// The first match wins, so when two entries carry the same BVH name the modifying lines reach only
// the earlier one. A result of 0 can mean entry 0 or no match, and the caller cannot tell them
// apart.
unsigned int bvh_resolveBVHToTRIJoint(const bvhToTRI* bvhtri, const char* jointName) {
  if (bvhtri == nullptr || jointName == nullptr) return 0;
  // The count is a plain public field; capping it keeps the scan inside the array whatever value
  // it holds.
  const unsigned int used = bvhtri->numberOfJointAssociations < BVH_MAX_JOINT_ASSOCIATIONS
                                ? bvhtri->numberOfJointAssociations
                                : BVH_MAX_JOINT_ASSOCIATIONS;
  for (unsigned int i = 0; i < used; i++)
    if (std::strcmp(bvhtri->jointAssociation[i].bvhJointName.data(), jointName) == 0) return i;
  return 0;
}

// The labels "-z", "+x", "y" give the signs -1, 1, 1 and the axes Z, X, Y. Signs and axes are both
// replaced, so a JOINT_SIGN line for the same entry lasts only if it comes after
// JOINT_ROTATION_ORDER. The labels may lie in the entry itself, as they do when the loader calls,
// because only sign and rotID are written here.
void bvh_offsetLabelsToSigns(bvhToTRI* bvhtri, unsigned int jAssocID, const char* labelX,
                             const char* labelY, const char* labelZ) {
  if (bvhtri == nullptr || jAssocID >= BVH_MAX_JOINT_ASSOCIATIONS || labelX == nullptr ||
      labelY == nullptr || labelZ == nullptr)
    return;
  BVH_JointAssocation& entry = bvhtri->jointAssociation[jAssocID];
  fprintf(stderr, "RotationOrderWithSign %s(%s,%s,%s)\n", entry.bvhJointName.data(), labelX,
          labelY, labelZ);
  const char* labels[3] = {labelX, labelY, labelZ};
  for (unsigned int axis = 0; axis < 3; axis++) {
    const char* label = labels[axis];
    BVH_RotationOrder& order = entry.rotationOrder[axis];
    order.sign = 1.0f;
    if (*label == '+') {
      label++;
    } else if (*label == '-') {
      label++;
      order.sign = -1.0f;
    }
    // Only the first character after the sign is looked at. An empty label ends up with sign 1 and
    // rotID 0.
    order.rotID = bvh_setRotationName(*label);
  }
  fprintf(stderr, "RotationSign %s(%0.2f,%0.2f,%0.2f)\n", entry.bvhJointName.data(),
          static_cast<double>(entry.rotationOrder[0].sign),
          static_cast<double>(entry.rotationOrder[1].sign),
          static_cast<double>(entry.rotationOrder[2].sign));
  fprintf(stderr, "RotationOrder %s(%s,%s,%s)\n", entry.bvhJointName.data(),
          unsignedLabel(labelX), unsignedLabel(labelY), unsignedLabel(labelZ));
}

// Completes the slot at the current count with signs, axes and offsets. The caller must already
// have stored the names there, and a return of 0 leaves the count alone.
int parseJointAssociation(bvhToTRI* bvhtri, const BVH_MotionCapture* mc, const char* jointName,
                          const char* triJointName) {
  if (bvhtri == nullptr || mc == nullptr || jointName == nullptr || triJointName == nullptr)
    return 0;
  const unsigned int n = bvhtri->numberOfJointAssociations;
  if (n >= BVH_MAX_JOINT_ASSOCIATIONS) return 0;
  BVHJointID jID = 0;
  // This lookup ignores case, whereas sameName and bvh_resolveBVHToTRIJoint compare exactly.
  if (!bvh_getJointIDFromJointNameNocase(mc, jointName, &jID)) {
    fprintf(stderr, "\033[31mFailed creating association rule #%u `%s` => `%s` \n\033[0m", n,
            jointName, triJointName);
    return 0;
  }
  fprintf(stderr, "Associating #%u `%s` => `%s` \n", n, jointName, triJointName);
  BVH_JointAssocation& entry = bvhtri->jointAssociation[n];
  entry.offset = {0.0f, 0.0f, 0.0f};
  // Without a later sign or order line the entry negates its angles: a rotation of 30 comes out as
  // -30.
  for (BVH_RotationOrder& order : entry.rotationOrder) order.sign = -1.0f;

  // Going through unsigned char keeps a negative char from being widened into a huge unsigned
  // number.
  const unsigned int jointOrder =
      static_cast<unsigned char>(mc->jointHierarchy[jID].channelRotationOrder);
  char axes[3];
  if (bvh_rotationChannelsOfEulerOrder(jointOrder, axes)) {
    for (unsigned int k = 0; k < 3; k++)
      entry.rotationOrder[k].rotID = static_cast<unsigned char>(axes[k]);
  } else {
    // An unknown order is only reported: the entry is still accepted and its rotID values stay as
    // they were.
    fprintf(stderr, "parseJointAssociation: incorrect rotation order %u\n", jointOrder);
  }

  entry.useJoint = 1;
  // Counting comes last, so the searches over counted entries see the slot only after its fields
  // are set.
  bvhtri->numberOfJointAssociations++;
  return 1;
}

int bvh_loadBVHToTRIAssociationFile(const char* filename, bvhToTRI* bvhtri,
                                    const BVH_MotionCapture* mc) {
  if (filename == nullptr || bvhtri == nullptr || mc == nullptr) return 0;
  std::ifstream file(filename, std::ios::binary);
  if (!file) return 0;
  InputParserPtr ipc(InputParser_Create(4096, 7));
  if (!ipc) return 0;
  // std::getline removes the line feed but leaves the carriage return of a CRLF file, which would
  // otherwise stick to the last word. The array size and the loop bound below have to change
  // together when a delimiter is added.
  const char delimiters[7] = {' ', '(', ',', ')', '\t', '\n', '\r'};
  for (int slot = 0; slot < 7; slot++) InputParser_SetDelimeter(ipc.get(), slot, delimiters[slot]);

  // Only the count goes back to 0; the slots keep their contents until new associations overwrite
  // them.
  bvhtri->numberOfJointAssociations = 0;
  std::string line;
  while (std::getline(file, line)) {
    if (InputParser_SeperateWords(ipc.get(), line.c_str(), 1) == 0) continue;
    InputParserC* words = ipc.get();
    if (InputParser_WordCompareAuto(words, 0, "JOINT_ASSOCIATION")) {
      addAssociation(bvhtri, mc, words, 1, 2);
    } else if (InputParser_WordCompareAuto(words, 0, "JOINT_ASSOCIATION_SAME")) {
      // Word 1 serves as both the BVH and the mesh name.
      addAssociation(bvhtri, mc, words, 1, 1);
    } else if (InputParser_WordCompareAuto(words, 0, "JOINT_ROTATION_ORDER")) {
      const std::string name = wordText(words, 1);
      const unsigned int id = bvh_resolveBVHToTRIJoint(bvhtri, name.c_str());
      BVH_JointAssocation& entry = bvhtri->jointAssociation[id];
      // The labels are stored first and then read back from the entry to derive signs and axes.
      for (unsigned int axis = 0; axis < 3; axis++)
        storeWord(words, 2 + axis, entry.rotationOrder[axis].label);
      bvh_offsetLabelsToSigns(bvhtri, id, entry.rotationOrder[0].label.data(),
                              entry.rotationOrder[1].label.data(),
                              entry.rotationOrder[2].label.data());
    } else if (InputParser_WordCompareAuto(words, 0, "JOINT_OFFSET")) {
      const std::string name = wordText(words, 1);
      const unsigned int id = bvh_resolveBVHToTRIJoint(bvhtri, name.c_str());
      BVH_JointAssocation& entry = bvhtri->jointAssociation[id];
      readThreeFloats(words, &entry.offset[0], &entry.offset[1], &entry.offset[2]);
      fprintf(stderr, "Offset %s #%u (%0.2f,%0.2f,%0.2f)\n", name.c_str(), id,
              static_cast<double>(entry.offset[0]), static_cast<double>(entry.offset[1]),
              static_cast<double>(entry.offset[2]));
    } else if (InputParser_WordCompareAuto(words, 0, "JOINT_SIGN")) {
      const std::string name = wordText(words, 1);
      const unsigned int id = bvh_resolveBVHToTRIJoint(bvhtri, name.c_str());
      BVH_JointAssocation& entry = bvhtri->jointAssociation[id];
      // The factors are taken as written and need not be 1 or -1; 0.5 would halve the angle.
      readThreeFloats(words, &entry.rotationOrder[0].sign, &entry.rotationOrder[1].sign,
                      &entry.rotationOrder[2].sign);
      fprintf(stderr, "Sign %s #%u (%0.2f,%0.2f,%0.2f)\n", name.c_str(), id,
              static_cast<double>(entry.rotationOrder[0].sign),
              static_cast<double>(entry.rotationOrder[1].sign),
              static_cast<double>(entry.rotationOrder[2].sign));
    }
  }
  fprintf(stderr, "%u Associations\n", bvhtri->numberOfJointAssociations);
  // The loop stops both at the end of the file and on a read error; bad() is set only for the
  // latter.
  return file.bad() ? 0 : 1;
}

// Takes the first entry with the joint's exact name. When there is none, the output keeps its old
// value.
int get_jAssociationID_From_jID(const BVH_MotionCapture* mc, const bvhToTRI* bvhtri,
                                BVHJointID jID, unsigned int* jAssocID) {
  if (bvhtri == nullptr || jAssocID == nullptr || !bvh_isValidJoint(mc, jID))
    return 0;
  const std::string& name = mc->jointHierarchy[jID].jointName;
  const unsigned int used = bvhtri->numberOfJointAssociations < BVH_MAX_JOINT_ASSOCIATIONS
                                ? bvhtri->numberOfJointAssociations
                                : BVH_MAX_JOINT_ASSOCIATIONS;
  for (unsigned int i = 0; i < used; i++) {
    if (sameName(bvhtri->jointAssociation[i].bvhJointName, name)) {
      *jAssocID = i;
      return 1;
    }
  }
  return 0;
}

// The index is checked against the table size and not against the count, so the caller has to pass
// the index of a counted entry.
int get_jID_From_jAssociationID(const BVH_MotionCapture* mc, const bvhToTRI* bvhtri,
                                unsigned int jAssocID, BVHJointID* jID) {
  if (mc == nullptr || bvhtri == nullptr || jID == nullptr ||
      jAssocID >= BVH_MAX_JOINT_ASSOCIATIONS)
    return 0;
  return bvh_getJointIDFromJointName(mc, bvhtri->jointAssociation[jAssocID].bvhJointName.data(),
                                     jID);
}

int getAssociatedPositionsAndRotationsForJointID(const BVH_MotionCapture* mc,
                                                 const bvhToTRI* bvhtri, BVHJointID jID,
                                                 unsigned int jAssocID, BVHFrameID fID,
                                                 float* posX, float* posY, float* posZ,
                                                 float* rotX, float* rotY, float* rotZ) {
  // All checks and the read come before the first assignment, so a return of 0 leaves the six
  // outputs untouched. For a rotation of 30 with sign -1 and offset 90 the result is -30 + 90 =
  // 60. Index 0, 1 and 2 of signs and offsets go with the rotations X, Y and Z, whatever axis
  // rotID names.
  if (bvhtri == nullptr || posX == nullptr || posY == nullptr || posZ == nullptr ||
      rotX == nullptr || rotY == nullptr || rotZ == nullptr ||
      jAssocID >= BVH_MAX_JOINT_ASSOCIATIONS || !bvh_isValidJoint(mc, jID))
    return 0;
  const BVH_JointAssocation& entry = bvhtri->jointAssociation[jAssocID];
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  // The joint and the entry arrive as separate arguments; this makes sure they belong together
  // before the entry's signs are applied.
  if (!sameName(entry.bvhJointName, joint.jointName)) {
    fprintf(stderr,
            "getAssociatedPositionRotationsForJointID : Error Root joint association (%s) does "
            "not have the same name as root joint (%s)..\n",
            entry.bvhJointName.data(), joint.jointName.c_str());
    return 0;
  }
  float data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_NUMBER] = {};
  if (!bhv_populatePosXYZRotXYZ(mc, jID, fID, data)) return 0;
  *posX = data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X];
  *posY = data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Y];
  *posZ = data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Z];
  *rotX = entry.rotationOrder[0].sign * data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_X] +
          entry.offset[0];
  *rotY = entry.rotationOrder[1].sign * data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y] +
          entry.offset[1];
  *rotZ = entry.rotationOrder[2].sign * data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Z] +
          entry.offset[2];
  return 1;
}

int getAssociatedPositionsAndRotationsForJointAssociation(const BVH_MotionCapture* mc,
                                                          const bvhToTRI* bvhtri,
                                                          unsigned int jAssocID, BVHFrameID fID,
                                                          float* posX, float* posY, float* posZ,
                                                          float* rotX, float* rotY, float* rotZ) {
  if (mc == nullptr || bvhtri == nullptr || jAssocID >= BVH_MAX_JOINT_ASSOCIATIONS) return 0;
  const BVH_JointAssocation& entry = bvhtri->jointAssociation[jAssocID];
  // useJoint is still 0 in a value-initialised slot that no association was accepted into, so such
  // a slot is refused before its name is looked up.
  if (!entry.useJoint) return 0;
  BVHJointID jID = 0;
  if (!bvh_getJointIDFromJointNameNocase(mc, entry.bvhJointName.data(), &jID)) {
    fprintf(stderr, "Error extracting getting joind id for joint name `%s`\n",
            entry.bvhJointName.data());
    return 0;
  }
  if (!getAssociatedPositionsAndRotationsForJointID(mc, bvhtri, jID, jAssocID, fID, posX, posY,
                                                    posZ, rotX, rotY, rotZ)) {
    fprintf(stderr, "Error getAssociatedRotationsForJointID jID=%u @ fID=%u\n", jID, fID);
    return 0;
  }
  return 1;
}
