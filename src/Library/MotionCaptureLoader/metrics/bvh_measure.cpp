#include "MotionCaptureLoader/metrics/bvh_measure.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"

namespace {

// Cuts a line feed and then a carriage return at `position`, so that line
// ends of either order are removed.
void cutLineEnd(std::string& line, std::size_t position) {
  if (line[position] == '\n') line.resize(position);
  if (position < line.size() && line[position] == '\r') line.resize(position);
}

// The owner of every value of a frame, kept from the last file that loaded so
// that the table can name it even when later lines of the list fail to load.
struct ValueOwner {
  BVHJointID jointID = 0;
  std::string jointName;
};

std::vector<ValueOwner> ownersOfValues(const BVH_MotionCapture& mc) {
  std::vector<ValueOwner> owners(mc.numberOfValuesPerFrame);
  for (std::size_t mID = 0; mID < owners.size() && mID < mc.motionToJointLookup.size(); mID++) {
    const BVHJointID jID = mc.motionToJointLookup[mID].jointID;
    owners[mID].jointID = jID;
    if (jID < mc.jointHierarchy.size()) owners[mID].jointName = mc.jointHierarchy[jID].jointName;
  }
  return owners;
}

void printLimitTables(unsigned int files, const std::vector<float>& minima,
                      const std::vector<float>& maxima, const std::vector<ValueOwner>& owners) {
  const auto values = static_cast<unsigned int>(minima.size());
  fprintf(stdout, "\n\n\n//Minima/Maxima for %u files :\n\n", files);
  fprintf(stdout, "float minimumLimits[%u]={0};\n", values);
  fprintf(stdout, "float maximumLimits[%u]={0};\n", values);
  fprintf(stdout, "//--------------------------\n");
  for (unsigned int mID = 7; mID < values; mID++) {
    const ValueOwner& owner = owners[mID];
    if (minima[mID] != 0.0f)
      fprintf(stdout, "minimumLimits[%u]=%0.2f;//jID=%u -> %s\n", mID,
              static_cast<double>(minima[mID]), owner.jointID, owner.jointName.c_str());
    if (maxima[mID] != 0.0f)
      fprintf(stdout, "maximumLimits[%u]=%0.2f;//jID=%u -> %s\n", mID,
              static_cast<double>(maxima[mID]), owner.jointID, owner.jointName.c_str());
  }
  fprintf(stdout, "\n\n//--------------------------\n");
}

}  // namespace

int extractMinimaMaximaFromBVHList(const char* filename, int* endRunWithStatus) {
  if (filename == nullptr) return 0;
  std::ifstream list(filename, std::ios::binary);
  if (!list) return 0;

  BVH_MotionCapture mc;
  bool loaded = false;        // mc holds the file of the latest line
  bool haveArrays = false;    // the first loaded file sized the arrays
  unsigned int expectedValues = 0;
  unsigned int files = 0;
  std::vector<float> minima, maxima;
  std::vector<ValueOwner> owners;
  std::string line;

  while (std::getline(list, line)) {
    if (!list.eof()) line.push_back('\n');
    const std::size_t length = line.size();
    if (length > 0) cutLineEnd(line, length - 1);
    if (length > 1 && length - 2 < line.size()) cutLineEnd(line, length - 2);
    files++;
    if (loaded) {
      bvh_free(&mc);
      loaded = false;
      fprintf(stderr, "Freed file `%s`\n", line.c_str());
    }
    fprintf(stderr, "Next file is `%s`\n", line.c_str());
    if (!bvh_loadBVH(line.c_str(), &mc, 1.0f)) continue;
    loaded = true;
    fprintf(stderr, "Loaded file `%s`\n", line.c_str());
    bvh_renameJointsForCompatibility(&mc);
    fprintf(stderr, "Did rename `%s`\n", line.c_str());

    if (haveArrays && expectedValues != 0 && mc.numberOfValuesPerFrame != expectedValues) {
      fprintf(stderr, "Incorrect number of arguments..!");
      fprintf(stderr, "Expected %u and got %u..!", expectedValues, mc.numberOfValuesPerFrame);
      if (endRunWithStatus == nullptr) std::exit(1);
      *endRunWithStatus = 1;
      return 1;
    }
    fprintf(stderr, "There needs to be a check for alternating BVH file sizes..!");
    if (!haveArrays) {
      expectedValues = mc.numberOfValuesPerFrame;
      minima.assign(expectedValues, 0.0f);
      maxima.assign(expectedValues, 0.0f);
      haveArrays = true;
    } else if (minima.size() != mc.numberOfValuesPerFrame) {
      fprintf(stderr,
              "Inconsistent BVH files of different number of parameters given.. Terminating.. \n");
      return 0;
    }

    // Only the frames whose values the capture holds in full.
    const std::size_t valuesPerFrame = mc.numberOfValuesPerFrame;
    std::size_t frames = mc.numberOfFrames;
    if (valuesPerFrame != 0 && frames > mc.motionValues.size() / valuesPerFrame)
      frames = mc.motionValues.size() / valuesPerFrame;
    for (std::size_t frame = 0; frame < frames; frame++) {
      const float* values = mc.motionValues.data() + frame * valuesPerFrame;
      for (std::size_t mID = 0; mID < valuesPerFrame; mID++) {
        if (values[mID] < minima[mID]) minima[mID] = values[mID];
        if (values[mID] > maxima[mID]) maxima[mID] = values[mID];
      }
    }
    owners = ownersOfValues(mc);
  }

  if (haveArrays)
    printLimitTables(files, minima, maxima, owners);
  else
    fprintf(stdout, "Error with number of values, possibly mixed files..\n");

  bvh_free(&mc);
  fprintf(stderr, "Freed final file `%s`\n", line.c_str());
  return 1;
}

void testPrintout(const BVH_MotionCapture* bvhMotion, const char* jointName) {
  if (bvhMotion == nullptr || jointName == nullptr) return;
  BVHJointID jID = 0;
  if (!bvh_getJointIDFromJointNameNocase(bvhMotion, jointName, &jID)) return;
  if (jID >= bvhMotion->jointToMotionLookup.size()) return;
  const BVH_JointToMotion_LookupTable& lookup = bvhMotion->jointToMotionLookup[jID];
  fprintf(stderr, "\nJoint %s (#%u) \n", jointName, jID);
  fprintf(stderr, "Channels ( %u,%u,%u )\n", lookup.channelIDMotionOffset[BVH_ROTATION_X],
          lookup.channelIDMotionOffset[BVH_ROTATION_Y], lookup.channelIDMotionOffset[BVH_ROTATION_Z]);
  for (BVHFrameID fID = 0; fID < bvhMotion->numberOfFrames; fID++) {
    fprintf(stderr, "Frame %u \n", fID);
    fprintf(stderr, "XRotation:%0.2f ",
            static_cast<double>(bvh_getJointRotationXAtFrame(bvhMotion, jID, fID)));
    fprintf(stderr, "YRotation:%0.2f ",
            static_cast<double>(bvh_getJointRotationYAtFrame(bvhMotion, jID, fID)));
    fprintf(stderr, "ZRotation:%0.2f\n",
            static_cast<double>(bvh_getJointRotationZAtFrame(bvhMotion, jID, fID)));
  }
}
