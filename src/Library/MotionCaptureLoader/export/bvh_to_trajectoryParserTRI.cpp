/*
 * Writes a scene script that drives one rigged human mesh from a capture, using a table that links
 * capture joints to mesh joints. dumpBVHToTrajectoryParserTRI writes the header, looks up the root
 * and the joint of each table entry once, then emits for each frame a floor line, one MOVE line
 * for the body and the POSE lines. The resolved entries share their index with the association
 * table, and both the name lookup and the angle reading depend on that index. Output goes to a
 * temporary stream that is committed after the last frame.
 */
#include "MotionCaptureLoader/export/bvh_to_trajectoryParserTRI.h"

#include <optional>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/export/atomicFile.h"
#include "MotionCaptureLoader/export/numberFormatting.h"

namespace {

// The root joint, when the capture has one.
bool findRootJoint(const BVH_MotionCapture* mc, BVHJointID* root) {
  // The validity check runs only after the lookup has succeeded. When the result is false, callers
  // must not use the value in root.
  return bvh_getRootJointID(mc, root) && bvh_isValidJoint(mc, *root);
}

// jID is used as an index without a check, so it must come from findRootJoint or from a successful
// name lookup.
const char* rotationOrderNameOfJoint(const BVH_MotionCapture* mc, BVHJointID jID) {
  return bvh_rotationOrderName(
      static_cast<unsigned char>(mc->jointHierarchy[jID].channelRotationOrder));
}

// Limits the count stored in the table to its capacity, so that loops over jointAssociation stay
// inside it even when the stored count is larger.
unsigned int associationsInUse(const bvhToTRI* bvhtri) {
  return bvhtri->numberOfJointAssociations < BVH_MAX_JOINT_ASSOCIATIONS
             ? bvhtri->numberOfJointAssociations
             : BVH_MAX_JOINT_ASSOCIATIONS;
}

void writeHeader(FILE* fp, const char* filename, const BVH_MotionCapture* mc,
                 const bvhToTRI* bvhtri) {
  fprintf(fp, "#Auto generated using Ossiform to render file : %s to scene : %s\n",
          mc->fileName.c_str(), filename);
  fprintf(fp, "#%s\n", sceneScriptDocumentationAddress);
  fprintf(fp, "BACKGROUND(63,114,182)\n");
  fprintf(fp, "#INCLUDE(Scenes/renderLikeQVRRH.conf)\n");
  fprintf(fp, "#This is the way to render like the qvr renderer :)\n");
  fprintf(fp, "AUTOREFRESH(1500)\n");
  fprintf(fp, "NEAR_CLIP(0.1)\n");
  fprintf(fp, "FAR_CLIP(1000)\n");
  fprintf(fp, "#Bring our world to the QVR coordinate system\n");
  fprintf(fp, "SCALE_WORLD(-0.01,-0.01,0.01)\n");
  fprintf(fp, "MAP_ROTATIONS(-1,-1,1,zxy)\n");
  fprintf(fp, "OFFSET_ROTATIONS(0,0,0)\n");
  fprintf(fp,
          "EMULATE_PROJECTION_MATRIX(535.423889 , 0.0 , 320.0 , 0.0 , 533.48468, 240.0 , 0 , "
          "1)\n");
  fprintf(fp, "SILENT(1)\n");
  fprintf(fp, "RATE(120)\n");
  fprintf(fp, "INTERPOLATE_TIME(1)\n");
  fprintf(fp, "MOVE_VIEW(1)\n");
  fprintf(fp, "OBJECT_TYPE(floorType,grid)\n");
  fprintf(fp, "OBJECT(floor,floorType,0,255,0,0 ,0, 1.0,1.0,1.0)\n");
  fprintf(fp, "\n");
  fprintf(fp, "OBJECT_TYPE(humanMesh,Models/makehuman.tri,%s)\n", sceneScriptDocumentationAddress);
  fprintf(fp, "RIGID_OBJECT(human,humanMesh,255,0,0,0,0,1.0,1.0,1.0)\n\n");

  BVHJointID root = 0;
  // The mesh's own rotation order comes from the root joint. Without a root, a line starting with
  // # says so in its place and the script goes on.
  if (findRootJoint(mc, &root))
    fprintf(fp, "OBJECT_ROTATION_ORDER(human,%s)\n", rotationOrderNameOfJoint(mc, root));
  else
    fprintf(fp, "#OBJECT_ROTATION_ORDER(human,cannot be set because we can't find root bone)\n");

  for (unsigned int i = 0; i < associationsInUse(bvhtri); i++) {
    const BVH_JointAssocation& entry = bvhtri->jointAssociation[i];
    BVHJointID jID = 0;
    // This lookup ignores case and does not ask for useJoint, unlike resolveEntries, so an entry
    // can have an order line here and still get no POSE line. A name that matches no joint is
    // passed over without a message.
    if (bvh_getJointIDFromJointNameNocase(mc, entry.bvhJointName.data(), &jID))
      fprintf(fp, "POSE_ROTATION_ORDER(human,%s,%s)\n", entry.triJointName.data(),
              rotationOrderNameOfJoint(mc, jID));
  }
  fprintf(fp, "\n\n");
}

// The MOVE line of the body from the root's values; false when none was written.
// `rootAssociation` is the root's entry (found once by the caller), or none.
bool writeRootMove(FILE* fp, const BVH_MotionCapture* mc, const bvhToTRI* bvhtri, BVHJointID root,
                   const std::optional<unsigned int>& rootAssociation, BVHFrameID fID,
                   float yOffset, float zOffset) {
  fprintf(fp, "#Root joint euler angle order %s\n", rotationOrderNameOfJoint(mc, root));
  const unsigned int jAssocID = rootAssociation.value_or(0);
  if (!rootAssociation)
    fprintf(stderr, "Error : get_jAssociationID_From_jID could not get root association..\n");
  float posX = 0, posY = 0, posZ = 0, rotX = 0, rotY = 0, rotZ = 0;
  if (!getAssociatedPositionsAndRotationsForJointID(mc, bvhtri, root, jAssocID, fID, &posX, &posY,
                                                    &posZ, &rotX, &rotY, &rotZ)) {
    fprintf(stderr, "getAssociatedRotationsForJointID error for RootJID=%u and Frame=%u\n", root,
            fID);
    // The caller answers false with its fixed MOVE line, so the frame still places the body.
    return false;
  }
  // Positions are scaled by ten, x and y change sign, and the offsets are added to y and z. With
  // offsets 1700 and 4000, a root at (2, 90, 10) is written as -20.00, 800.00, 4100.00.
  const float x = -posX * 10.0f;
  const float y = yOffset - posY * 10.0f;
  const float z = posZ * 10.0f + zOffset;
  fprintf(fp, "MOVE(human,%u,%0.2f,%0.2f,%0.2f,%0.5f,%0.5f,%0.5f)\n", fID,
          static_cast<double>(x), static_cast<double>(y), static_cast<double>(z),
          static_cast<double>(rotX), static_cast<double>(rotY), static_cast<double>(rotZ));
  return true;
}

}  // namespace

