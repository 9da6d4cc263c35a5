#include "support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <csignal>

namespace ossiform_test {

namespace fs = std::filesystem;

fs::path sourceDirectory() { return fs::path(OSSIFORM_SOURCE_DIR); }

fs::path exampleMotion() { return sourceDirectory() / "Motions" / "example.bvh"; }

namespace {

constexpr const char* scratchRootPrefix = "ossiform-test-";

// Whether a process of this number still runs (or exists under another user).
bool processIsAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void removeRootsOfEndedProcesses(const fs::path& temporary) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(temporary, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(scratchRootPrefix, 0) != 0) continue;
    const std::string number = name.substr(std::string(scratchRootPrefix).size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(number.c_str(), nullptr, 10);
    if (pid <= 0 || processIsAlive(static_cast<pid_t>(pid))) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

namespace {

// One folder per test process holds every scratch directory it makes; it is
// removed when the process ends normally, whether its tests passed or failed.
struct ScratchRoot {
  fs::path path;
  pid_t owner = 0;

  ScratchRoot() {
    const fs::path temporary = fs::temp_directory_path();
    removeRootsOfEndedProcesses(temporary);
    owner = getpid();
    path = temporary / (scratchRootPrefix + std::to_string(owner));
    fs::create_directories(path);
    // What the programs a test starts leave in the temporary folder (the
    // image converter's intermediate files) goes with the rest.
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~ScratchRoot() {
    // A child made by fork (runWithFileSizeLimit) leaves the folder to its parent.
    if (getpid() != owner) return;
    // A converter the program started may still be writing into it: try again
    // for a while.
    for (int attempt = 0; attempt < 50; attempt++) {
      std::error_code error;
      fs::remove_all(path, error);
      if (!error && !fs::exists(path, error)) return;
      usleep(100 * 1000);
    }
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
};

const fs::path& scratchRoot() {
  static ScratchRoot root;
  return root.path;
}

}  // namespace

fs::path makeScratchDirectory(const std::string& name) {
  static unsigned counter = 0;
  const fs::path dir = scratchRoot() / (std::to_string(counter++) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot write " + path.string());
  file << content;
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

ProcessorLimit::ProcessorLimit(unsigned int count) {
  CPU_ZERO(&original);
  if (sched_getaffinity(0, sizeof(original), &original) != 0) return;
  cpu_set_t fewer;
  CPU_ZERO(&fewer);
  unsigned int kept = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && kept < count; ++cpu) {
    if (!CPU_ISSET(cpu, &original)) continue;
    CPU_SET(cpu, &fewer);
    ++kept;
  }
  limited = kept > 0 && sched_setaffinity(0, sizeof(fewer), &fewer) == 0;
}

ProcessorLimit::~ProcessorLimit() {
  if (limited) sched_setaffinity(0, sizeof(original), &original);
}

std::optional<fs::path> realDataDirectory() {
  const char* dir = std::getenv("OSSIFORM_BVH_DATA");
  if (dir == nullptr || *dir == 0 || !fs::is_directory(dir)) return std::nullopt;
  return fs::path(dir);
}

namespace {

// Makes writes that would grow a file beyond `limitBytes` fail with EFBIG
// (instead of killing the process with SIGXFSZ), as on a full disk.
bool limitFileSize(std::uint64_t limitBytes) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit fileSize{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
  return setrlimit(RLIMIT_FSIZE, &fileSize) == 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Applies the limits in the child before it runs the program; false when one
// cannot be set.
bool applyLimits(const ResourceLimits& limits) {
  if (limits.fileSizeBytes && !limitFileSize(*limits.fileSizeBytes)) return false;
  if (limits.memoryBytes) {
    if (kAddressSanitizer) {
      const std::uint64_t megabytes = *limits.memoryBytes >> 20;
      std::string options = "hard_rss_limit_mb=" + std::to_string(megabytes) +
                            ":max_allocation_size_mb=" + std::to_string(megabytes);
      if (const char* inherited = std::getenv("ASAN_OPTIONS"); inherited && *inherited)
        options = std::string(inherited) + ":" + options;
      if (setenv("ASAN_OPTIONS", options.c_str(), 1) != 0) return false;
    } else {
      const rlimit memory{static_cast<rlim_t>(*limits.memoryBytes),
                          static_cast<rlim_t>(*limits.memoryBytes)};
      if (setrlimit(RLIMIT_AS, &memory) != 0) return false;
    }
  }
  if (limits.processorSeconds) {
    const rlimit processor{static_cast<rlim_t>(*limits.processorSeconds),
                           static_cast<rlim_t>(*limits.processorSeconds)};
    if (setrlimit(RLIMIT_CPU, &processor) != 0) return false;
  }
  return true;
}

ProgramResult runProgram(const std::vector<std::string>& words, const fs::path& workingDirectory,
                         const ResourceLimits& limits, bool outputToClosedPipe = false) {
  const fs::path scratch = makeScratchDirectory("run");
  const fs::path outPath = scratch / "stdout";
  const fs::path errPath = scratch / "stderr";
  // The programs the run starts and does not wait for (the image converter)
  // may outlive it: their temporary files go to a folder that stays until the
  // test process ends.
  const fs::path programTemporary = scratchRoot() / "tmp";
  fs::create_directories(programTemporary);
  const std::string binary = OSSIFORM_BINARY;
  const fs::path cwd = workingDirectory.empty() ? sourceDirectory() : workingDirectory;

  ProgramArguments arguments(words);

  ProgramResult result;
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    if (!applyLimits(limits)) _exit(127);
    if (setenv("TMPDIR", programTemporary.c_str(), 1) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (outputToClosedPipe) {
      // As `| head` leaves it once head has ended: nobody reads any more, and
      // SIGPIPE has its default action, as a shell starts programs.
      int ends[2];
      if (pipe(ends) != 0) _exit(127);
      close(ends[0]);
      dup2(ends[1], 1);
      close(ends[1]);
      signal(SIGPIPE, SIG_DFL);
    }
    execv(binary.c_str(), arguments.argv());
    _exit(127);
  }
  // A fork that failed reads as a program that could not be started.
  int status = child > 0 ? 0 : 127 << 8;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  fs::remove_all(scratch);
  return result;
}

}  // namespace

std::string incorrectArgumentsMessage(const std::string& named) {
  return "\033[31mIncorrect number of arguments.. \n\033[0m\033[31m" + named + "\n\033[0m";
}

std::vector<std::vector<double>> readCsvRows(const std::filesystem::path& file) {
  std::istringstream lines(readFile(file));
  std::string line;
  std::getline(lines, line);  // the header
  std::vector<std::vector<double>> rows;
  while (std::getline(lines, line)) {
    std::vector<double> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) row.push_back(std::stod(field));
    rows.push_back(row);
  }
  return rows;
}

std::string framedError(const std::string& message) {
  const std::string rule = "=======================================\n";
  return "\033[31m" + rule + rule + "Encountered error during procedure " + message + " \n" + rule +
         rule + "\033[0m";
}

ProgramResult runOssiform(const std::vector<std::string>& words,
                          const fs::path& workingDirectory) {
  return runProgram(words, workingDirectory, ResourceLimits{});
}

ProgramResult runOssiformIntoClosedPipe(const std::vector<std::string>& words,
                                        const fs::path& workingDirectory) {
  return runProgram(words, workingDirectory, ResourceLimits{}, true);
}

ProgramResult runOssiformWithFileSizeLimit(const std::vector<std::string>& words,
                                           std::uint64_t limitBytes,
                                           const fs::path& workingDirectory) {
  ResourceLimits limits;
  limits.fileSizeBytes = limitBytes;
  return runProgram(words, workingDirectory, limits);
}

ProgramResult runOssiformWithLimits(const std::vector<std::string>& words,
                                    const ResourceLimits& limits, const fs::path& workingDirectory) {
  return runProgram(words, workingDirectory, limits);
}

int runWithFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (!limitFileSize(limitBytes)) _exit(127);
    const int result = body();
    std::fflush(nullptr);
    _exit(result & 0x7f);
  }
  // A fork that failed reads as a program that could not be started.
  int status = child > 0 ? 0 : 127 << 8;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

ProgramArguments::ProgramArguments(const std::vector<std::string>& words) {
  storage.push_back(OSSIFORM_BINARY);
  storage.insert(storage.end(), words.begin(), words.end());
  for (std::string& word : storage) pointers.push_back(word.data());
  pointers.push_back(nullptr);
}

// Starts the program with the given words, standard error into `errFile`,
// standard output to /dev/null; returns the child's id.
pid_t startOssiform(const std::vector<std::string>& words, const std::filesystem::path& errFile) {
  const std::string binary = OSSIFORM_BINARY;
  ProgramArguments arguments(words);
  const pid_t child = fork();
  if (child == 0) {
    // As from an interactive shell, whatever this test was started under (nohup).
    for (const int stopSignal : {SIGINT, SIGTERM, SIGHUP}) std::signal(stopSignal, SIG_DFL);
    const int devnull = open("/dev/null", O_RDWR);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(err, 2);
    execv(binary.c_str(), arguments.argv());
    _exit(127);
  }
  return child;
}

int waitForExit(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace ossiform_test
