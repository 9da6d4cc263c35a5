#include "MotionCaptureLoader/export/bvh_to_c.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// The templates of the six blocks: comments, declaration lines and closings.
constexpr const char* briefLabels = "/**\n * @brief An array with BVH string labels\n */\n";
constexpr const char* brief3DOutput =
    "/**\n"
    " * @brief This is a programmer friendly enumerator to access 3D output  extracted from the "
    "BVH file.\n";
constexpr const char* useLine =
    " *  Use ./Ossiform --from dataset/headerWithHeadAndOneMotion.bvh --printc  to extract this "
    "automatically";

constexpr const char* block1Opening = "static const char * BVHOutputArrayNames[] =\n{\n";
constexpr const char* block2Opening =
    "/**\n"
    " * @brief This is a programmer friendly enumerator of joint output extracted from the BVH "
    "file.\n"
    " */\n"
    "enum BVH_Output_Joints\n{\n";
constexpr const char* block3Declaration = "enum BVH_3D_Output_Joints\n{\n";
constexpr const char* block4Declaration = "enum BVH_2D_Output_Joints\n{\n";
constexpr const char* block5Declaration = "enum BVH_Joint_IDs\n{\n";
constexpr const char* block6Opening = "static const char * BVH3DPositionalOutputArrayNames[] =\n{\n";
constexpr const char* closeArray = "};\n\n\n\n";
constexpr const char* closeEnumeration = "};\n\n\n";

// The name as in the file, up to a NUL byte, as printf's %s would take it.
std::string nameOf(const BVH_Joint& joint) { return std::string(joint.jointName.c_str()); }

// A text as the contents of a C string literal.
std::string literalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[8];
      snprintf(escaped, sizeof(escaped), "\\%03o", static_cast<unsigned int>(byte));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// A label in upper case, as part of a C identifier.
std::string identifierText(std::string text) {
  uppercase(text);
  for (char& c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!keep) c = '_';
  }
  return text;
}

std::size_t jointCount(const BVH_MotionCapture* mc) {
  return std::min<std::size_t>(mc->jointHierarchySize, mc->jointHierarchy.size());
}

std::size_t channelCount(const BVH_Joint& joint) {
  return std::min<std::size_t>(joint.loadedChannels, joint.channelType.size());
}

const char* channelNameOf(const BVH_Joint& joint, std::size_t c) {
  return bvh_channelName(static_cast<unsigned char>(joint.channelType[c]));
}

// "\"NAME_Lposition\", // index\n" and the like.
void appendLabel(std::string& out, const std::string& label, char separator,
                 std::uint64_t index) {
  out += '"';
  out += literalText(label);
  out += '"';
  out += separator;
  out += " // ";
  out += std::to_string(index);
  out += '\n';
}

void appendBlock1(std::string& out, const BVH_MotionCapture* mc) {
  const std::uint64_t lastValue = std::uint64_t{mc->numberOfValuesPerFrame} - 1;
  out += briefLabels;
  out += block1Opening;
  std::uint64_t written = 0;
  for (std::size_t j = 0; j < jointCount(mc); j++) {
    const BVH_Joint& joint = mc->jointHierarchy[j];
    const std::string name = nameOf(joint);
    if (joint.isRoot) {
      // The root's labels have fixed numbers and the fixed order X, Y, Z
      // positions, then (W,) Z, Y, X rotations.
      if (joint.hasPositionalChannels) {
        const char axes[] = {'X', 'Y', 'Z'};
        for (unsigned int a = 0; a < 3; a++, written++)
          appendLabel(out, name + "_" + axes[a] + "position", ',', a);
      }
      if (joint.hasRotationalChannels) {
        if (joint.hasQuaternionRotation) {
          appendLabel(out, name + "_Wrotation", ',', 3);
          written++;
        }
        const char axes[] = {'Z', 'Y', 'X'};
        for (unsigned int a = 0; a < 3; a++, written++)
          appendLabel(out, name + "_" + axes[a] + "rotation", ',', 3 + a);
      }
    } else if (!joint.isEndSite) {
      for (std::size_t c = 0; c < channelCount(joint); c++, written++) {
        appendLabel(out, name + "_" + channelNameOf(joint, c), written == lastValue ? ' ' : ',',
                    written);
        // Every such entry ends with a line feed and one space.
        out += ' ';
      }
    }
  }
  out += closeArray;
}

