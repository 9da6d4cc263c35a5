// The keypoint resolver: keypoints of a layout found on skeletons by their
// structure, whatever the exporter named the joints, on made-up naming
// conventions and on the real captures.
#include "MotionCaptureLoader/keypoints/keypointResolver.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// One node of a made-up skeleton: a joint, or an End Site when the name is
// empty; parents come before their children.
struct Node {
  const char* name;
  int parent;  // -1 for the root
  float x, y, z;
};

void writeNode(const std::vector<Node>& nodes, int index, int depth, std::string& text,
               unsigned int& channels) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  const Node& node = nodes[static_cast<std::size_t>(index)];
  const std::string offset = "OFFSET " + std::to_string(node.x) + " " + std::to_string(node.y) +
                             " " + std::to_string(node.z) + "\n";
  if (node.name[0] == 0) {
    text += indent + "End Site\n" + indent + "{\n" + indent + "  " + offset + indent + "}\n";
    return;
  }
  text += indent + (node.parent < 0 ? "ROOT " : "JOINT ") + node.name + "\n" + indent + "{\n";
  text += indent + "  " + offset;
  if (node.parent < 0) {
    text += indent + "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
    channels += 6;
  } else {
    text += indent + "  CHANNELS 3 Zrotation Xrotation Yrotation\n";
    channels += 3;
  }
  for (std::size_t c = 0; c < nodes.size(); c++)
    if (nodes[c].parent == index) writeNode(nodes, static_cast<int>(c), depth + 1, text, channels);
  text += indent + "}\n";
}

// Loads the skeleton (one frame of zeros) and normalises its names, as --from does.
BVH_MotionCapture loadSkeleton(const std::vector<Node>& nodes) {
  std::string text = "HIERARCHY\n";
  unsigned int channels = 0;
  writeNode(nodes, 0, 0, text, channels);
  text += "MOTION\nFrames: 1\nFrame Time: 0.04\n";
  for (unsigned int c = 0; c < channels; c++) text += c == 0 ? "0" : " 0";
  text += "\n";
  BVH_MotionCapture capture;
  testing::internal::CaptureStderr();
  const int loaded = bvh_loadBVHFromMemory(std::span<const char>(text.data(), text.size()),
                                           &capture, 1.0f);
  bvh_renameJointsForCompatibility(&capture);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded, 1) << text;
  return capture;
}

// The names of the joints of a humanoid in the roles the tests ask for.
struct Names {
  const char *root, *pelvis, *spine1, *spine2, *chest, *lcollar, *lupper, *lfore, *lhand,
      *rcollar, *rupper, *rfore, *rhand, *neck, *head, *lthigh, *lshin, *lfoot, *ltoe, *rthigh,
      *rshin, *rfoot, *rtoe, *ltwist;
};

// A standing humanoid facing +Z (its left at +X), in centimetres, with an
// extra root joint above the pelvis, three spine joints, collar bones, a
// twist joint on the left upper arm and toes.
std::vector<Node> humanoid(const Names& n) {
  return {
      {n.root, -1, 0, 0, 0},           // 0
      {n.pelvis, 0, 0, 95, 0},         // 1
      {n.spine1, 1, 0, 10, 0},         // 2
      {n.spine2, 2, 0, 10, 0},         // 3
      {n.chest, 3, 0, 15, 0},          // 4
      {n.lcollar, 4, 4, 10, 0},        // 5
      {n.lupper, 5, 12, 0, 0},         // 6
      {n.lfore, 6, 28, 0, 0},          // 7
      {n.lhand, 7, 25, 0, 0},          // 8
      {"", 8, 8, 0, 0},                // 9
      {n.ltwist, 6, 10, 0, 0},         // 10
      {"", 10, 2, 0, 0},               // 11
      {n.rcollar, 4, -4, 10, 0},       // 12
      {n.rupper, 12, -12, 0, 0},       // 13
      {n.rfore, 13, -28, 0, 0},        // 14
      {n.rhand, 14, -25, 0, 0},        // 15
      {"", 15, -8, 0, 0},              // 16
      {n.neck, 4, 0, 14, 0},           // 17
      {n.head, 17, 0, 10, 0},          // 18
      {"", 18, 0, 18, 0},              // 19
      {n.lthigh, 1, 9, -5, 0},         // 20
      {n.lshin, 20, 0, -45, 0},        // 21
      {n.lfoot, 21, 0, -42, 0},        // 22
      {n.ltoe, 22, 0, -5, 12},         // 23
      {"", 23, 0, 0, 5},               // 24
      {n.rthigh, 1, -9, -5, 0},        // 25
      {n.rshin, 25, 0, -45, 0},        // 26
      {n.rfoot, 26, 0, -42, 0},        // 27
      {n.rtoe, 27, 0, -5, 12},         // 28
      {"", 28, 0, 0, 5},               // 29
  };
}

