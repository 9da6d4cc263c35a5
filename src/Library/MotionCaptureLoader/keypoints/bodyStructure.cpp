/*
 * Turns a joint hierarchy into named body parts. buildTree first measures the rest pose;
 * bvh_findBodyStructure then walks down to the pelvis and up to the chest, and hands the start of
 * each limb to readLeg, readArm and readHead, which fill one shared bvhBodyStructure. The order
 * matters: the line from pelvis to chest gives the up direction by which legs and neck are told
 * from other chains. The name helpers settle sides, fingers, toes and face parts, and the public
 * name functions can also be called on their own.
 */
#include "MotionCaptureLoader/keypoints/bodyStructure.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "MotionCaptureLoader/bvh_loader_invariants.h"

namespace {

// Indexed by the value of bodyRole, so the order must match the enum. A name left out would shift
// the later ones and leave a null pointer at the end, which bvh_bodyRoleFromName would then
// compare with.
const char* const roleNames[kBodyRoleCount] = {
    "hip",      "abdomen", "chest",     "neck",      "head",  "headtop", "nose",
    "leye",     "reye",    "lear",      "rear",      "lcollar", "lshoulder", "lelbow",
    "lhand",    "rcollar", "rshoulder", "relbow",    "rhand", "lhip",    "lknee",
    "lfoot",    "ltoe",    "lbigtoe",   "lsmalltoe", "lheel", "rhip",    "rknee",
    "rfoot",    "rtoe",    "rbigtoe",   "rsmalltoe", "rheel"};

// Aliases work in one direction only: they are accepted as input, but bvh_bodyRoleName never
// returns one. They must be written in lower case, since they are compared with a lowered name.
struct roleAlias {
  const char* name;
  bodyRole role;
};
const roleAlias roleAliases[] = {
    {"lwrist", bodyRole::lhand}, {"rwrist", bodyRole::rhand}, {"lankle", bodyRole::lfoot},
    {"rankle", bodyRole::rfoot}, {"pelvis", bodyRole::hip},   {"hips", bodyRole::hip},
};

// Words that follow a leading l or r in names such as lShldr, rhip, lthumbBase.
const std::string_view bodyWords[] = {
    "hip",   "knee",  "foot",     "ankle",  "toe",      "heel",  "big",   "small",  "thigh",
    "shin",  "calf",  "leg",      "upleg",  "femur",    "tibia", "collar", "colr",  "clavicle",
    "scapula", "shoulder", "shldr", "arm",  "uparm",    "upper", "humerus", "forearm", "lower",
    "low",   "elbow", "hand",     "wrist",  "finger",   "thumb", "index", "mid",    "ring",
    "pinky", "eye",   "ear",      "buttock"};

std::string lowered(std::string_view text) {
  std::string result(text);
  // The cast to unsigned char is required: tolower is undefined for negative values other than
  // EOF, which a plain char beyond ASCII may be.
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// The name without a namespace such as "mixamorig:", in lower case.
std::string plainName(std::string_view name) {
  // Cuts at the last colon, so nested prefixes go too: "a:b:Hips" becomes "hips".
  std::size_t colon = name.rfind(':');
  if (colon != std::string_view::npos) name = name.substr(colon + 1);
  return lowered(name);
}

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The words of a name: split at anything that is not a letter or digit and
// where lower case turns upper (lShldr, LeftArm, LShoulder).
std::vector<std::string> nameTokens(std::string_view name) {
  std::vector<std::string> tokens;
  std::string current;
  const auto isUpper = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
  const auto isLower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < name.size(); i++) {
    const char c = name[i];
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      if (!current.empty()) tokens.push_back(lowered(current));
      current.clear();
      continue;
    }
    // A capital starts a new word after a lower-case letter, or after another capital when a
    // lower-case letter follows: "LShoulder" gives "l" and "shoulder", "RUpLeg" gives "r", "up"
    // and "leg", while "ABC" stays whole. Reading name[i - 1] is valid because a non-empty current
    // means that a character came before.
    const bool boundary =
        !current.empty() && isUpper(c) &&
        (isLower(name[i - 1]) || (isUpper(name[i - 1]) && i + 1 < name.size() && isLower(name[i + 1])));
    if (boundary) {
      tokens.push_back(lowered(current));
      current.clear();
    }
    current += c;
  }
  if (!current.empty()) tokens.push_back(lowered(current));
  return tokens;
}