void appendEnumerator(std::string& out, const char* prefix, const std::string& label,
                      const char* rest) {
  out += prefix;
  out += identifierText(label);
  out += rest;
}

void appendBlock2(std::string& out, const BVH_MotionCapture* mc) {
  const std::uint64_t lastValue = std::uint64_t{mc->numberOfValuesPerFrame} - 1;
  out += block2Opening;
  const std::size_t joints = jointCount(mc);
  // The index of the last entry written; a quaternion root writes one more.
  std::uint64_t index = 0;
  if (joints > 0) {
    const BVH_Joint& root = mc->jointHierarchy[0];
    const std::string name = nameOf(root);
    appendEnumerator(out, "BVH_MOTION_", name + "_Xposition", " = 0,\n");
    appendEnumerator(out, "BVH_MOTION_", name + "_Yposition", ",//1 \n");
    appendEnumerator(out, "BVH_MOTION_", name + "_Zposition", ",//2 \n");
    if (root.hasQuaternionRotation)
      appendEnumerator(out, "BVH_MOTION_", name + "_Wrotation", ",//3 \n");
    appendEnumerator(out, "BVH_MOTION_", name + "_Zrotation", ",//3 \n");
    appendEnumerator(out, "BVH_MOTION_", name + "_Yrotation", ",//4 \n");
    appendEnumerator(out, "BVH_MOTION_", name + "_Xrotation", ",//5 \n");
    index = root.hasQuaternionRotation ? 6 : 5;
  }
  for (std::size_t j = 1; j < joints; j++) {
    const BVH_Joint& joint = mc->jointHierarchy[j];
    if (joint.isEndSite) continue;
    for (std::size_t c = 0; c < channelCount(joint); c++) {
      index++;
      std::string rest(1, index == lastValue ? ' ' : ',');
      rest += "//" + std::to_string(index) + " \n";
      appendEnumerator(out, "BVH_MOTION_", nameOf(joint) + "_" + channelNameOf(joint, c),
                       rest.c_str());
    }
  }
  out += closeEnumeration;
}

// Blocks 3 to 5: one enumerator per coordinate (or per joint), end sites included.
void appendPointBlock(std::string& out, const BVH_MotionCapture* mc, const char* prefix,
                      const char* axes, unsigned int dimensions) {
  for (std::size_t j = 0; j < jointCount(mc); j++) {
    const std::string name = nameOf(mc->jointHierarchy[j]);
    for (unsigned int a = 0; a < dimensions; a++) {
      std::string rest;
      if (axes != nullptr) rest += axes[a];
      rest += ",//" + std::to_string(std::uint64_t{dimensions} * j + a) + " \n";
      appendEnumerator(out, prefix, name, rest.c_str());
    }
  }
  out += closeEnumeration;
}

void appendBlock6(std::string& out, const BVH_MotionCapture* mc) {
  out += briefLabels;
  out += block6Opening;
  for (std::size_t j = 0; j < jointCount(mc); j++) {
    const std::string name = nameOf(mc->jointHierarchy[j]);
    const char axes[] = {'X', 'Y', 'Z'};
    for (unsigned int a = 0; a < 3; a++)
      appendLabel(out, name + "_" + axes[a] + "position", ',', std::uint64_t{3} * j + a);
  }
  out += closeArray;
}

}  // namespace

std::string bvh_C_HeaderText(const BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return {};
  std::string out;
  appendBlock1(out, bvhMotion);
  appendBlock2(out, bvhMotion);

  out += brief3DOutput;
  out += useLine;
  out += " */ \n";
  out += block3Declaration;
  appendPointBlock(out, bvhMotion, "BVH_3DPOINT_", "XYZ", 3);

  out += brief3DOutput;
  out += useLine;
  out += "\n */\n";
  out += block4Declaration;
  appendPointBlock(out, bvhMotion, "BVH_2DPOINT_", "XY", 2);

  out += brief3DOutput;
  out += useLine;
  out += "\n */\n";
  out += block5Declaration;
  appendPointBlock(out, bvhMotion, "BVH_JOINT_", nullptr, 1);

  appendBlock6(out, bvhMotion);
  return out;
}

void bvh_print_C_Header(const BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return;
  fprintf(stderr, "\033[31mbvh_print_C_Header needs a complete rewrite..\n\033[0m");
  const std::string text = bvh_C_HeaderText(bvhMotion);
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}
