#include "MotionCaptureLoader/export/datasetCameraFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// A camera file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kLargestCameraFile = 1 << 20;

// The texts of the file that say what its numbers mean.
constexpr const char* kConvention =
    "OpenCV pinhole camera, x right, y down, z forward: a point P of the 3D rows is seen at the "
    "pixel K (R P + t), divided by its third coordinate; distortion k1, k2, p1, p2, k3";
constexpr const char* kPoints3D =
    "X, Y, Z of every joint or keypoint in the world coordinates of the motion capture, empty "
    "for a keypoint the capture lacks; R and t take them to the camera";
constexpr const char* kPoints2D =
    "pixel x divided by width and pixel y divided by height, pixels counted from the top-left "
    "corner of the image, x to the right and y downwards, then 1 when visible; 0,0,0 for a "
    "keypoint the capture lacks";

datasetJson textOrNull(const std::string& text) {
  return text.empty() ? datasetJson(nullptr) : datasetJson(text);
}

datasetJson layoutOf(const keypointLayout* layout) {
  if (layout == nullptr) return datasetJson(nullptr);
  auto pairsOf = [&](const std::vector<keypointPair>& pairs) {
    datasetJson named = datasetJson::array();
    for (const keypointPair& pair : pairs)
      if (pair.a < layout->keypoints.size() && pair.b < layout->keypoints.size())
        named.push_back({layout->keypoints[pair.a].name, layout->keypoints[pair.b].name});
    return named;
  };
  datasetJson keypoints = datasetJson::array();
  for (const keypointDefinition& keypoint : layout->keypoints) keypoints.push_back(keypoint.name);
  datasetJson described = datasetJson::object();
  described["name"] = layout->name;
  described["keypoints"] = keypoints;
  described["edges"] = pairsOf(layout->edges);
  described["mirrors"] = pairsOf(layout->mirrors);
  return described;
}

// A layout as compared: without its name.
datasetJson layoutCompared(const datasetJson& layout) {
  datasetJson compared = layout;
  if (compared.is_object()) compared.erase("name");
  return compared;
}

// The fields that make the camera, and those compared beside it.
constexpr const char* kCameraFields[] = {"width", "height", "K", "distortion", "R", "t"};

// What the run reads of an existing file: its text, or the reason it has none.
struct fileText {
  std::optional<std::string> text;
  int error = 0;  // errno when there is no text
};

fileText readWhole(const std::string& path) {
  fileText result;
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    result.error = errno;
    return result;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<unsigned long long>(status.st_size) > kLargestCameraFile) {
    result.error = EINVAL;
    ::close(descriptor);
    return result;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.error = errno;
      ::close(descriptor);
      return result;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kLargestCameraFile) {
      result.error = EINVAL;
      ::close(descriptor);
      return result;
    }
  }
  ::close(descriptor);
  result.text = std::move(text);
  return result;
}

bool writeWhole(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(descriptor, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = EIO;  // nothing taken, and no reason given
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// The directory part of `path` ("." for a bare name).
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

enum class makeOutcome { made, exists, failed };

// Makes `path` holding `text` only when no file of that name exists. The text
// goes into a temporary file first, which is then linked to the name: the
// name appears with the whole text or not at all, and of two runs making it at
// once exactly one succeeds. File systems without hard links get the file
// created exclusively and written in place instead.
makeOutcome makeOnce(const std::string& path, const std::string& text, int* error) {
  // A hidden temporary name of this process and moment, created exclusively
  // with the permissions the CSV files get.
  std::string temporary;
  int descriptor = -1;
  for (int attempt = 0; attempt < 64 && descriptor < 0; attempt++) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char suffix[96];
    std::snprintf(suffix, sizeof(suffix), "/.camera.json.tmp-%ld-%lx-%d",
                  static_cast<long>(::getpid()), static_cast<unsigned long>(now.tv_nsec), attempt);
    temporary = directoryOf(path) + suffix;
    descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (descriptor < 0) {
    *error = errno;
    return makeOutcome::failed;
  }
  const bool written = writeWhole(descriptor, text);
  const int writeError = errno;
  if (::close(descriptor) != 0 || !written) {
    *error = written ? errno : writeError;
    ::unlink(temporary.c_str());
    return makeOutcome::failed;
  }
  const int linked = ::link(temporary.c_str(), path.c_str());
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (linked == 0) return makeOutcome::made;
  if (linkError == EEXIST) return makeOutcome::exists;
  if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOSYS && linkError != EXDEV) {
    *error = linkError;
    return makeOutcome::failed;
  }
  int exclusive;
  do {
    exclusive = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  } while (exclusive < 0 && errno == EINTR);
  if (exclusive < 0) {
    if (errno == EEXIST) return makeOutcome::exists;
    *error = errno;
    return makeOutcome::failed;
  }
  const bool whole = writeWhole(exclusive, text);
  const int inPlaceError = errno;
  if (::close(exclusive) != 0 || !whole) {
    *error = whole ? errno : inPlaceError;
    ::unlink(path.c_str());
    return makeOutcome::failed;
  }
  return makeOutcome::made;
}

// What of `existing` differs from `wanted` (both parsed camera files), in
// words; empty when they agree.
std::string differencesOf(const datasetJson& existing, const datasetJson& wanted) {
  auto differs = [&](const char* field) {
    const auto found = existing.find(field);
    if (found == existing.end()) return true;
    if (std::string_view(field) == "layout")
      return layoutCompared(*found) != layoutCompared(wanted.at(field));
    return *found != wanted.at(field);
  };
  std::vector<std::string> parts;
  for (const char* field : kCameraFields)
    if (differs(field)) {
      parts.push_back("the camera");
      break;
    }
  if (differs("units")) parts.push_back("the units");
  if (differs("layout")) parts.push_back("the layout");
  std::string words;
  for (std::size_t k = 0; k < parts.size(); k++) {
    if (k != 0) words += k + 1 == parts.size() ? " and " : ", ";
    words += parts[k];
  }
  return words;
}

}  // namespace