struct vec3 {
  float x = 0, y = 0, z = 0;
};
vec3 minus(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(vec3 a) { return std::sqrt(dot(a, a)); }
// Gives the zero vector when the length is zero, infinite or not a number. Its dot product with
// any direction is 0, so such a chain ranks as sideways and no NaN reaches the sort comparisons.
vec3 normalised(vec3 a) {
  const float l = length(a);
  if (!(l > 0) || !std::isfinite(l)) return {};
  return {a.x / l, a.y / l, a.z / l};
}

// The skeleton as a tree of its rest pose.
struct skeletonTree {
  // Borrowed, not copied: the capture must outlive the tree.
  const BVH_MotionCapture* mc = nullptr;
  std::size_t size = 0;
  std::vector<std::vector<BVHJointID>> children;  // joints that are not end sites
  std::vector<std::vector<BVHJointID>> endSites;
  std::vector<vec3> rest;           // rest position, the root at its OFFSET
  std::vector<float> boneLength;    // length of the OFFSET: the bone from the parent
  std::vector<unsigned int> depth;  // joints of the longest chain starting here
  std::vector<unsigned int> joints; // joints of the subtree, end sites left out
  std::vector<float> reach;         // length of the furthest path down from here
  std::vector<bool> hasParent;

  const BVH_Joint& joint(BVHJointID j) const { return mc->jointHierarchy[j]; }
  bool isEndSite(BVHJointID j) const { return joint(j).isEndSite != 0; }
};

// Works in two passes over tables indexed by joint ID. The forward pass links each joint to its
// parent and adds up rest positions; the backward pass gathers depth, joint count and reach from
// the children.
skeletonTree buildTree(const BVH_MotionCapture* mc) {
  skeletonTree tree;
  tree.mc = mc;
  tree.size = mc->jointHierarchySize;
  const std::size_t n = tree.size;
  tree.children.resize(n);
  tree.endSites.resize(n);
  tree.rest.resize(n);
  tree.boneLength.resize(n);
  tree.depth.assign(n, 0);
  tree.joints.assign(n, 0);
  tree.reach.assign(n, 0);
  tree.hasParent.assign(n, false);
  for (std::size_t i = 0; i < n; i++) {
    const BVH_Joint& joint = mc->jointHierarchy[i];
    const vec3 offset{joint.offset[0], joint.offset[1], joint.offset[2]};
    // An offset that is not finite counts as a bone of length 0, so that it cannot spoil the reach
    // of every joint above it. The rest position still takes the raw offset.
    tree.boneLength[i] = std::isfinite(length(offset)) ? length(offset) : 0;
    // Joints come after their parent; anything else is taken for a root.
    const bool childOfEarlier = !joint.isRoot && joint.parentJoint < i;
    // Accepting only smaller parent indices means the parent's rest position is already known, and
    // that links cannot form a cycle. Joint 4 with parent 7 becomes a root at its own offset.
    if (childOfEarlier) {
      const BVHJointID parent = joint.parentJoint;
      tree.hasParent[i] = true;
      const vec3 base = tree.rest[parent];
      tree.rest[i] = {base.x + offset.x, base.y + offset.y, base.z + offset.z};
      (joint.isEndSite ? tree.endSites : tree.children)[parent].push_back(static_cast<BVHJointID>(i));
    } else {
      tree.rest[i] = offset;
    }
  }
  // Children have larger indices than their parent, so going backwards finds their totals
  // finished.
  for (std::size_t k = n; k-- > 0;) {
    // End sites keep depth, joints and reach at 0.
    if (tree.isEndSite(static_cast<BVHJointID>(k))) continue;
    unsigned int deepest = 0, below = 0;
    float furthest = 0;
    for (BVHJointID c : tree.children[k]) {
      deepest = std::max(deepest, tree.depth[c]);
      below += tree.joints[c];
      furthest = std::max(furthest, tree.boneLength[c] + tree.reach[c]);
    }
    // An end site lengthens the reach but adds no joint. A hand whose only child is an end site 5
    // away has depth 1, joints 1 and reach 5; a forearm above it with a bone of 20 to the hand has
    // depth 2 and reach 25.
    for (BVHJointID e : tree.endSites[k]) furthest = std::max(furthest, tree.boneLength[e]);
    tree.depth[k] = 1 + deepest;
    tree.joints[k] = 1 + below;
    tree.reach[k] = furthest;
  }
  return tree;
}

// The child whose chain reaches furthest, or nothing for a leaf.
std::optional<BVHJointID> mainChild(const skeletonTree& tree, BVHJointID j) {
  std::optional<BVHJointID> best;
  // Starts below any possible reach, so that a child with a bone of length 0 is still chosen. On a
  // tie the earlier child stays.
  float bestReach = -1;
  for (BVHJointID c : tree.children[j]) {
    const float r = tree.boneLength[c] + tree.reach[c];
    if (r > bestReach) {
      bestReach = r;
      best = c;
    }
  }
  return best;
}

// Lists the joints from start, included, to a joint without children, taking mainChild at each
// step. End sites are never part of it.
std::vector<BVHJointID> mainChain(const skeletonTree& tree, BVHJointID start) {
  std::vector<BVHJointID> chain{start};
  while (chain.size() <= tree.size) {
    std::optional<BVHJointID> next = mainChild(tree, chain.back());
    if (!next) break;
    chain.push_back(*next);
  }
  return chain;
}

// The direction from joint `from` to the end of the main chain of `start`.
vec3 chainDirection(const skeletonTree& tree, BVHJointID from, BVHJointID start) {
  // Measured to the last joint of the chain, not to its end site. When both positions coincide the
  // result is the zero vector.
  return normalised(minus(tree.rest[mainChain(tree, start).back()], tree.rest[from]));
}

// Depth 3 is the least a limb needs: hip, knee and ankle count 3, while a stub of two joints is
// left out.
std::vector<BVHJointID> deepChildren(const skeletonTree& tree, BVHJointID j) {
  std::vector<BVHJointID> deep;
  for (BVHJointID c : tree.children[j])
    if (tree.depth[c] >= 3) deep.push_back(c);
  return deep;
}

// The candidates must not be empty, as front() is read at once. On equal joint counts the first
// one stays.
BVHJointID largestChild(const skeletonTree& tree, const std::vector<BVHJointID>& candidates) {
  BVHJointID best = candidates.front();
  for (BVHJointID c : candidates)
    if (tree.joints[c] > tree.joints[best]) best = c;
  return best;
}

// Appends the joints below j (end sites left out) in depth-first order,
// without recursion: a hostile file may hold a chain of any length.
void collectSubtree(const skeletonTree& tree, BVHJointID j, std::vector<BVHJointID>& out) {
  // Each entry holds a joint and the index of its next child to visit. The joint j itself is not
  // appended, so callers that want it add it themselves.
  std::vector<std::pair<BVHJointID, std::size_t>> path{{j, 0}};
  while (!path.empty()) {
    auto& [joint, next] = path.back();
    if (next >= tree.children[joint].size()) {
      path.pop_back();
      continue;
    }
    // The child is copied and the index advanced before emplace_back, which may move the vector's
    // storage and leave the references joint and next dangling.
    const BVHJointID child = tree.children[joint][next++];
    out.push_back(child);
    path.emplace_back(child, 0);
  }
}

// The side the names of a chain say: 'l', 'r' or 0 (a tie or no word).
char sideOfChain(const skeletonTree& tree, const std::vector<BVHJointID>& chain) {
  // Each left name adds 1 and each right name takes 1 away: "LeftHip", "Knee", "r_foot" add up to
  // 0, which means no side.
  int votes = 0;
  for (BVHJointID j : chain) {
    const char side = bvh_sideOfJointName(tree.joint(j).jointName);
    votes += side == 'l' ? 1 : side == 'r' ? -1 : 0;
  }
  return votes > 0 ? 'l' : votes < 0 ? 'r' : 0;
}

// Orders two limb chains as (left, right): by their names, else by rest X.
std::pair<std::size_t, std::size_t> leftRight(const skeletonTree& tree,
                                              const std::vector<BVHJointID>& a,
                                              const std::vector<BVHJointID>& b) {
  // In the returned pair 0 stands for a and 1 for b, the left chain first. One chain with a known
  // side is enough to place both.
  const char sideA = sideOfChain(tree, a);
  const char sideB = sideOfChain(tree, b);
  if (sideA != 0 && sideB != 0 && sideA != sideB) return sideA == 'l' ? std::pair{0, 1} : std::pair{1, 0};
  if (sideA != 0 && sideB == 0) return sideA == 'l' ? std::pair{0, 1} : std::pair{1, 0};
  if (sideB != 0 && sideA == 0) return sideB == 'r' ? std::pair{0, 1} : std::pair{1, 0};
  // Reached when neither chain names a side or both name the same one. With a ending at X -9 and b
  // at X 9 the result is {1, 0}, so b is left; on a tie a is.
  return tree.rest[a.back()].x >= tree.rest[b.back()].x ? std::pair{0, 1} : std::pair{1, 0};
}

// The joints where the two longest consecutive bones of a limb start and
// end: (start of the first bone, its end, end of the second), as indices
// into `chain`; nothing for a chain of fewer than three joints.
std::optional<std::size_t> longBonePair(const skeletonTree& tree,
                                        const std::vector<BVHJointID>& chain) {
  if (chain.size() < 3) return std::nullopt;
  std::size_t best = 1;
  float bestLength = -1;
  // The value returned is the index of the middle joint, so its neighbours on both sides exist.
  // boneLength belongs to the bone that leads to a joint: with bones of 12, 28 and 25 leading to
  // shoulder, elbow and wrist after a collar, i = 1 sums to 40 and i = 2 to 53, so the elbow at 2
  // wins.
  for (std::size_t i = 1; i + 1 < chain.size(); i++) {
    const float l = tree.boneLength[chain[i]] + tree.boneLength[chain[i + 1]];
    if (l > bestLength) {
      bestLength = l;
      best = i;
    }
  }
  return best;
}

void set(bvhBodyStructure& body, bodyRole role, BVHJointID j) {
  body.joint[static_cast<unsigned int>(role)] = j;
}

// Words are tried before digits, and 0 means that the name tells nothing. Only the character right
// after "finger" is read, so "lFinger12" is finger 1 and "finger0" stays 0.
unsigned int fingerNumber(std::string_view name) {
  const std::string plain = plainName(name);
  if (has(plain, "thumb")) return 1;
  if (has(plain, "index")) return 2;
  if (has(plain, "middle")) return 3;
  if (has(plain, "ring")) return 4;
  if (has(plain, "pinky") || has(plain, "little")) return 5;
  std::size_t finger = plain.find("finger");
  if (finger != std::string::npos && finger + 6 < plain.size()) {
    const char digit = plain[finger + 6];
    if (digit >= '1' && digit <= '5') return static_cast<unsigned int>(digit - '0');
  }
  return 0;
}

void readArm(const skeletonTree& tree, bvhBodyStructure& body, BVHJointID start, bool left) {
  const std::vector<BVHJointID> chain = mainChain(tree, start);
  const std::optional<std::size_t> pair = longBonePair(tree, chain);
  // A start of depth 3 does not guarantee three joints here: depth follows the child with most
  // joints below it in a line, the main chain the one that reaches furthest. A shorter chain
  // leaves all roles of this arm empty.
  if (!pair) return;
  const std::size_t i = *pair;
  set(body, left ? bodyRole::lshoulder : bodyRole::rshoulder, chain[i - 1]);
  set(body, left ? bodyRole::lelbow : bodyRole::relbow, chain[i]);
  set(body, left ? bodyRole::lhand : bodyRole::rhand, chain[i + 1]);
  // Only the joint directly before the shoulder becomes the collar; joints nearer the chest get no
  // role.
  if (i >= 2) set(body, left ? bodyRole::lcollar : bodyRole::rcollar, chain[i - 2]);
  std::vector<bvhFinger>& fingers = left ? body.leftFingers : body.rightFingers;
  // Every child of the wrist starts a finger of its own, whatever its length or name. The number
  // comes from the first joint along it whose name tells one.
  for (BVHJointID c : tree.children[chain[i + 1]]) {
    bvhFinger finger;
    finger.joints = mainChain(tree, c);
    for (BVHJointID j : finger.joints)
      if (finger.number == 0) finger.number = fingerNumber(tree.joint(j).jointName);
    fingers.push_back(std::move(finger));
  }
}

void readLeg(const skeletonTree& tree, bvhBodyStructure& body, BVHJointID start, bool left) {
  const std::vector<BVHJointID> chain = mainChain(tree, start);
  const std::optional<std::size_t> pair = longBonePair(tree, chain);
  if (!pair) return;
  const std::size_t i = *pair;
  set(body, left ? bodyRole::lhip : bodyRole::rhip, chain[i - 1]);
  set(body, left ? bodyRole::lknee : bodyRole::rknee, chain[i]);
  set(body, left ? bodyRole::lfoot : bodyRole::rfoot, chain[i + 1]);
  // The chain may stop at the ankle, and then the toe role stays empty.
  if (i + 2 < chain.size()) set(body, left ? bodyRole::ltoe : bodyRole::rtoe, chain[i + 2]);
  std::vector<BVHJointID> foot;
  // The whole subtree of the ankle is searched, because heel and toes may branch off beside the
  // main chain.
  collectSubtree(tree, chain[i + 1], foot);
  // The subtree is in depth-first order, so of several matching joints on one branch the one
  // nearest the ankle is taken.
  const auto firstNamed = [&](auto matches) -> std::optional<BVHJointID> {
    for (BVHJointID j : foot)
      if (matches(plainName(tree.joint(j).jointName))) return j;
    return std::nullopt;
  };
  // Gives the character right after the first "toe": '1' for "ltoe1", '_' for "ltoe_1" and '\0'
  // for "ltoe".
  const auto toeNumber = [](const std::string& plain) {
    std::size_t toe = plain.find("toe");
    return toe != std::string::npos && toe + 3 < plain.size() ? plain[toe + 3] : '\0';
  };
  if (auto big = firstNamed([&](const std::string& p) {
        return (has(p, "toe") && (has(p, "big") || toeNumber(p) == '1')) || has(p, "hallux");
      }))
    set(body, left ? bodyRole::lbigtoe : bodyRole::rbigtoe, *big);
  if (auto small = firstNamed([&](const std::string& p) {
        return has(p, "toe") && (has(p, "small") || has(p, "little") || has(p, "pinky") ||
                                 toeNumber(p) == '5');
      }))
    set(body, left ? bodyRole::lsmalltoe : bodyRole::rsmalltoe, *small);
  if (auto heel = firstNamed([](const std::string& p) { return has(p, "heel"); }))
    set(body, left ? bodyRole::lheel : bodyRole::rheel, *heel);
}

bool looksLikeEndMarker(const std::string& plain) {
  return has(plain, "end") || has(plain, "top");
}

void readHead(const skeletonTree& tree, bvhBodyStructure& body, BVHJointID neckStart) {
  // collectSubtree leaves its start out, so neckStart is put in first; a chain that begins with
  // the head is then found as well.
  std::vector<BVHJointID> neckSubtree{neckStart};
  collectSubtree(tree, neckStart, neckSubtree);
  std::optional<BVHJointID> head;
  // The whole name must equal "head", so "HeadTop_End" is not taken for the head itself.
  for (BVHJointID j : neckSubtree)
    if (plainName(tree.joint(j).jointName) == "head") {
      head = j;
      break;
    }
  if (!head) {
    BVHJointID node = neckStart;
    // Follows single children and stops at a branch, at a leaf, or before a leaf that looks like
    // an end marker: neck, skull, skull_end stops at skull.
    for (std::size_t steps = 0; steps <= tree.size; steps++) {
      const std::vector<BVHJointID>& next = tree.children[node];
      if (next.size() >= 2) break;
      if (next.empty()) break;
      const BVHJointID c = next.front();
      if (tree.children[c].empty() && looksLikeEndMarker(plainName(tree.joint(c).jointName))) break;
      node = c;
    }
    head = node;
  }
  set(body, bodyRole::head, *head);
  // When the chain starts with the head there is no neck joint, and the role stays empty.
  if (*head != neckStart) set(body, bodyRole::neck, neckStart);
  collectSubtree(tree, *head, body.face);
  for (BVHJointID j : body.face)
    if (looksLikeEndMarker(plainName(tree.joint(j).jointName))) {
      set(body, bodyRole::headtop, j);
      break;
    }
  // The fallback stores an end site's ID, so a caller reading headtop must be ready for a joint
  // that is an end site.
  if (!body[bodyRole::headtop] && !tree.endSites[*head].empty())
    set(body, bodyRole::headtop, tree.endSites[*head].front());
  for (BVHJointID j : body.face) {
    const std::string plain = plainName(tree.joint(j).jointName);
    const char side = bvh_sideOfJointName(tree.joint(j).jointName);
    // The first match in depth-first order holds; further joints with the same word do not replace
    // it.
    const auto setOnce = [&](bodyRole role) {
      if (!body[role]) set(body, role, j);
    };
    if (has(plain, "nose")) setOnce(bodyRole::nose);
    // Brows, lids and lashes carry "eye" in their names but are not the eye. An eye or ear whose
    // name tells no side sets no role.
    if (has(plain, "eye") && !has(plain, "brow") && !has(plain, "lid") && !has(plain, "lash")) {
      if (side == 'l') setOnce(bodyRole::leye);
      if (side == 'r') setOnce(bodyRole::reye);
    } else if (has(plain, "ear")) {
      if (side == 'l') setOnce(bodyRole::lear);
      if (side == 'r') setOnce(bodyRole::rear);
    }
  }
}

}  // namespace