// The joint a body role resolves to, by its name in the capture.
std::string resolvedName(const BVH_MotionCapture& capture, const bvhBodyStructure& body,
                         const char* word) {
  const std::optional<BVHJointID> joint = bvh_resolveKeypointJoint(&capture, body, word);
  return joint ? capture.jointHierarchy[*joint].jointName : std::string("missing");
}

const char* const kRoles[] = {"hip",     "chest",     "neck",   "head",   "lcollar", "lshoulder",
                              "lelbow",  "lwrist",    "rcollar", "rshoulder", "relbow", "rwrist",
                              "lhip",    "lknee",     "lankle", "rhip",   "rknee",   "rankle"};

struct ConventionCase {
  const char* label;
  Names names;
  // The joint name expected for each of kRoles, after the name normalization.
  std::array<const char*, 18> expected;
};

TEST(KeypointResolver, FindsTheBodyByStructureWhateverTheNames) {
  const ConventionCase cases[] = {
      {"game engine names",
       {"root", "pelvis", "spine_01", "spine_02", "spine_03", "clavicle_l", "upperarm_l",
        "lowerarm_l", "hand_l", "clavicle_r", "upperarm_r", "lowerarm_r", "hand_r", "neck_01",
        "head", "thigh_l", "calf_l", "foot_l", "ball_l", "thigh_r", "calf_r", "foot_r", "ball_r",
        "upperarm_twist_01_l"},
       {"pelvis", "spine_03", "neck_01", "head", "clavicle_l", "upperarm_l", "lowerarm_l",
        "hand_l", "clavicle_r", "upperarm_r", "lowerarm_r", "hand_r", "thigh_l", "calf_l",
        "foot_l", "thigh_r", "calf_r", "foot_r"}},
      // The upper arm called LeftShoulder, as some exporters do, after a collar.
      {"collar then shoulder",
       {"Root", "Hips", "Chest", "Chest2", "Chest3", "LeftCollar", "LeftShoulder", "LeftElbow",
        "LeftWrist", "RightCollar", "RightShoulder", "RightElbow", "RightWrist", "Neck", "Head",
        "LeftHip", "LeftKnee", "LeftAnkle", "LeftToe", "RightHip", "RightKnee", "RightAnkle",
        "RightToe", "LeftArmRoll"},
       {"hip", "Chest3", "Neck", "Head", "lcollar", "LeftShoulder", "lelbow", "lhand",
        "rcollar", "RightShoulder", "relbow", "rhand", "lhip", "lknee", "lfoot", "rhip",
        "rknee", "rfoot"}},
      // No side in any name: the chain at the larger X of the rest pose is the left.
      {"no side in the names",
       {"j0", "j1", "j2", "j3", "j4", "a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4", "n1", "n2",
        "c1", "c2", "c3", "c4", "d1", "d2", "d3", "d4", "a5"},
       {"j1", "j4", "n1", "n2", "a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4", "c1", "c2",
        "c3", "d1", "d2", "d3"}},
  };
  for (const ConventionCase& c : cases) {
    SCOPED_TRACE(c.label);
    BVH_MotionCapture capture = loadSkeleton(humanoid(c.names));
    const bvhBodyStructure body = bvh_findBodyStructure(&capture);
    EXPECT_TRUE(body.found);
    for (std::size_t r = 0; r < std::size(kRoles); r++)
      EXPECT_EQ(resolvedName(capture, body, kRoles[r]), c.expected[r]) << kRoles[r];
    bvh_free(&capture);
  }
}

