// Loading a large BVH file with Ossiform's reader and with Assimp's BVH
// importer in one run, end to end (the file read from the page cache, every
// value parsed), so that the two figures share the machine's state and their
// ratio means something on a busy machine too.
//
//   load_vs_assimp [--source FILE] [--repeats N] [--rounds N] [--keep FILE]
//
// The input is the hierarchy of the source file (by default mocapbank_455f.bvh
// of OSSIFORM_BVH_DATA, else the shipped Motions/example.bvh) with its frame
// lines repeated N times (default 100), written to a temporary file. Each
// round loads it once with each reader, in turns; the best and the median of
// the rounds are printed, with the ratio of the best times.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "quietStandardError.h"

#ifndef OSSIFORM_SOURCE_DIR
#define OSSIFORM_SOURCE_DIR "."
#endif

namespace {

std::string readWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "load_vs_assimp: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string defaultSource() {
  if (const char* data = std::getenv("OSSIFORM_BVH_DATA"); data != nullptr && *data != 0) {
    const std::string candidate = std::string(data) + "/mocapbank_455f.bvh";
    if (std::ifstream(candidate).good()) return candidate;
  }
  return OSSIFORM_SOURCE_DIR "/Motions/example.bvh";
}

// The source's text up to its Frames line, a new Frames line, its Frame Time
// line and its frame lines `repeats` times over.
std::string repeatFrames(const std::string& source, unsigned int repeats, unsigned int* frames) {
  std::istringstream lines(source);
  std::string header, frameTime = "Frame Time: 0.033333\n", frameLines, line;
  bool inMotion = false;
  unsigned int count = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inMotion) {
      header += line + "\n";
      inMotion = line.rfind("MOTION", 0) == 0;
      continue;
    }
    if (line.rfind("Frames:", 0) == 0) continue;
    if (line.rfind("Frame Time:", 0) == 0) {
      frameTime = line + "\n";
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    frameLines += line + "\n";
    count++;
  }
  *frames = count * repeats;
  std::string text = header + "Frames: " + std::to_string(*frames) + "\n" + frameTime;
  text.reserve(text.size() + frameLines.size() * repeats);
  for (unsigned int i = 0; i < repeats; i++) text += frameLines;
  return text;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source = defaultSource();
  std::string keep;
  unsigned int repeats = 100;
  unsigned int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--source") source = argv[i + 1];
    else if (option == "--repeats") repeats = static_cast<unsigned int>(std::atoi(argv[i + 1]));
    else if (option == "--rounds") rounds = static_cast<unsigned int>(std::atoi(argv[i + 1]));
    else if (option == "--keep") keep = argv[i + 1];
  }
  if (repeats == 0 || rounds == 0) {
    std::fprintf(stderr, "usage: load_vs_assimp [--source FILE] [--repeats N] [--rounds N] [--keep FILE]\n");
    return 1;
  }

  unsigned int frames = 0;
  std::string text = repeatFrames(readWholeFile(source), repeats, &frames);
  std::string path = keep;
  if (path.empty()) {
    char pattern[] = "/tmp/ossiform-load-vs-assimp-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
      std::perror("load_vs_assimp: mkstemp");
      return 1;
    }
    close(fd);
    path = pattern;
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "load_vs_assimp: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  const double megabytes = static_cast<double>(text.size()) / 1e6;
  const std::size_t textBytes = text.size();
  std::printf("input: the frames of %s repeated %u times: %u frames, %.1f MB (%s)\n",
              source.c_str(), repeats, frames, megabytes, path.c_str());
  std::string().swap(text);  // only the file stays: the measured loads hold no copy

  // The peak resident size of the load alone, in a child process.
  struct {
    double before = 0, load = 0;  // KiB
  } peakOfLoad;
  unsigned long long valueCount = 0;
  {
    int channel[2];
    if (pipe(channel) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      rusage before{};
      getrusage(RUSAGE_SELF, &before);
      BVH_MotionCapture motion{};
      {
        QuietStandardError quiet;
        bvh_loadBVH(path.c_str(), &motion, 1.0f);
      }
      const unsigned long long values = motion.motionValues.size();
      const long beforeKiB = before.ru_maxrss;
      const bool written = write(channel[1], &values, sizeof(values)) == sizeof(values) &&
                           write(channel[1], &beforeKiB, sizeof(beforeKiB)) == sizeof(beforeKiB);
      _exit(written ? 0 : 1);
    }
    close(channel[1]);
    long beforeKiB = 0;
    const bool read = child > 0 &&
                      ::read(channel[0], &valueCount, sizeof(valueCount)) == sizeof(valueCount) &&
                      ::read(channel[0], &beforeKiB, sizeof(beforeKiB)) == sizeof(beforeKiB);
    close(channel[0]);
    int status = 0;
    rusage usage{};
    if (child <= 0 || wait4(child, &status, 0, &usage) != child || !read) {
      std::fprintf(stderr, "load_vs_assimp: the measuring child failed\n");
      return 1;
    }
    peakOfLoad.before = static_cast<double>(beforeKiB);
    peakOfLoad.load = static_cast<double>(usage.ru_maxrss);
  }

  std::vector<double> ours, theirs;
  bool agreed = true;
  for (unsigned int round = 0; round < rounds; round++) {
    {
      QuietStandardError quiet;
      BVH_MotionCapture motion{};
      const auto start = std::chrono::steady_clock::now();
      const int loaded = bvh_loadBVH(path.c_str(), &motion, 1.0f);
      ours.push_back(seconds(start));
      agreed = agreed && loaded == 1 && motion.numberOfFramesEncountered == frames;
      bvh_free(&motion);
    }
    {
      const auto start = std::chrono::steady_clock::now();
      Assimp::Importer importer;
      const aiScene* scene = importer.ReadFile(path, 0);
      theirs.push_back(seconds(start));
      agreed = agreed && scene != nullptr && scene->mNumAnimations == 1 &&
               scene->mAnimations[0]->mNumChannels > 0 &&
               scene->mAnimations[0]->mChannels[0]->mNumPositionKeys == frames;
    }
  }
  if (keep.empty()) unlink(path.c_str());
  if (!agreed) {
    std::fprintf(stderr, "load_vs_assimp: a reader did not load all %u frames\n", frames);
    return 1;
  }

  const double bestOurs = *std::min_element(ours.begin(), ours.end());
  const double bestTheirs = *std::min_element(theirs.begin(), theirs.end());
  std::printf("%-30s %9s %9s %10s\n", "reader (end to end)", "best s", "median s", "best MB/s");
  std::printf("%-30s %9.4f %9.4f %10.0f\n", "ossiform bvh_loadBVH", bestOurs, median(ours),
              megabytes / bestOurs);
  std::printf("%-30s %9.4f %9.4f %10.0f\n", "Assimp Importer::ReadFile", bestTheirs, median(theirs),
              megabytes / bestTheirs);
  std::printf("ratio (Assimp best / ossiform best): %.1f; of the medians: %.1f\n",
              bestTheirs / bestOurs, median(theirs) / median(ours));
  std::printf("values: %llu (%.1f MB at 4 bytes each); text: %zu bytes\n", valueCount,
              static_cast<double>(valueCount) * 4 / 1e6, textBytes);
  std::printf("peak resident size of a process that only loads: %.1f MiB (before the load: %.1f MiB)\n",
              peakOfLoad.load / 1024.0, peakOfLoad.before / 1024.0);
  return 0;
}
