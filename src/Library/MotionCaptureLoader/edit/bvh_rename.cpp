/*
 * Maps the joint names of different armatures onto one vocabulary and derives per-joint flags from
 * the result. Renaming walks the joints through an alias table, then sets limb flags and torso
 * immunity, and last refreshes the name hashes; the flags compare against the table's canonical
 * names, so they are meaningful only after renaming. The two flag functions can also be called
 * alone, while both rename edits run inside bvh_checkedEdit.
 */
#include "MotionCaptureLoader/edit/bvh_rename.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/bvh_loader_messages.h"

namespace {

// One target name and the spellings that lead to it. Aliases are compared with jointNameLowercase,
// so an alias containing a capital would never match.
struct RenameRow {
  const char* canonical;
  std::initializer_list<std::string_view> aliases;
};

// Tested in this order; a joint renamed by one row is tested against the
// later rows with its new name.
const RenameRow renameRows[] = {
    {"hip", {"hip", "hips"}},
    {"abdomen", {"abdomen", "spine", "torso", "waist"}},
    {"chest", {"chest", "chest2", "spine1", "spine2", "torso2"}},
    {"lhip", {"lefthip", "leftupleg", "lthigh", "leftupperleg"}},
    {"lknee", {"leftknee", "leftlowleg", "leftleg", "lshin", "leftlowerleg"}},
    {"lfoot", {"leftankle", "leftfoot"}},
    {"rhip", {"righthip", "rightupleg", "rthigh", "rightupperleg"}},
    {"rknee", {"rightknee", "rightlowleg", "rightleg", "rshin", "rightlowerleg"}},
    {"rfoot", {"rightankle", "rightfoot", "rfoot"}},
    {"lcollar", {"leftcollar", "lcollar", "leftshoulder", "lcolr"}},
    {"lshoulder", {"leftuparm", "leftarm", "lshldr", "leftupperarm"}},
    {"lelbow", {"leftelbow", "leftlowarm", "leftforearm", "lforearm", "leftlowerarm"}},
    {"lhand", {"leftwrist", "lefthand", "lhand"}},
    {"rcollar", {"rightcollar", "rcollar", "rightshoulder", "rcolr"}},
    {"rshoulder", {"rightuparm", "rightarm", "rshldr", "rightupperarm"}},
    {"relbow", {"rightelbow", "rightlowarm", "rightforearm", "rforearm", "rightlowerarm"}},
    {"rhand", {"rightwrist", "righthand", "rhand"}},
};

// Exact, case-sensitive comparison; callers choose whether to pass the lower-case name or the name
// as it stands.
bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names)
    if (name == candidate) return true;
  return false;
}

// Writes the refusal for an unusable capture; true when the capture has joints.
bool hasJoints(const BVH_MotionCapture* bvhMotion, const char* nullFile, const char* nullHierarchy,
               const char* emptyHierarchy) {
  if (bvhMotion == nullptr) {
    fprintf(bvh_messageStream(), "%s", nullFile);
    return false;
  }
  // A size without joint storage gets its own message, so it has to be tested before the general
  // empty case below.
  if (bvhMotion->jointHierarchy.empty() && bvhMotion->jointHierarchySize != 0) {
    fprintf(bvh_messageStream(), "%s", nullHierarchy);
    return false;
  }
  if (bvhMotion->jointHierarchySize == 0 || bvhMotion->jointHierarchy.empty()) {
    fprintf(bvh_messageStream(), "%s", emptyHierarchy);
    return false;
  }
  return true;
}

int renameJointsForCompatibilityUnchecked(BVH_MotionCapture* bvhMotion) {
  if (!hasJoints(bvhMotion, "Cannot rename joints of NULL bvh file\n",
                 "Cannot rename joints of NULL bvh hierarchy \n",
                 "Cannot rename joints of empty bvh hierarchy\n"))
    return 0;
  unsigned int renamed = 0;
  // Bounds both the renaming loop and the clash search, so each joint is compared with later ones
  // too, not just with those already renamed.
  const std::size_t joints = bvh_jointsInUse(bvhMotion);
  // Whether a joint other than `self` already answers to `name`: look-ups by
  // name ignore letter case, so two names differing only in case clash too.
  const auto nameTaken = [&](std::size_t self, std::string_view name) {
    for (std::size_t j = 0; j < joints; j++)
      if (j != self && bvhMotion->jointHierarchy[j].jointNameLowercase == name) return true;
    return false;
  };
  for (std::size_t i = 0; i < joints; i++) {
    BVH_Joint& joint = bvhMotion->jointHierarchy[i];
    // Saved before the first change and only when still empty, so a repeated run does not replace
    // the file's name with a canonical one.
    if (joint.jointNameInFile.empty()) joint.jointNameInFile = joint.jointName;
    for (const RenameRow& row : renameRows) {
      // A canonical name may match its own row, which turns Hip into hip; the clash test leaves
      // out the joint itself, so this is not refused.
      if (isOneOf(joint.jointNameLowercase, row.aliases)) {
        // With joints Spine, Spine1 and Spine2, the first becomes abdomen, the second chest, and
        // the third keeps its name because chest is taken. A joint further down that is already
        // called Chest blocks Spine1 in the same way.
        if (nameTaken(i, row.canonical)) {
          // Two joints of one capture never share a name: the second keeps
          // the name it had.
          fprintf(bvh_messageStream(),
                  "\033[33mJoint %zu keeps its name `%s`: another joint is already named `%s`\n"
                  "\033[0m",
                  i, joint.jointName.c_str(), row.canonical);
          // Goes on to the next row, not to the next joint.
          continue;
        }
        joint.jointName = row.canonical;
        // Both spellings change together: later rows and the clash test read the lower-case one,
        // the flag functions read jointName.
        joint.jointNameLowercase = row.canonical;
        renamed++;
      }
    }
  }
  if (renamed > 0)
    fprintf(bvh_messageStream(), "Renamed %u joints for easier compatibility with different armature names..\n",
            renamed);
  bvh_setLimbFlags(bvhMotion);
  bvh_setTorsoImmunityForJoints(bvhMotion);
  // The hashes are derived from the names, so they are refreshed once all renaming is done, even
  // when nothing matched.
  bvh_updateJointNameHashes(bvhMotion);
  return 1;
}

}  // namespace