const char* bvh_bodyRoleName(bodyRole role) {
  // Values outside the table, bodyRole::count among them, give "unknown" instead of reading past
  // its end.
  const unsigned int index = static_cast<unsigned int>(role);
  return index < kBodyRoleCount ? roleNames[index] : "unknown";
}

std::optional<bodyRole> bvh_bodyRoleFromName(std::string_view name) {
  // Only letter case is ignored; a prefix such as "mixamorig:" is not removed, so a name carrying
  // one matches no role.
  const std::string lower = lowered(name);
  for (unsigned int i = 0; i < kBodyRoleCount; i++)
    if (lower == roleNames[i]) return static_cast<bodyRole>(i);
  for (const roleAlias& alias : roleAliases)
    if (lower == alias.name) return alias.role;
  return std::nullopt;
}

char bvh_sideOfJointName(std::string_view name) {
  const std::string plain = plainName(name);
  const std::size_t left = plain.find("left");
  const std::size_t right = plain.find("right");
  // find returns npos, the largest value, for a missing word, so the comparison also holds when
  // only one is present: "LeftArm" compares 0 with npos and gives 'l'. With both present the
  // earlier one decides.
  if (left != std::string::npos || right != std::string::npos) return left < right ? 'l' : 'r';
  std::size_t colon = name.rfind(':');
  // The tokens come from the name as written, because plainName has lowered the capitals that mark
  // where words begin.
  for (const std::string& token :
       nameTokens(colon == std::string_view::npos ? name : name.substr(colon + 1))) {
    if (token == "l") return 'l';
    if (token == "r") return 'r';
    // A leading l or r counts only when a body word follows it: "lthumbBase" gives the token
    // "lthumb", whose rest starts with "thumb", so it is left. "leg" leaves "eg" and tells no
    // side.
    if (token.size() > 1 && (token[0] == 'l' || token[0] == 'r')) {
      const std::string_view rest = std::string_view(token).substr(1);
      for (std::string_view word : bodyWords)
        if (rest.substr(0, word.size()) == word) return token[0];
    }
  }
  return 0;
}

