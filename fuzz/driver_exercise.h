// One input of the command-line fuzz harness, shared with the test that
// replays the harness's corpus in the normal test build. The input is a list
// of words (split on line ends and zero bytes) that follows
// "--from capture.bvh", where capture.bvh is the example motion cut to a few
// frames. Bytes after a first 0x01 byte are not words but the text of a
// further BVH file, fuzzed.bvh, that the words may load in place of it, so
// that the options also meet captures of odd shapes. Everything runs inside one scratch directory, which also holds a
// joint association file (rules.txt), a list of BVH files (list.txt) and an
// empty Scenes directory for the options that read or write those: words
// that are absolute paths or climb out with ".." are refused before the walk
// runs, and whatever the run wrote is removed after it. After the walk and
// after the end of the run the capture must satisfy the model's invariants.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "Ossiform/driver.h"

namespace driver_exercise {

// Words beyond these limits only make runs slower without reaching new code.
inline constexpr std::size_t kMaximumWords = 96;
inline constexpr std::size_t kMaximumWordLength = 4096;
inline constexpr unsigned int kCaptureFrames = 4;
inline constexpr const char* kCaptureName = "capture.bvh";
inline constexpr const char* kRulesName = "rules.txt";
inline constexpr const char* kListName = "list.txt";
inline constexpr const char* kScenesName = "Scenes";
inline constexpr const char* kFuzzedName = "fuzzed.bvh";
inline constexpr std::uint8_t kFileSeparator = 0x01;

// The header of `exampleText` followed by its first `frames` frame lines,
// with the frame count changed to match.
inline std::string cutCapture(const std::string& exampleText, unsigned int frames) {
  std::istringstream lines(exampleText);
  std::string line, text;
  bool inMotion = false;
  unsigned int framesKept = 0;
  while (std::getline(lines, line)) {
    if (!inMotion) {
      if (line.rfind("Frames:", 0) == 0) {
        text += "Frames: " + std::to_string(frames) + "\n";
        continue;
      }
      text += line + "\n";
      if (line.rfind("Frame Time:", 0) == 0) inMotion = true;
      continue;
    }
    if (framesKept++ == frames) break;
    text += line + "\n";
  }
  return text;
}

// True when the word may name a file of the run: no absolute path, no way
// out of the scratch directory.
inline bool staysInside(std::string_view word) {
  if (!word.empty() && word.front() == '/') return false;
  if (word.find("..") != std::string_view::npos) return false;
  if (word.size() > kMaximumWordLength) return false;
  return true;
}

// Options that multiply the frames. Asked often or for many copies, they
// make runs that take minutes and gigabytes by request, which the fuzzer would
// report as hangs; such inputs are refused.
inline bool growsTooMuch(const std::vector<std::string>& words) {
  // The frames the capture could reach, if every growth applied: each
  // --repeat multiplies them by its count + 1, --interpolate doubles them and
  // --360 makes 360 of one pose. Kept below a budget that a few hundred
  // megabytes hold.
  constexpr double kFrameBudget = 200000.0;
  double frames = 4.0;
  for (std::size_t i = 0; i < words.size(); i++) {
    const std::string& word = words[i];
    if (word == "--interpolate") frames *= 2.0;
    if (word == "--360") frames = std::max(frames, 360.0);
    if (word == "--repeat" && i + 1 < words.size()) {
      // The count is read from every digit of the word (at most 99 repeats).
      unsigned int digits = 0;
      double count = 0.0;
      for (char c : words[i + 1]) {
        if (c < '0' || c > '9') continue;
        digits++;
        count = count * 10.0 + (c - '0');
      }
      if (digits > 2) return true;
      frames *= count + 1.0;  // the repeats and the motion itself
    }
    if (frames > kFrameBudget) return true;
  }
  return false;
}

// Splits the input into words; false when a word must not reach the walk.
inline bool splitWords(const std::uint8_t* data, std::size_t size, std::vector<std::string>& words) {
  words.clear();
  std::string word;
  for (std::size_t i = 0; i <= size; i++) {
    if (i == size || data[i] == '\n' || data[i] == 0) {
      if (!staysInside(word)) return false;
      words.push_back(word);
      if (words.size() > kMaximumWords) return false;
      word.clear();
      continue;
    }
    word.push_back(static_cast<char>(data[i]));
  }
  return true;
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::abort();
}

// The scratch directory and the capture's text; made once, and removed when
// the process ends.
struct Fixture {
  std::filesystem::path directory;
  std::string capture;
};

inline const Fixture& fixture(const std::filesystem::path& example) {
  static const Fixture made = [&] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ossiform-driver-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::ifstream in(example, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) std::abort();
    return Fixture{std::filesystem::path(pattern), cutCapture(text.str(), kCaptureFrames)};
  }();
  static const bool removedAtExit = std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(fixture({}).directory, error);
  }) == 0;
  (void)removedAtExit;
  return made;
}

// Empties the scratch directory and puts the files of a run back in place, so
// that no run sees what an earlier one wrote.
inline void prepareDirectory(const Fixture& f) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(f.directory, error))
    std::filesystem::remove_all(entry.path(), error);
  writeText(f.directory / kCaptureName, f.capture);
  writeText(f.directory / kRulesName,
            "JOINT_ASSOCIATION(hip,Hips)\nJOINT_ASSOCIATION_SAME(abdomen)\n"
            "JOINT_ASSOCIATION_SAME(chest)\nJOINT_ASSOCIATION_SAME(neck)\n");
  writeText(f.directory / kListName, std::string(kCaptureName) + "\nmissing.bvh\n");
  std::filesystem::create_directory(f.directory / kScenesName);
}

// Hands "when: invariant: reason" to `inconsistent` when the capture breaks
// the model's invariants.
template <typename Inconsistent>
void checkCapture(const BVH_MotionCapture& capture, const char* when, Inconsistent& inconsistent) {
  const BVH_InvariantResult check = bvh_checkInvariants(capture);
  if (check.holds()) return;
  const std::string text = std::string(when) + ": " + check.invariant + ": " + check.reason;
  inconsistent(text.c_str());
}

// Runs one input in the scratch directory; returns the walk's status, or -1
// when the input was refused. The caller's working directory is restored.
// The capture must satisfy the model's invariants after the walk and after
// the end of the run (the dump); `inconsistent` hears of any that breaks.
template <typename Inconsistent>
int runWords(const std::filesystem::path& example, const std::uint8_t* data, std::size_t size,
             Inconsistent&& inconsistent) {
  std::size_t wordBytes = 0;
  while (wordBytes < size && data[wordBytes] != kFileSeparator) wordBytes++;
  std::vector<std::string> words;
  if (!splitWords(data, wordBytes, words) || growsTooMuch(words)) return -1;
  const Fixture& f = fixture(example);
  prepareDirectory(f);
  if (wordBytes < size)
    writeText(f.directory / kFuzzedName,
              std::string(reinterpret_cast<const char*>(data) + wordBytes + 1, size - wordBytes - 1));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(f.directory);

  std::vector<std::string> storage{"ossiform", "--from", kCaptureName};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The steps of runDriverWalk, with the check between them.
  auto state = std::make_unique<DriverState>();
  const OptionOutcome ended = walkDriverOptions(*state, static_cast<int>(storage.size()), argv.data());
  checkCapture(state->bvhMotion, "after the walk", inconsistent);
  int status = 0;
  if (ended) {
    status = *ended;
  } else {
    status = finishDriverRun(*state);
    checkCapture(state->bvhMotion, "after the end of the run", inconsistent);
  }
  state.reset();

  std::filesystem::current_path(previous);
  return status;
}

}  // namespace driver_exercise