TEST(KeypointResolver, TakesTheFirstAlternativeThatResolvesAndMeansOfJoints) {
  BVH_MotionCapture capture = loadSkeleton(humanoid(
      {"root", "pelvis", "spine_01", "spine_02", "spine_03", "clavicle_l", "upperarm_l",
       "lowerarm_l", "hand_l", "clavicle_r", "upperarm_r", "lowerarm_r", "hand_r", "neck_01",
       "head", "thigh_l", "calf_l", "foot_l", "ball_l", "thigh_r", "calf_r", "foot_r", "ball_r",
       "upperarm_twist_01_l"}));
  keypointLayout layout;
  std::string error;
  ASSERT_EQ(bvh_parseKeypointLayout("mid lhip+rhip\n"
                                    "nose nose|headtop|head\n"
                                    "twist UPPERARM_TWIST_01_L\n"
                                    "both nose+head|lwrist+rwrist\n"
                                    "gone nose|tail\n"
                                    "spine1 spine_01\n",
                                    "t.layout", layout, error),
            1)
      << error;
  const keypointResolution resolution = bvh_resolveKeypoints(&capture, layout);
  ASSERT_EQ(resolution.keypoints.size(), 6u);
  const auto id = [&](const char* name) {
    BVHJointID joint = 0;
    EXPECT_EQ(bvh_getJointIDFromJointName(&capture, name, &joint), 1) << name;
    return joint;
  };
  EXPECT_EQ(resolution.keypoints[0].joints, (std::vector<BVHJointID>{id("thigh_l"), id("thigh_r")}));
  // No nose joint; the head's end site is its top.
  EXPECT_EQ(resolution.keypoints[1].joints, (std::vector<BVHJointID>{id("EndSite_head")}));
  EXPECT_EQ(resolution.keypoints[1].alternative, 1u);
  EXPECT_EQ(resolution.keypoints[2].joints, (std::vector<BVHJointID>{id("upperarm_twist_01_l")}));
  EXPECT_EQ(resolution.keypoints[3].joints, (std::vector<BVHJointID>{id("hand_l"), id("hand_r")}));
  EXPECT_EQ(resolution.keypoints[3].alternative, 1u);
  EXPECT_TRUE(resolution.keypoints[4].missing());
  EXPECT_EQ(resolution.keypoints[5].joints, (std::vector<BVHJointID>{id("spine_01")}));
  EXPECT_EQ(resolution.missing, (std::vector<unsigned int>{4}));
  EXPECT_EQ(bvh_missingKeypointNames(layout, resolution), "gone");
  bvh_free(&capture);
}

TEST(KeypointResolver, AnEmptyCaptureLeavesEveryKeypointMissing) {
  BVH_MotionCapture capture;
  keypointLayout layout;
  std::string error;
  ASSERT_EQ(bvh_loadKeypointLayout("coco17", layout, error), 1);
  const keypointResolution resolution = bvh_resolveKeypoints(&capture, layout);
  EXPECT_EQ(resolution.missing.size(), 17u);
  EXPECT_FALSE(bvh_findBodyStructure(&capture).found);
  EXPECT_EQ(bvh_resolveKeypoints(nullptr, layout).missing.size(), 17u);
}

// A capture built in memory from the nodes, as a hostile file could leave it
// (no reader limits): joints and end sites with the given offsets.
BVH_MotionCapture buildCapture(const std::vector<Node>& nodes) {
  BVH_MotionCapture capture;
  capture.jointHierarchy.resize(nodes.size());
  capture.jointToMotionLookup.resize(nodes.size());
  capture.MAX_jointHierarchySize = capture.jointHierarchySize =
      static_cast<unsigned int>(nodes.size());
  for (std::size_t j = 0; j < nodes.size(); j++) {
    BVH_Joint& joint = capture.jointHierarchy[j];
    joint.jointName = nodes[j].name[0] != 0 ? nodes[j].name : "EndSite";
    joint.isEndSite = nodes[j].name[0] == 0;
    joint.isRoot = nodes[j].parent < 0;
    joint.parentJoint = nodes[j].parent < 0 ? 0 : static_cast<BVHJointID>(nodes[j].parent);
    joint.offset = {nodes[j].x, nodes[j].y, nodes[j].z};
  }
  return capture;
}

