#include "MotionCaptureLoader/export/bvh_to_c.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"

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

std::size_t channelCount(const BVH_Joint& joint) {
  return std::min<std::size_t>(joint.loadedChannels, joint.channelType.size());
}

const char* channelNameOf(const BVH_Joint& joint, std::size_t c) {
  return bvh_channelName(static_cast<unsigned char>(joint.channelType[c]));
}

// Identifiers already handed out, and for each name asked for more than once
// the suffix to try next, so that many equal names cost no repeated search.
struct UniqueNames {
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, std::uint64_t> nextSuffix;
};

// `wanted` when it is still free, otherwise `wanted` with the first free
// suffix "_2", "_3" and so on: the first of several equal names keeps it.
std::string claimName(UniqueNames& names, const std::string& wanted) {
  if (names.used.insert(wanted).second) return wanted;
  std::uint64_t& n = names.nextSuffix.try_emplace(wanted, 2).first->second;
  for (;; n++) {
    std::string candidate = wanted + "_" + std::to_string(n);
    if (names.used.insert(candidate).second) {
      n++;
      return candidate;
    }
  }
}

// What every block needs: the joints' names as identifiers (different joints
// can share a name once normalization merged them, or once the characters a C
// identifier cannot hold were replaced) and the set of enumerators written so
// far, which all share one scope in C.
struct Declarations {
  const BVH_MotionCapture* mc = nullptr;
  std::vector<std::string> jointIdentifiers;
  UniqueNames enumerators;
  std::uint64_t motionEntries = 0;  // entries of blocks 1 and 2
};

Declarations prepare(const BVH_MotionCapture* mc) {
  Declarations d;
  d.mc = mc;
  UniqueNames joints;
  for (std::size_t j = 0; j < bvh_jointsInUse(mc); j++) {
    const BVH_Joint& joint = mc->jointHierarchy[j];
    d.jointIdentifiers.push_back(claimName(joints, identifierText(nameOf(joint))));
    if (!joint.isEndSite) d.motionEntries += channelCount(joint);
  }
  return d;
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

// Blocks 1 and 2 list every value of a frame in frame order, each named after
// the joint and the channel it is, as the columns of the BVH dataset file are.
// The root's entries always carry a comma; any other entry that ends the list
// has a space instead.
void appendBlock1(std::string& out, const Declarations& d) {
  out += briefLabels;
  out += block1Opening;
  std::uint64_t index = 0;
  for (std::size_t j = 0; j < bvh_jointsInUse(d.mc); j++) {
    const BVH_Joint& joint = d.mc->jointHierarchy[j];
    if (joint.isEndSite) continue;
    const std::string name = nameOf(joint);
    for (std::size_t c = 0; c < channelCount(joint); c++, index++) {
      const bool last = index + 1 == d.motionEntries;
      appendLabel(out, name + "_" + channelNameOf(joint, c), last && !joint.isRoot ? ' ' : ',',
                  index);
      // Every entry after the root's ends with a line feed and one space.
      if (!joint.isRoot) out += ' ';
    }
  }
  out += closeArray;
}

void appendEnumerator(std::string& out, Declarations& d, const char* prefix,
                      const std::string& identifier, const char* rest) {
  out += claimName(d.enumerators, prefix + identifier);
  out += rest;
}

void appendBlock2(std::string& out, Declarations& d) {
  out += block2Opening;
  std::uint64_t index = 0;
  for (std::size_t j = 0; j < bvh_jointsInUse(d.mc); j++) {
    const BVH_Joint& joint = d.mc->jointHierarchy[j];
    if (joint.isEndSite) continue;
    for (std::size_t c = 0; c < channelCount(joint); c++, index++) {
      std::string rest;
      if (index == 0 && joint.isRoot) {
        rest = " = 0,\n";
      } else {
        const bool last = index + 1 == d.motionEntries;
        rest += last && !joint.isRoot ? ' ' : ',';
        rest += "//" + std::to_string(index) + " \n";
      }
      appendEnumerator(out, d, "BVH_MOTION_",
                       d.jointIdentifiers[j] + "_" + identifierText(channelNameOf(joint, c)),
                       rest.c_str());
    }
  }
  out += closeEnumeration;
}

// Blocks 3 to 5: one enumerator per coordinate (or per joint), end sites included.
void appendPointBlock(std::string& out, Declarations& d, const char* prefix, const char* axes,
                      unsigned int dimensions) {
  for (std::size_t j = 0; j < bvh_jointsInUse(d.mc); j++) {
    for (unsigned int a = 0; a < dimensions; a++) {
      std::string identifier = d.jointIdentifiers[j];
      if (axes != nullptr) identifier += axes[a];
      const std::string rest =
          ",//" + std::to_string(std::uint64_t{dimensions} * j + a) + " \n";
      appendEnumerator(out, d, prefix, identifier, rest.c_str());
    }
  }
  out += closeEnumeration;
}

void appendBlock6(std::string& out, const Declarations& d) {
  out += briefLabels;
  out += block6Opening;
  for (std::size_t j = 0; j < bvh_jointsInUse(d.mc); j++) {
    const std::string name = nameOf(d.mc->jointHierarchy[j]);
    const char axes[] = {'X', 'Y', 'Z'};
    for (unsigned int a = 0; a < 3; a++)
      appendLabel(out, name + "_" + axes[a] + "position", ',', std::uint64_t{3} * j + a);
  }
  out += closeArray;
}

}  // namespace

std::string bvh_C_HeaderText(const BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return {};
  Declarations d = prepare(bvhMotion);
  std::string out;
  appendBlock1(out, d);
  appendBlock2(out, d);

  out += brief3DOutput;
  out += useLine;
  out += " */ \n";
  out += block3Declaration;
  appendPointBlock(out, d, "BVH_3DPOINT_", "XYZ", 3);

  out += brief3DOutput;
  out += useLine;
  out += "\n */\n";
  out += block4Declaration;
  appendPointBlock(out, d, "BVH_2DPOINT_", "XY", 2);

  out += brief3DOutput;
  out += useLine;
  out += "\n */\n";
  out += block5Declaration;
  appendPointBlock(out, d, "BVH_JOINT_", nullptr, 1);

  appendBlock6(out, d);
  return out;
}

void bvh_print_C_Header(const BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return;
  fprintf(stderr, "\033[31mbvh_print_C_Header needs a complete rewrite..\n\033[0m");
  const std::string text = bvh_C_HeaderText(bvhMotion);
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}