std::string datasetCameraFileName(const std::string& directory, const std::string& baseName) {
  return directory + "/" + baseName + ".camera.json";
}

std::string datasetCameraFileText(const datasetDescription& description) {
  // The camera as every dataset file tells it, with the distortion the
  // projection applies: none.
  datasetJson file = datasetCameraJson(description.camera);
  file["distortion"] = datasetJson::array({0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  file["convention"] = kConvention;
  file["units"] = textOrNull(description.units);
  file["points3D"] = kPoints3D;
  file["points2D"] = kPoints2D;
  file["layout"] = layoutOf(description.layout);
  // One field a line, each value in the library's compact form, so that a
  // matrix reads as its three rows.
  std::string text = "{\n";
  bool first = true;
  for (const auto& field : file.items()) {
    if (!first) text += ",\n";
    first = false;
    text += "  " + datasetJson(field.key()).dump() + ": " + field.value().dump();
  }
  return text + "\n}\n";
}

datasetCameraFileCheck datasetCameraFileAgree(const std::string& path,
                                              const datasetDescription& description,
                                              const std::string& datasetLabel,
                                              bool makeWhenAbsent) {
  const std::string text = datasetCameraFileText(description);
  fileText existing = readWhole(path);
  if (!existing.text && existing.error == ENOENT) {
    if (!makeWhenAbsent) return datasetCameraFileCheck::absent;
    int error = 0;
    const makeOutcome made = makeOnce(path, text, &error);
    if (made == makeOutcome::made) return datasetCameraFileCheck::agrees;
    if (made == makeOutcome::failed) {
      std::fprintf(stderr,
                   "\033[31mCould not write the camera file %s of the dataset %s: %s\n\033[0m",
                   path.c_str(), datasetLabel.c_str(), std::strerror(error));
      return datasetCameraFileCheck::notMade;
    }
    // Another run made it first: this run must agree with it.
    existing = readWhole(path);
  }
  if (!existing.text) {
    std::fprintf(stderr,
                 "\033[31mCould not read the camera file %s: %s, so no rows are appended to the "
                 "dataset %s\n\033[0m",
                 path.c_str(),
                 existing.error == EINVAL ? "not a camera file" : std::strerror(existing.error),
                 datasetLabel.c_str());
    return datasetCameraFileCheck::differs;
  }
  const datasetJson found = datasetJson::parse(*existing.text, nullptr, false);
  const datasetJson wanted = datasetJson::parse(text, nullptr, false);
  if (found.is_discarded() || !found.is_object()) {
    std::fprintf(stderr,
                 "\033[31mThe camera file %s is not a camera file, so no rows are appended to the "
                 "dataset %s\n\033[0m",
                 path.c_str(), datasetLabel.c_str());
    return datasetCameraFileCheck::differs;
  }
  const std::string differences = differencesOf(found, wanted);
  if (differences.empty()) return datasetCameraFileCheck::agrees;
  std::fprintf(stderr,
               "\033[31mThe camera file %s of the dataset %s differs from this run in %s, so no "
               "rows are appended to the dataset\n\033[0m",
               path.c_str(), datasetLabel.c_str(), differences.c_str());
  return datasetCameraFileCheck::differs;
}

bool datasetRowsWithoutCameraFileAgree(const datasetDescription& description,
                                       const std::string& datasetLabel) {
  simpleRenderer defaultRenderer;
  const BVH_RendererConfiguration defaultCamera = bvh_defaultRendererConfiguration();
  bvh_setUpRendererForCamera(&defaultRenderer, &defaultCamera);
  datasetDescription before;
  before.camera = datasetCameraOfRenderer(&defaultRenderer);
  const datasetJson earlier = datasetJson::parse(datasetCameraFileText(before), nullptr, false);
  const datasetJson wanted = datasetJson::parse(datasetCameraFileText(description), nullptr, false);
  const std::string differences = differencesOf(earlier, wanted);
  if (differences.empty()) return true;
  std::fprintf(stderr,
               "\033[31mThe dataset %s holds rows but no camera file: they were made through the "
               "default camera, with the capture's own joints and in the units of the BVH file, "
               "and this run differs from them in %s, so no rows are appended to the "
               "dataset\n\033[0m",
               datasetLabel.c_str(), differences.c_str());
  return false;
}

bool datasetFileHoldsRows(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // Past the header line, any byte is the start of a row.
  file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  return file.good() && file.peek() != std::char_traits<char>::eof();
}
