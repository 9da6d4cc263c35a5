// A keypoint layout: the fixed list of points a pose estimator is trained on
// (COCO's 17, Human3.6M's 17, OpenPose BODY_25, MPII's 16, or a list of one's
// own), each with the joints of a capture it is taken from, plus the bones to
// draw between keypoints and the left/right pairs.
//
// A layout is plain text, one statement a line, '#' starting a comment:
//
//   name source          a keypoint, in output order
//   edge a b             a bone between keypoints a and b
//   mirror a b           a and b are each other's left/right counterparts
//
// A source is one or more alternatives separated by '|', tried in order; an
// alternative is one joint or the mean of several joined by '+'. A joint is a
// body role of the structural resolver (bodyStructure.h: hip, chest, neck,
// head, lshoulder, lelbow, lhand, lhip, lknee, lfoot, ... with the aliases
// lwrist, lankle, pelvis) or a joint name of the loaded capture (compared
// without letter case). Examples:
//
//   left_wrist  lhand
//   neck        neck|lshoulder+rshoulder
//
// The presets coco17, h36m17, body25 and mpii16 are such files (layouts/ in
// the source tree), built into the program.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The most keypoints a layout may hold, and the longest name or line.
constexpr std::size_t kMaxLayoutKeypoints = 1024;
constexpr std::size_t kMaxKeypointNameLength = 63;
constexpr std::size_t kMaxLayoutLineLength = 4096;

// One alternative of a source: the joints whose 3D positions are averaged
// (one joint for a plain keypoint).
using keypointAlternative = std::vector<std::string>;

struct keypointDefinition {
  std::string name;                               // as it appears in the headers
  std::vector<keypointAlternative> alternatives;  // tried in order; at least one
  unsigned int line = 0;                          // where it was declared
};

// Two keypoints by their index in `keypoints`.
struct keypointPair {
  unsigned int a = 0;
  unsigned int b = 0;
};

struct keypointLayout {
  std::string name;  // the preset name or the file name given
  std::vector<keypointDefinition> keypoints;
  std::vector<keypointPair> edges;
  std::vector<keypointPair> mirrors;
};

// A built-in layout: its name and its text.
struct keypointLayoutPreset {
  const char* name;
  std::string_view text;
};
// The presets, in the order --help lists them.
std::span<const keypointLayoutPreset> bvh_keypointLayoutPresets();

// Parses a layout text. `label` names it in errors, which read
// "LABEL:LINE: what is wrong". On failure `error` holds that message, `layout`
// is left empty and the result is 0; 1 on success. Refused: an unknown
// statement, a line of the wrong word count, a keypoint name that is not made
// of letters, digits and _ . : - / or is too long, a keypoint declared twice,
// an empty alternative or joint ("a||b", "a+", "+b"), an edge or mirror naming
// an undeclared keypoint or one keypoint twice, a keypoint in two mirror
// pairs, a line above kMaxLayoutLineLength characters, more than
// kMaxLayoutKeypoints keypoints, and a text without keypoints.
int bvh_parseKeypointLayout(std::string_view text, const std::string& label,
                            keypointLayout& layout, std::string& error);

// A preset by name, or else the layout file at that path; 1 or 0 with `error`
// set (an unreadable file: "LAYOUT: cannot read the layout file (REASON)").
int bvh_loadKeypointLayout(const std::string& presetOrFile, keypointLayout& layout,
                           std::string& error);

// The index of keypoint `name` in the layout, or -1.
int bvh_findKeypoint(const keypointLayout& layout, std::string_view name);