// Skeletons no exporter writes: a chain of 50000 joints below the head (no
// recursion may follow it), offsets that are all zero or not finite, parents
// that come after their children, and a lone joint. The body is found where
// there is one, and nothing is ever read outside the capture.
TEST(KeypointResolver, HostileSkeletonsGiveAnAnswerAndNothingElse) {
  const Names names = {"root", "pelvis", "spine_01", "spine_02", "spine_03", "clavicle_l",
                       "upperarm_l", "lowerarm_l", "hand_l", "clavicle_r", "upperarm_r",
                       "lowerarm_r", "hand_r", "neck_01", "head", "thigh_l", "calf_l", "foot_l",
                       "ball_l", "thigh_r", "calf_r", "foot_r", "ball_r", "twist"};
  keypointLayout coco;
  std::string error;
  ASSERT_EQ(bvh_loadKeypointLayout("coco17", coco, error), 1);

  std::vector<Node> deep = humanoid(names);
  std::vector<std::string> chainNames(50000, "hair");
  int parent = 18;  // the head
  for (const std::string& name : chainNames) {
    deep.push_back({name.c_str(), parent, 0, 0.01f, 0});
    parent = static_cast<int>(deep.size()) - 1;
  }
  BVH_MotionCapture deepCapture = buildCapture(deep);
  const bvhBodyStructure deepBody = bvh_findBodyStructure(&deepCapture);
  EXPECT_TRUE(deepBody.found);
  EXPECT_EQ(resolvedName(deepCapture, deepBody, "lshoulder"), "upperarm_l");
  EXPECT_EQ(deepBody.face.size(), 50000u);

  std::vector<Node> flat = humanoid(names);
  for (Node& node : flat) node.x = node.y = node.z = 0;
  std::vector<Node> broken = humanoid(names);
  for (std::size_t j = 0; j < broken.size(); j += 2) broken[j].y = NAN;
  for (std::size_t j = 1; j < broken.size(); j += 3) broken[j].x = INFINITY;
  std::vector<Node> backwards = humanoid(names);
  backwards[3].parent = 25;
  backwards[6].parent = 6;
  std::vector<Node> lone = {{"alone", -1, 0, 0, 0}};
  for (const std::vector<Node>* nodes : {&flat, &broken, &backwards, &lone}) {
    BVH_MotionCapture capture = buildCapture(*nodes);
    const keypointResolution resolution = bvh_resolveKeypoints(&capture, coco);
    ASSERT_EQ(resolution.keypoints.size(), 17u);
    for (const resolvedKeypoint& keypoint : resolution.keypoints)
      for (BVHJointID joint : keypoint.joints) EXPECT_LT(joint, nodes->size());
    EXPECT_FALSE(bvh_describeKeypointResolution(&capture, coco, resolution).empty());
  }
}