namespace {

// The joint of every entry in use (exact name), found once for all frames.
struct ResolvedEntry {
  // jID has a meaning only while found is true; its default 0 is also the index of a real joint.
  bool found = false;
  BVHJointID jID = 0;
};

// Element i describes jointAssociation[i], and entries that fail keep their place, because
// writePoseLines walks both by the same index. useJoint is tested first, so an unused entry is not
// looked up at all; unused and unknown entries both end with found false.
std::vector<ResolvedEntry> resolveEntries(const BVH_MotionCapture* mc, const bvhToTRI* bvhtri) {
  std::vector<ResolvedEntry> resolved(associationsInUse(bvhtri));
  for (unsigned int i = 0; i < resolved.size(); i++)
    resolved[i].found = bvhtri->jointAssociation[i].useJoint &&
                        get_jID_From_jAssociationID(mc, bvhtri, i, &resolved[i].jID);
  return resolved;
}

// The frame's POSE lines, formatted in `text` (the digits printf would write)
// and written at once; the caller reuses the buffer from frame to frame.
void writePoseLines(FILE* fp, const BVH_MotionCapture* mc, const bvhToTRI* bvhtri,
                    const std::vector<ResolvedEntry>& resolved, BVHFrameID fID,
                    std::string& text) {
  text.clear();
  const std::string frame = std::to_string(fID);
  for (unsigned int i = 0; i < resolved.size(); i++) {
    const BVH_JointAssocation& entry = bvhtri->jointAssociation[i];
    // The entry is answered with a # line instead of being dropped silently, in every frame. The
    // check must precede any use of jID, which is not set for such an entry.
    if (!resolved[i].found) {
      text += "#BVH joint `";
      text += entry.bvhJointName.data();
      text += "` not used/associated\n";
      continue;
    }
    // An entry without a mesh name has nothing a POSE line could address, even though its capture
    // joint was found.
    if (entry.triJointName[0] == 0) {
      text += "#BVH joint `";
      text += entry.bvhJointName.data();
      text += "` has no TRI name associated\n";
      continue;
    }
    const BVHJointID jID = resolved[i].jID;
    // A joint whose values cannot be read still gets its line, with zero angles.
    float posX = 0, posY = 0, posZ = 0, rotX = 0, rotY = 0, rotZ = 0;
    if (!getAssociatedPositionsAndRotationsForJointID(mc, bvhtri, jID, i, fID, &posX, &posY, &posZ,
                                                      &rotX, &rotY, &rotZ)) {
      fprintf(stderr, "getAssociatedRotationsForJointID error for jID=%u and Frame=%u\n", jID, fID);
      // Cleared again so that the zeros in the line do not depend on what the failed call left in
      // the variables.
      rotX = rotY = rotZ = 0;
    }
    // The body's MOVE line, written just before these lines by dumpBVHToTrajectoryParserTRI,
    // already places the root, so the root's POSE line is put behind a # mark.
    if (mc->jointHierarchy[jID].isRoot) text += "#ALREADY SET ";
    text += "POSE(human,";
    text += frame;
    text += ',';
    text += entry.triJointName.data();
    // Angles 10, -5.5 and 0 for a mesh joint named arm in frame 3 give
    // POSE(human,3,arm,10.0000,-5.5000,0.0000).
    for (const float angle : {rotX, rotY, rotZ}) {
      text += ',';
      appendFixed(text, static_cast<double>(angle), 4);
    }
    text += ")\n";
  }
  fwrite(text.data(), 1, text.size(), fp);
}

}  // namespace

