/*
 * Turns layout text into a keypointLayout in two passes: the line loop stores keypoints as it
 * meets them and holds edges and mirrors back as pairs of names, which become indices once the
 * whole text is read. Loading compares the argument with the preset names first, otherwise reads a
 * file of bounded size, and both routes end in the same parser. The parser fills a local result
 * and moves it to the caller only on success, so a refused text never leaves a half-built layout.
 */
#include "MotionCaptureLoader/keypoints/keypointLayout.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// A layout file larger than this is refused before it is read.
constexpr std::size_t kMaxLayoutFileBytes = 1 << 20;

// Joins the parts of a message. (Built by appending: GCC 12 warns falsely
// about "literal" + std::string chains.)
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string text;
  (text.append(std::string_view(parts)), ...);
  return text;
}

std::string inQuotes(std::string_view word) { return concat("\"", word, "\""); }

// Explicit ranges keep the answer independent of the locale and refuse bytes outside ASCII.
bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == ':' || c == '-' || c == '/';
}

// Applied to declared keypoint names only; the joint words of a source are checked for emptiness
// and length alone, so they may hold characters refused here.
bool isValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxKeypointNameLength) return false;
  for (char c : name)
    if (!isNameCharacter(c)) return false;
  return true;
}

// The words are views into `line`, so the text behind it must outlive them. Runs of blanks count
// as one separator and blanks at either end give no empty word.
std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Unlike splitWords, this keeps empty parts, which is how parseSource notices them: "a||b" gives
// "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string_view> splitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    // After a separator at the very end `start` equals the size, where substr is still valid and
    // gives the empty last part of "a+".
    start = end + 1;
  }
}

// A source word into its alternatives; false with `why` when malformed.
bool parseSource(std::string_view source, std::vector<keypointAlternative>& alternatives,
                 std::string& why) {
  // '|' is split before '+', so "neck|lshoulder+rshoulder" becomes {neck} and {lshoulder,
  // rshoulder}.
  for (std::string_view alternative : splitOn(source, '|')) {
    if (alternative.empty()) {
      why = concat("an empty alternative in ", inQuotes(source));
      return false;
    }
    keypointAlternative joints;
    for (std::string_view joint : splitOn(alternative, '+')) {
      if (joint.empty()) {
        why = concat("an empty joint in ", inQuotes(source));
        return false;
      }
      if (joint.size() > kMaxKeypointNameLength) {
        why = concat("a joint name longer than ", std::to_string(kMaxKeypointNameLength),
                     " characters in ", inQuotes(source));
        return false;
      }
      joints.emplace_back(joint);
    }
    alternatives.push_back(std::move(joints));
  }
  return true;
}

// An edge or mirror waiting for the second pass. `kind` views a string literal and the names are
// copies, so nothing here depends on the parsed text; `line` lets a late error still point at the
// statement.
struct pendingPair {
  std::string_view kind;
  std::string a, b;
  unsigned int line;
};

}  // namespace

int bvh_findKeypoint(const keypointLayout& layout, std::string_view name) {
  for (std::size_t i = 0; i < layout.keypoints.size(); i++)
    if (layout.keypoints[i].name == name) return static_cast<int>(i);
  return -1;
}