// The body keypoints of coco17 on every real capture, as a person would pick
// them: the upper-arm joint for the shoulder (mocapbank calls it LeftShoulder
// and has a collar before it), the wrist, the thigh, the shin's end and the
// ankle. Skipped when OSSIFORM_BVH_DATA is not set.
TEST(KeypointResolver, Coco17BodyKeypointsOnTheRealCaptures) {
  OSSIFORM_REQUIRE_REAL_DATA(dataDir);
  // left/right shoulder, elbow, wrist, hip, knee, ankle, then the left collar.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"example",
       {"lshoulder", "rshoulder", "lelbow", "relbow", "lhand", "rhand", "lhip", "rhip", "lknee",
        "rknee", "lfoot", "rfoot", "lcollar"}},
      {"blank_lines_tabs_2f.bvh",
       {"lshoulder", "rshoulder", "lelbow", "relbow", "lhand", "rhand", "lhip", "rhip", "lknee",
        "rknee", "lfoot", "rfoot", "lcollar"}},
      {"mixamo_walk_69f.bvh",
       {"mixamorig:LeftArm", "mixamorig:RightArm", "mixamorig:LeftForeArm",
        "mixamorig:RightForeArm", "mixamorig:LeftHand", "mixamorig:RightHand",
        "mixamorig:LeftUpLeg", "mixamorig:RightUpLeg", "mixamorig:LeftLeg", "mixamorig:RightLeg",
        "mixamorig:LeftFoot", "mixamorig:RightFoot", "mixamorig:LeftShoulder"}},
      {"mocapbank_455f.bvh",
       {"LeftShoulder", "RightShoulder", "lelbow", "relbow", "lhand", "rhand", "lhip", "rhip",
        "lknee", "rknee", "lfoot", "rfoot", "lcollar"}},
      {"walk_xyz_order.bvh",
       {"lshoulder", "rshoulder", "lelbow", "relbow", "lhand", "rhand", "lhip", "rhip", "lknee",
        "rknee", "lfoot", "rfoot", "lcollar"}},
  };
  const char* const body[] = {"left_shoulder", "right_shoulder", "left_elbow", "right_elbow",
                              "left_wrist",    "right_wrist",    "left_hip",   "right_hip",
                              "left_knee",     "right_knee",     "left_ankle", "right_ankle"};
  keypointLayout coco;
  std::string error;
  ASSERT_EQ(bvh_loadKeypointLayout("coco17", coco, error), 1);
  for (const auto& [file, joints] : expected) {
    SCOPED_TRACE(file);
    const fs::path path = file == "example" ? ossiform_test::exampleMotion() : dataDir / file;
    BVH_MotionCapture capture;
    testing::internal::CaptureStderr();
    const int loaded = bvh_loadBVH(path.c_str(), &capture, 1.0f);
    bvh_renameJointsForCompatibility(&capture);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1);
    const keypointResolution resolution = bvh_resolveKeypoints(&capture, coco);
    for (std::size_t k = 0; k < std::size(body); k++) {
      const int index = bvh_findKeypoint(coco, body[k]);
      ASSERT_GE(index, 0);
      const resolvedKeypoint& keypoint = resolution.keypoints[static_cast<std::size_t>(index)];
      ASSERT_EQ(keypoint.joints.size(), 1u) << body[k];
      EXPECT_EQ(capture.jointHierarchy[keypoint.joints[0]].jointName, joints[k]) << body[k];
    }
    const bvhBodyStructure structure = bvh_findBodyStructure(&capture);
    EXPECT_EQ(resolvedName(capture, structure, "lcollar"), joints[12]);
    bvh_free(&capture);
  }
}

// A joint word as the file named it still finds the joint after the name
// normalization changed its name.
TEST(KeypointResolver, FindsAJointByTheNameItHadInTheFile) {
  BVH_MotionCapture capture = loadSkeleton(humanoid(
      {"Root", "Hips", "Spine", "Spine1", "Spine2", "LeftShoulder", "LeftArm", "LeftForeArm",
       "LeftHand", "RightShoulder", "RightArm", "RightForeArm", "RightHand", "Neck", "Head",
       "LeftUpLeg", "LeftLeg", "LeftFoot", "LeftToeBase", "RightUpLeg", "RightLeg", "RightFoot",
       "RightToeBase", "LeftArmTwist"}));
  const bvhBodyStructure body = bvh_findBodyStructure(&capture);
  EXPECT_EQ(resolvedName(capture, body, "leftforearm"), "lelbow");
  EXPECT_EQ(resolvedName(capture, body, "LeftShoulder"), "lcollar");
  EXPECT_EQ(resolvedName(capture, body, "Spine1"), "chest");
  EXPECT_EQ(resolvedName(capture, body, "Spine2"), "Spine2");
  EXPECT_EQ(resolvedName(capture, body, "tail"), "missing");
  bvh_free(&capture);
}

}  // namespace