int dumpBVHJointToTP(FILE* fp, const BVH_MotionCapture* mc, const bvhToTRI* bvhtri,
                     BVHFrameID fID) {
  if (fp == nullptr || mc == nullptr || bvhtri == nullptr) return 0;
  std::string text;
  // The entries are resolved anew on each call, which suits a single frame; the whole script
  // resolves them once before its loop.
  writePoseLines(fp, mc, bvhtri, resolveEntries(mc, bvhtri), fID, text);
  return 1;
}

int dumpBVHToTrajectoryParserTRI(const char* filename, const BVH_MotionCapture* mc,
                                 const bvhToTRI* bvhtri, unsigned int usePosition,
                                 unsigned int /*includeSpheres*/) {
  if (filename == nullptr || mc == nullptr || bvhtri == nullptr) return 0;
  AtomicFile file;
  if (!atomicFileOpen(&file, filename)) return 0;
  FILE* fp = atomicFileStream(&file);
  writeHeader(fp, filename, mc, bvhtri);

  const float yOffset = 1700.0f;
  const float zOffset = 4000.0f;
  BVHJointID root = 0;
  // The root, its table entry and the resolved joints do not depend on the frame, so they are
  // found before the loop.
  const bool hasRoot = findRootJoint(mc, &root);
  const std::vector<ResolvedEntry> resolved = resolveEntries(mc, bvhtri);
  std::optional<unsigned int> rootAssociation;
  unsigned int rootEntry = 0;
  // Copied only after a successful lookup, so that no association stays distinct from entry 0.
  if (hasRoot && get_jAssociationID_From_jID(mc, bvhtri, root, &rootEntry))
    rootAssociation = rootEntry;
  std::string text;
  for (BVHFrameID fID = 0; fID < mc->numberOfFrames; fID++) {
    // The floor uses the same yOffset as writeRootMove, so a root at height 0 comes out at y
    // 1700.00, level with the floor's own value.
    fprintf(fp, "MOVE(floor,%u,-19.231,%0.2f,2699.735,0.0,0.0,0.0,0.0)\n", fID,
            static_cast<double>(yOffset));
    bool moved = false;
    if (hasRoot && usePosition)
      moved = writeRootMove(fp, mc, bvhtri, root, rootAssociation, fID, yOffset, zOffset);
    // Reached when there is no root, when usePosition is 0 or when the root's values could not be
    // read. Each frame thus has exactly one MOVE line for the body.
    if (!moved) fprintf(fp, "MOVE(human,%u,58.44,848.85,2105.70,90.00,0.00,0.00)\n", fID);
    writePoseLines(fp, mc, bvhtri, resolved, fID, text);
    fprintf(fp, "\n\n");
  }
  // The script takes its target name only here, and the commit's result is what the caller gets.
  return atomicFileCommit(&file);
}
