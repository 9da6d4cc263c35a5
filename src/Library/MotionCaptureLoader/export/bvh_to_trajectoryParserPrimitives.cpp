/*
 * Turns a capture into a text scene script in which every joint is a named object that moves from
 * frame to frame. dumpBVHToTrajectoryParserPrimitives writes fixed settings, then the
 * declarations, then a block of POS lines for each frame whose pose can be built. Declarations and
 * positions are tied together only by the object name, an s followed by the joint index, so
 * dumpSphereHeader and writeSphereBody must number the joints alike. All of it goes to one
 * AtomicFile stream that is committed at the very end.
 */
#include "MotionCaptureLoader/export/bvh_to_trajectoryParserPrimitives.h"

#include <memory>
#include <string>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/export/atomicFile.h"
#include "MotionCaptureLoader/export/bvh_to_trajectoryParserTRI.h"
#include "MotionCaptureLoader/export/numberFormatting.h"

namespace {

struct ConnectorColour {
  unsigned int red, green, blue;
};

// The first limb that matches decides: right side green, left side red,
// head and torso blue, anything else yellow.
ConnectorColour connectorColourOf(const BVH_Joint& joint) {
  const jointPartOfKnownHierarchy& part = joint.partOfHierarchy;
  if (part.isAPartOfRightFoot || part.isAPartOfRightArm) return {0, 255, 0};
  if (part.isAPartOfLeftFoot || part.isAPartOfLeftArm) return {255, 0, 0};
  if (part.isAPartOfHead || part.isAPartOfTorso) return {0, 0, 255};
  return {255, 255, 0};
}

}  // namespace

void dumpSphereHeader(const BVH_MotionCapture* mc, FILE* fp) {
  if (mc == nullptr || fp == nullptr) return;
  for (BVHJointID j = 0; j < bvh_jointsInUse(mc); j++) {
    // The type line is written before the object line because the object refers to its type by
    // name.
    const BVH_Joint& joint = mc->jointHierarchy[j];
    if (joint.isEndSite)
      fprintf(fp, "OBJECT_TYPE(sT%u,cube)\n", j);
    else
      fprintf(fp, "OBJECT_TYPE(sT%u,sphere)\n", j);

    // The end site test comes first, so the shape chosen above and the object line here always
    // agree on what the joint is.
    if (joint.isEndSite)
      fprintf(fp, "RIGID_OBJECT(s%u,sT%u, 0,248,138,35,0 ,3.0,3.0,3.0)\n", j, j);
    else if (joint.isRoot)
      fprintf(fp, "RIGID_OBJECT(s%u,sT%u, 255,255,0,0,0,4.5,4.5,4.5)\n", j, j);
    else
      fprintf(fp, "RIGID_OBJECT(s%u,sT%u, 205,35,240,0,0 ,2.5,2.5,2.5)\n", j, j);

    // parentJoint is read only once a parent is known to exist. Joint 5 of the right arm with
    // parent 4 gives CONNECTOR(s5,s4,0,255,0,100, 3.5).
    if (bhv_jointHasParent(mc, j)) {
      const ConnectorColour colour = connectorColourOf(joint);
      fprintf(fp, "CONNECTOR(s%u,s%u,%u,%u,%u,100, 3.5)\n", j, joint.parentJoint, colour.red,
              colour.green, colour.blue);
    }
    fprintf(fp, "\n");
  }
}

namespace {

// The frame's lines are formatted in `text` (the digits printf would write)
// and written at once: these lines make up nearly all of a long script, so the
// caller reuses one buffer for all frames.
void writeSphereBody(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform, FILE* fp,
                     BVHFrameID fID, std::string& text) {
  text.clear();
  const std::string frame = std::to_string(fID);
  text += "POS(camera,";
  text += frame;
  text += ",60.0,0.0,252.0,0.0,0.0,0.0,0.0)\n";
  // The second bound keeps the index inside the transform's joint array, whatever the size of the
  // hierarchy.
  for (BVHJointID j = 0; j < bvh_jointsInUse(mc) && j < BVH_TRANSFORM_MAX_JOINTS; j++) {
    // Joint 2 at (1, 2.5, -3) in frame 7 becomes POS(s2,7,1.0000,2.5000,-3.0000,0,0,0,0).
    const float* pos = bvhTransform->joint[j].pos3D;
    text += "POS(s";
    text += std::to_string(j);
    text += ',';
    text += frame;
    for (int axis = 0; axis < 3; axis++) {
      text += ',';
      appendFixed(text, static_cast<double>(pos[axis]), 4);
    }
    text += ",0,0,0,0)\n";
  }
  text += '\n';
  fwrite(text.data(), 1, text.size(), fp);
}

}  // namespace

void dumpSphereBody(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform, FILE* fp,
                    BVHFrameID fID) {
  if (mc == nullptr || bvhTransform == nullptr || fp == nullptr) return;
  // A single frame gets a buffer of its own; the loop over all frames calls writeSphereBody
  // directly to keep one buffer.
  std::string text;
  writeSphereBody(mc, bvhTransform, fp, fID, text);
}

int dumpBVHToTrajectoryParserPrimitives(const char* filename, const BVH_MotionCapture* mc) {
  if (filename == nullptr || mc == nullptr) return 0;
  // One transform serves all frames: each successful load in the loop is paired with a
  // bvh_freeTransform before the next one.
  auto transform = std::make_unique<BVH_Transform>();
  AtomicFile file;
  if (!atomicFileOpen(&file, filename)) return 0;
  FILE* fp = atomicFileStream(&file);

  fprintf(fp, "#Auto generated using Ossiform to render file : %s to scene : %s\n",
          mc->fileName.c_str(), filename);
  fprintf(fp, "#%s\n", sceneScriptDocumentationAddress);
  fprintf(fp, "AUTOREFRESH(1500)\n");
  fprintf(fp, "#BACKGROUND(63,114,182)\n");
  fprintf(fp, "BACKGROUND(0,0,0)\n");
  fprintf(fp, "NEAR_CLIP(0.1)\n");
  fprintf(fp, "FAR_CLIP(1000)\n");
  fprintf(fp, "SILENT(1)\n");
  fprintf(fp, "RATE(120)\n");
  fprintf(fp, "INTERPOLATE_TIME(1)\n");
  fprintf(fp, "MOVE_VIEW(1)\n\n");

  dumpSphereHeader(mc, fp);
  std::string text;
  for (BVHFrameID fID = 0; fID < mc->numberOfFrames; fID++) {
    // A frame whose pose cannot be built writes nothing.
    if (!bvh_loadTransformForFrame(mc, fID, transform.get(), 1)) continue;
    writeSphereBody(mc, transform.get(), fp, fID, text);
    bvh_freeTransform(transform.get());
  }
  return atomicFileCommit(&file);
}
