// One input of the command-line fuzz harness, shared with the test that
// replays the harness's corpus in the normal test build. The input is a list
// of words (split on line ends and zero bytes) that follows
// "--from capture.bvh", where capture.bvh is the example motion cut to a few
// frames. Everything runs inside one scratch directory: words that are
// absolute paths or climb out with ".." are refused before the walk runs,
// and whatever the run wrote is removed after it.
#pragma once

#include <unistd.h>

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

#include "Ossiform/driver.h"

namespace driver_exercise {

// Words beyond these limits only make runs slower without reaching new code.
inline constexpr std::size_t kMaximumWords = 96;
inline constexpr std::size_t kMaximumWordLength = 4096;
inline constexpr unsigned int kCaptureFrames = 4;
inline constexpr const char* kCaptureName = "capture.bvh";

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

// The scratch directory that holds the capture and everything the runs write;
// made once, the process works inside it from then on.
inline const std::filesystem::path& scratchDirectory(const std::filesystem::path& example) {
  static const std::filesystem::path directory = [&] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ossiform-driver-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path made(pattern);
    std::ifstream in(example, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) std::abort();
    std::ofstream out(made / kCaptureName, std::ios::binary | std::ios::trunc);
    out << cutCapture(text.str(), kCaptureFrames);
    out.close();
    if (!out) std::abort();
    return made;
  }();
  return directory;
}

// Removes everything in the directory but the capture.
inline void clearRunOutput(const std::filesystem::path& directory) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.path().filename() == kCaptureName) continue;
    std::filesystem::remove_all(entry.path(), error);
  }
}

// Runs one input in the scratch directory; returns the walk's status, or -1
// when the input was refused. The caller's working directory is restored.
inline int runWords(const std::filesystem::path& example, const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  if (!splitWords(data, size, words)) return -1;
  const std::filesystem::path& directory = scratchDirectory(example);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory);

  std::vector<std::string> storage{"ossiform", "--from", kCaptureName};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);

  auto state = std::make_unique<DriverState>();
  const int status = runDriverWalk(*state, static_cast<int>(storage.size()), argv.data());
  state.reset();

  clearRunOutput(directory);
  std::filesystem::current_path(previous);
  return status;
}

}  // namespace driver_exercise
