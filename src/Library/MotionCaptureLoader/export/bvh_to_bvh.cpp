#include "MotionCaptureLoader/export/bvh_to_bvh.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/export/atomicFile.h"
#include "MotionCaptureLoader/export/numberFormatting.h"

namespace {

// The text is handed to the file in blocks of about this size.
constexpr std::size_t writeBlockSize = std::size_t{1} << 20;

// The word written for a channel the reader did not recognise.
constexpr const char* unknownChannelWord = "Unknown";

void appendValue(std::string& out, float value) {
  appendFixed(out, static_cast<double>(value), 6);
}

// Levels nest at most one step per joint; anything deeper is a damaged
// hierarchy that would only produce an unreadable file.
bool levelsArePlausible(const BVH_MotionCapture* mc) {
  const std::size_t joints = bvh_jointsInUse(mc);
  for (std::size_t j = 0; j < joints; j++)
    if (mc->jointHierarchy[j].hierarchyLevel >= joints) return false;
  return true;
}

// Names the file and the system's reason when it could not be written; 0.
int reportFailure(const AtomicFile& file, const char* path) {
  const std::string reason = atomicFileFailureReason(&file);
  fprintf(stderr, "\033[31m%s: %s\n\033[0m", path,
          reason.empty() ? "could not be written" : reason.c_str());
  return 0;
}

// Writes `out` when it has grown past a block; keeps it otherwise.
bool flushBlock(AtomicFile* file, std::string& out) {
  if (out.size() < writeBlockSize) return true;
  const bool written = atomicFileWrite(file, out) != 0;
  out.clear();
  return written;
}

// The word of a CHANNELS line that the reader turns back into this channel.
// The reader stores the Rodrigues channels of a joint under the rotation
// types and marks the joint instead, so a marked joint's rotations are written
// as Rodrigues words again. A channel the reader did not know is written as
// one word it does not know either, so that every later channel keeps its
// place.
const char* channelWord(const BVH_Joint& joint, unsigned char type) {
  switch (type) {
    case BVH_POSITION_X: return "Xposition";
    case BVH_POSITION_Y: return "Yposition";
    case BVH_POSITION_Z: return "Zposition";
    case BVH_ROTATION_W: return "Wrotation";
    case BVH_ROTATION_X: return joint.hasRodriguesRotation ? "Xrodrigues" : "Xrotation";
    case BVH_ROTATION_Y: return joint.hasRodriguesRotation ? "Yrodrigues" : "Yrotation";
    case BVH_ROTATION_Z: return joint.hasRodriguesRotation ? "Zrodrigues" : "Zrotation";
    case BVH_RODRIGUES_X: return "Xrodrigues";
    case BVH_RODRIGUES_Y: return "Yrodrigues";
    case BVH_RODRIGUES_Z: return "Zrodrigues";
    default: return unknownChannelWord;
  }
}

}  // namespace

void indent(std::string& out, unsigned int level) {
  out.append(std::size_t{2} * level, ' ');
}

int valueIsZero(float value) {
  const double v = static_cast<double>(value);
  return (v > -0.00001 && v < 0.00001) ? 1 : 0;
}

int writeBVHHierarchyOpenningSection(std::string& out, const BVH_MotionCapture* mc,
                                     BVHJointID jID) {
  if (mc == nullptr || jID >= bvh_jointsInUse(mc)) return 0;
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  const unsigned int level = joint.hierarchyLevel;

  indent(out, level);
  if (joint.isRoot) {
    out += "ROOT ";
    out += joint.jointName.c_str();
    out += '\n';
  } else if (joint.isEndSite) {
    out += "End Site\n";
  } else {
    out += "JOINT ";
    out += joint.jointName.c_str();
    out += '\n';
  }
  indent(out, level);
  out += "{\n";

  indent(out, level + 1);
  out += "OFFSET ";
  appendValue(out, joint.offset[0]);
  out += ' ';
  appendValue(out, joint.offset[1]);
  out += ' ';
  appendValue(out, joint.offset[2]);
  out += '\n';

  if (!joint.isEndSite) {
    indent(out, level + 1);
    char count[32];
    snprintf(count, sizeof(count), "CHANNELS %u ", joint.loadedChannels);
    out += count;
    const std::size_t channels =
        std::min<std::size_t>(joint.loadedChannels, joint.channelType.size());
    for (std::size_t c = 0; c < channels; c++) {
      out += channelWord(joint, static_cast<unsigned char>(joint.channelType[c]));
      out += ' ';
    }
    out += '\n';
  }
  return 1;
}