// Flags are only ever set here, never cleared, so a flag from an earlier call survives a later
// change of name. Names are compared by jointName in its exact case, which is why canonical
// lower-case names are expected.
int bvh_setLimbFlags(BVH_MotionCapture* bvhMotion) {
  if (!hasJoints(bvhMotion, "Cannot set limb flags joints of NULL bvh file\n",
                 "Cannot set limb flag of NULL bvh hierarchy \n",
                 "Cannot set limb flag of empty bvh hierarchy\n"))
    return 0;
  const std::size_t joints = bvh_jointsInUse(bvhMotion);
  for (std::size_t i = 0; i < joints; i++) {
    BVH_Joint& joint = bvhMotion->jointHierarchy[i];
    // The parent's name is read below, so a joint whose parent index lies outside the joints in
    // use is skipped and gets no flags, whatever its own name.
    if (joint.parentJoint >= joints) continue;
    const std::string_view n = joint.jointName;
    const std::string_view p = bvhMotion->jointHierarchy[joint.parentJoint].jointName;
    const auto either = [&](std::initializer_list<std::string_view> names) {
      return isOneOf(n, names) || isOneOf(p, names);
    };
    jointPartOfKnownHierarchy& flags = joint.partOfHierarchy;
    // Within this chain the first match wins, so a joint gets at most one of these three flags per
    // call. The tests after the chain are independent and can add to it: rhip under hip is flagged
    // as torso and as right foot.
    if (either({"abdomen", "chest", "neck", "hip"})) {
      flags.isAPartOfTorso = 1;
    } else if (either({"neck", "nose", "head"})) {
      flags.isAPartOfHead = 1;
    } else if (either({"rshoulder", "relbow"}) || n == "rhand") {
      flags.isAPartOfRightArm = 1;
    }
    // The hand is matched by the joint's own name only, so fingers under lhand are not flagged
    // through it.
    if (either({"lshoulder", "lelbow"}) || n == "lhand") flags.isAPartOfLeftArm = 1;
    // The foot does pass its flag on to its direct children, so a toe or end site under rfoot
    // counts as right foot.
    if (isOneOf(n, {"rhip", "rknee", "rfoot"}) || p == "rfoot") flags.isAPartOfRightFoot = 1;
    if (isOneOf(n, {"lhip", "lknee", "lfoot"}) || p == "lfoot") flags.isAPartOfLeftFoot = 1;
  }
  return 1;
}

int bvh_setTorsoImmunityForJoints(BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return 0;
  for (std::size_t i = 0; i < bvh_jointsInUse(bvhMotion); i++) {
    BVH_Joint& joint = bvhMotion->jointHierarchy[i];
    // Writes 0 as well as 1, so calling this again after a rename leaves no stale value. Only the
    // joint's own name counts, not its parent's.
    joint.isImmuneToTorsoOcclusions =
        isOneOf(joint.jointName, {"abdomen", "chest", "neck", "lcollar", "rcollar", "lshoulder",
                                  "rshoulder", "rbuttock", "rhip", "lbuttock", "lhip", "hip"})
            ? 1
            : 0;
  }
  return 1;
}

// The public edits: each confirms that the capture is still consistent.

int bvh_renameJointsForCompatibility(BVH_MotionCapture* bvhMotion) {
  return bvh_checkedEdit(bvhMotion, "bvh_renameJointsForCompatibility",
                         [&] { return renameJointsForCompatibilityUnchecked(bvhMotion); });
}

int bvh_renameJointsToLowercase(BVH_MotionCapture* bvhMotion) {
  // Tested before the edit starts because the lambda dereferences the capture.
  if (bvhMotion == nullptr) return 0;
  return bvh_checkedEdit(bvhMotion, "bvh_renameJointsToLowercase", [&] {
    // Only jointName is rewritten; limb flags and torso immunity are not derived again here.
    for (BVH_Joint& joint : bvhMotion->jointHierarchy) lowercase(joint.jointName);
    bvh_updateJointNameHashes(bvhMotion);
    return 1;
  });
}