int bvh_parseKeypointLayout(std::string_view text, const std::string& label,
                            keypointLayout& layout, std::string& error) {
  keypointLayout result;
  result.name = label;
  std::vector<pendingPair> pairs;
  unsigned int lineNumber = 0;
  const auto fail = [&](unsigned int line, const std::string& why) {
    error = concat(label, ":", std::to_string(line), ": ", why);
    layout = keypointLayout{};
    return 0;
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line feed ends with the text; `start` then passes the size and the
    // loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    lineNumber++;
    // Measured before the carriage return and the comment are cut, so both count towards the
    // limit.
    if (line.size() > kMaxLayoutLineLength)
      return fail(lineNumber, concat("a line longer than ", std::to_string(kMaxLayoutLineLength),
                                         " characters"));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words = splitWords(line);
    if (words.empty()) continue;
    // These two words are tested first and so cannot name a keypoint: "edge hip" is refused for
    // its word count.
    if (words[0] == "edge" || words[0] == "mirror") {
      if (words.size() != 3)
        return fail(lineNumber, concat(inQuotes(words[0]), " takes two keypoint names"));
      pairs.push_back({words[0] == "edge" ? "edge" : "mirror", std::string(words[1]),
                       std::string(words[2]), lineNumber});
      continue;
    }
    if (words.size() != 2)
      return fail(lineNumber, "expected \"name source\", \"edge a b\" or \"mirror a b\"");
    if (!isValidName(words[0]))
      return fail(lineNumber, concat("the keypoint name ", inQuotes(words[0]), " must be 1 to ",
                                     std::to_string(kMaxKeypointNameLength),
                                     " letters, digits or _ . : - /"));
    if (bvh_findKeypoint(result, words[0]) >= 0)
      return fail(lineNumber, concat("the keypoint ", inQuotes(words[0]), " is declared twice"));
    if (result.keypoints.size() >= kMaxLayoutKeypoints)
      return fail(lineNumber, concat("more than ", std::to_string(kMaxLayoutKeypoints), " keypoints"));
    keypointDefinition keypoint;
    keypoint.name = std::string(words[0]);
    keypoint.line = lineNumber;
    std::string why;
    if (!parseSource(words[1], keypoint.alternatives, why)) return fail(lineNumber, why);
    result.keypoints.push_back(std::move(keypoint));
  }
  if (result.keypoints.empty())
    return fail(lineNumber > 0 ? lineNumber : 1, "the layout declares no keypoint");
  std::vector<bool> mirrored(result.keypoints.size(), false);
  for (const pendingPair& pair : pairs) {
    const int a = bvh_findKeypoint(result, pair.a);
    const int b = bvh_findKeypoint(result, pair.b);
    if (a < 0 || b < 0)
      return fail(pair.line, concat(inQuotes(pair.kind), " names the undeclared keypoint ",
                                    inQuotes(a < 0 ? pair.a : pair.b)));
    if (a == b)
      return fail(pair.line, concat(inQuotes(pair.kind), " names ", inQuotes(pair.a), " twice"));
    const keypointPair indices{static_cast<unsigned int>(a), static_cast<unsigned int>(b)};
    if (pair.kind == "edge") {
      result.edges.push_back(indices);
    } else {
      // After "mirror l r", the line "mirror l x" is refused and names l. Edges have no such
      // limit, since a keypoint may end several bones.
      if (mirrored[indices.a] || mirrored[indices.b])
        return fail(pair.line, concat(inQuotes(mirrored[indices.a] ? pair.a : pair.b),
                                      " is already in a mirror pair"));
      mirrored[indices.a] = mirrored[indices.b] = true;
      result.mirrors.push_back(indices);
    }
  }
  layout = std::move(result);
  error.clear();
  return 1;
}

int bvh_loadKeypointLayout(const std::string& presetOrFile, keypointLayout& layout,
                           std::string& error) {
  // The match is exact and wins over a file of the same name; "./coco17" would still reach such a
  // file.
  for (const keypointLayoutPreset& preset : bvh_keypointLayoutPresets())
    if (presetOrFile == preset.name)
      return bvh_parseKeypointLayout(preset.text, preset.name, layout, error);
  const auto cannotRead = [&](const std::string& why) {
    error = concat(presetOrFile, ": cannot read the layout file (", why, ")");
    layout = keypointLayout{};
    return 0;
  };
  std::error_code ignored;
  // Tested apart because on some systems a directory opens as a stream and fails only when read.
  // The error code keeps the test from throwing; if it fails, the open below decides.
  if (std::filesystem::is_directory(presetOrFile, ignored)) return cannotRead("a directory");
  std::ifstream file(presetOrFile, std::ios::binary);
  if (!file) {
    // Taken at once, before another call can change errno.
    std::string why = std::strerror(errno);
    if (presetOrFile.find('/') == std::string::npos &&
        presetOrFile.find('.') == std::string::npos) {
      why += "; the presets are";
      for (const keypointLayoutPreset& preset : bvh_keypointLayoutPresets())
        why += std::string(" ") + preset.name;
    }
    return cannotRead(why);
  }
  std::string text;
  char buffer[65536];
  // A short last read sets the fail state but still delivers bytes, hence the gcount test: 100000
  // bytes arrive as 65536, then 34464, then a read of 0 ends the loop.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxLayoutFileBytes)
      return cannotRead(concat("larger than ", std::to_string(kMaxLayoutFileBytes), " bytes"));
  }
  // The fail state is normal at the end of the file; only the bad state means a read error.
  if (file.bad()) return cannotRead(std::strerror(errno));
  return bvh_parseKeypointLayout(text, presetOrFile, layout, error);
}