bvhBodyStructure bvh_findBodyStructure(const BVH_MotionCapture* mc) {
  bvhBodyStructure body;
  if (mc == nullptr || bvh_jointsInUse(mc) == 0 || mc->jointHierarchy.empty()) return body;
  const skeletonTree tree = buildTree(mc);
  if (tree.size == 0) return body;

  // The pelvis: down from the first root along the largest subtree.
  BVHJointID node = 0;
  while (node < tree.size && tree.hasParent[node]) node++;
  if (node >= tree.size) return body;
  std::optional<BVHJointID> pelvis;
  // Steps down to the child with most joints until a joint has three deep children. A leaf ends
  // the search without a pelvis, and found then stays false.
  for (std::size_t steps = 0; steps <= tree.size; steps++) {
    if (deepChildren(tree, node).size() >= 3) {
      pelvis = node;
      break;
    }
    if (tree.children[node].empty()) break;
    node = largestChild(tree, tree.children[node]);
  }
  if (!pelvis) return body;
  body.found = true;
  set(body, bodyRole::hip, *pelvis);

  std::vector<BVHJointID> trunkAndLegs = deepChildren(tree, *pelvis);
  // At least three candidates exist here, so the list is not empty and two remain for the legs.
  const BVHJointID spineStart = largestChild(tree, trunkAndLegs);

  // Up the spine to the joint the arms branch from.
  body.spine.push_back(*pelvis);
  std::optional<BVHJointID> chest;
  node = spineStart;
  for (std::size_t steps = 0; steps <= tree.size; steps++) {
    body.spine.push_back(node);
    // Two deep children are enough for a chest, because a neck chain may be shorter than three
    // joints.
    if (deepChildren(tree, node).size() >= 2) {
      chest = node;
      break;
    }
    if (tree.children[node].empty()) break;
    node = largestChild(tree, tree.children[node]);
  }
  // Without a chest the up direction runs to the end of the spine's main chain, so that the legs
  // can still be sorted.
  const vec3 up = chest ? normalised(minus(tree.rest[*chest], tree.rest[*pelvis]))
                        : chainDirection(tree, *pelvis, spineStart);

  // The legs: the two other chains of the pelvis pointing furthest down.
  std::vector<BVHJointID> legs;
  for (BVHJointID c : trunkAndLegs)
    if (c != spineStart) legs.push_back(c);
  // Ascending order puts the chains most opposed to up first: with products of -0.99, -0.2 and
  // -0.98 the first two after sorting are the -0.99 and -0.98 chains. Equal values keep the order
  // of the children.
  std::stable_sort(legs.begin(), legs.end(), [&](BVHJointID a, BVHJointID b) {
    return dot(chainDirection(tree, *pelvis, a), up) < dot(chainDirection(tree, *pelvis, b), up);
  });
  if (legs.size() >= 2) {
    const std::vector<BVHJointID> chainA = mainChain(tree, legs[0]);
    const std::vector<BVHJointID> chainB = mainChain(tree, legs[1]);
    // l and r index legs as well as the chains, since chainA and chainB were made from legs[0] and
    // legs[1].
    const auto [l, r] = leftRight(tree, chainA, chainB);
    readLeg(tree, body, legs[l], true);
    readLeg(tree, body, legs[r], false);
  }
  // Without a chest the pelvis and leg roles stay and found remains true, but the spine is
  // emptied, as it would not end at a chest.
  if (!chest) {
    body.spine.clear();
    return body;
  }
  set(body, bodyRole::chest, *chest);
  // With only pelvis and chest in the spine there is no joint between them, so the abdomen stays
  // empty.
  if (body.spine.size() >= 3) set(body, bodyRole::abdomen, body.spine[1]);

  // The chest's children: the neck points most along the spine, provided
  // two arm chains remain besides it; the arms are the longest of the rest.
  const std::vector<BVHJointID> deep = deepChildren(tree, *chest);
  std::optional<BVHJointID> neckStart;
  // Lies below -1, the least product of two unit vectors, so the first candidate is accepted
  // wherever it points.
  float bestUp = -2;
  for (BVHJointID c : tree.children[*chest]) {
    // Counts the deep children left once c is taken away. With exactly two, neither can be the
    // neck but a shorter child can; with three, each of them can.
    const std::size_t armsLeft =
        deep.size() - static_cast<std::size_t>(std::count(deep.begin(), deep.end(), c));
    if (armsLeft < 2) continue;
    const float along = dot(chainDirection(tree, *chest, c), up);
    if (along > bestUp) {
      bestUp = along;
      neckStart = c;
    }
  }
  std::vector<BVHJointID> arms;
  for (BVHJointID c : deep)
    if (!neckStart || c != *neckStart) arms.push_back(c);
  // Longest first, so that further deep chains on the chest fall behind the two arms.
  std::stable_sort(arms.begin(), arms.end(), [&](BVHJointID a, BVHJointID b) {
    return tree.boneLength[a] + tree.reach[a] > tree.boneLength[b] + tree.reach[b];
  });
  // arms holds at least two entries: the chest has two or more deep children, and a neck is chosen
  // only when two remain besides it.
  const std::vector<BVHJointID> chainA = mainChain(tree, arms[0]);
  const std::vector<BVHJointID> chainB = mainChain(tree, arms[1]);
  const auto [l, r] = leftRight(tree, chainA, chainB);
  readArm(tree, body, arms[l], true);
  readArm(tree, body, arms[r], false);
  if (neckStart) readHead(tree, body, *neckStart);
  return body;
}