int writeBVHHierarchyClosingSection(std::string& out, const BVH_MotionCapture* mc,
                                    unsigned int lowerLevel, unsigned int upperLevel) {
  if (mc == nullptr) return 0;
  for (std::uint64_t k = std::uint64_t{upperLevel} + 1; k-- > lowerLevel;) {
    indent(out, static_cast<unsigned int>(k));
    out += "}\n";
  }
  return 1;
}

int dumpBVHToBVH(const char* bvhFilename, const BVH_MotionCapture* mc) {
  if (mc == nullptr || bvhFilename == nullptr) return 0;
  const std::size_t joints = bvh_jointsInUse(mc);
  const std::uint64_t frames = mc->numberOfFrames;
  const std::uint64_t valuesPerFrame = mc->numberOfValuesPerFrame;
  const std::uint64_t valuesHeld =
      std::min<std::uint64_t>(mc->motionValuesSize, mc->motionValues.size());
  // Never read past the motion, and never declare frames that are not written.
  if (frames * valuesPerFrame > valuesHeld) {
    fprintf(stderr,
            "\033[31mThe motion holds %llu values, fewer than the %llu of its %u frames; "
            "not writing %s\n\033[0m",
            static_cast<unsigned long long>(valuesHeld),
            static_cast<unsigned long long>(frames * valuesPerFrame), mc->numberOfFrames,
            bvhFilename);
    return 0;
  }
  if (!levelsArePlausible(mc)) {
    fprintf(stderr, "\033[31mThe joint levels do not form a hierarchy; not writing %s\n\033[0m",
            bvhFilename);
    return 0;
  }

  AtomicFile file;
  if (!atomicFileOpen(&file, bvhFilename)) return reportFailure(file, bvhFilename);

  std::string out;
  out.reserve(writeBlockSize + 4096);
  out += "HIERARCHY\n";
  for (std::size_t j = 0; j < joints; j++) {
    const unsigned int level = mc->jointHierarchy[j].hierarchyLevel;
    const unsigned int nextLevel = j + 1 < joints ? mc->jointHierarchy[j + 1].hierarchyLevel : 0;
    writeBVHHierarchyOpenningSection(out, mc, static_cast<BVHJointID>(j));
    // A next joint at the same level or above ends this joint and every
    // level between; a joint without children is closed before its sibling.
    if (nextLevel <= level) writeBVHHierarchyClosingSection(out, mc, nextLevel, level);
    if (!flushBlock(&file, out)) return reportFailure(file, bvhFilename);
  }

  char header[96];
  snprintf(header, sizeof(header), "MOTION\nFrames: %u\nFrame Time: ", mc->numberOfFrames);
  out += header;
  appendFixed(out, static_cast<double>(mc->frameTime), 8);
  out += '\n';

  // Every frame is held (checked above); one without values is an empty line.
  for (BVHFrameID f = 0; f < mc->numberOfFrames; f++) {
    for (const float value : bvh_pose(mc, f)) {
      if (valueIsZero(value)) {
        out += "0 ";
      } else {
        appendValue(out, value);
        out += ' ';
      }
    }
    out += '\n';
    if (!flushBlock(&file, out)) return reportFailure(file, bvhFilename);
  }

  if (!atomicFileWrite(&file, out) || !atomicFileCommit(&file))
    return reportFailure(file, bvhFilename);
  return 1;
}
