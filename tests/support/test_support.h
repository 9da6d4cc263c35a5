// Helpers shared by the tests: running the built program as a user would,
// scratch directories, small file utilities and the location of real data.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ossiform_test {

struct ProgramResult {
  int status = -1;     // exit status, or 128 + signal number when killed
  std::string out;     // everything written on standard output
  std::string err;     // everything written on standard error
};

// The framed block the program writes on standard error when an operation
// fails ("Encountered error during procedure MESSAGE"), colour codes included.
std::string framedError(const std::string& message);

// The incorrect-arguments stop: its message, then the red line that names
// the option, the words it needs and how many it got (`named`, without its
// line end).
std::string incorrectArgumentsMessage(const std::string& named);

// The rows of a CSV file after its header line, each field read as a number.
std::vector<std::vector<double>> readCsvRows(const std::filesystem::path& file);

// Whether `part` occurs in `text`.
inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs build/ossiform with the given words (the program name is added) in
// `workingDirectory` (the source tree when empty), standard input /dev/null.
ProgramResult runOssiform(const std::vector<std::string>& words,
                          const std::filesystem::path& workingDirectory = {});

// runOssiform with standard output a pipe that nobody reads any more (the
// reader has ended, as `| head` does): a write to it fails, or raises SIGPIPE.
// `out` is then empty.
ProgramResult runOssiformIntoClosedPipe(const std::vector<std::string>& words,
                                        const std::filesystem::path& workingDirectory = {});

// runOssiform with the size of every file the program writes limited to
// `limitBytes`: a write beyond it fails as on a full disk. Standard output and
// standard error are files too, so keep what the run prints below the limit.
ProgramResult runOssiformWithFileSizeLimit(const std::vector<std::string>& words,
                                           std::uint64_t limitBytes,
                                           const std::filesystem::path& workingDirectory = {});

// Limits of the child process of runOssiformWithLimits; each one only when set.
struct ResourceLimits {
  std::optional<std::uint64_t> fileSizeBytes;      // as runOssiformWithFileSizeLimit
  std::optional<std::uint64_t> memoryBytes;        // address space (RLIMIT_AS)
  std::optional<std::uint64_t> processorSeconds;   // CPU time, then SIGXCPU ends the run
};

// runOssiform under the given limits. A program built with the address
// sanitizer reserves far more address space than it uses, so there the memory
// limit is handed to the sanitizer instead (hard_rss_limit_mb and
// max_allocation_size_mb): a larger allocation then ends the run with an
// error report and a status other than 0 or 1.
ProgramResult runOssiformWithLimits(const std::vector<std::string>& words,
                                    const ResourceLimits& limits,
                                    const std::filesystem::path& workingDirectory = {});

// Runs `body` in a child process whose files may not grow beyond `limitBytes`
// (writes past it fail as on a full disk); returns the child's exit status,
// which is body's result (0 to 127), or 128 + signal number when it was killed.
int runWithFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& body);

// The argument vector of build/ossiform run with `words`, for execv: the
// program's path, the words and a null pointer.
class ProgramArguments {
 public:
  explicit ProgramArguments(const std::vector<std::string>& words);
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;
  char** argv() { return pointers.data(); }

 private:
  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

// Starts build/ossiform with the given words without waiting for it:
// standard error into `errFile`, standard output to /dev/null, SIGINT,
// SIGTERM and SIGHUP as from an interactive shell. Returns the child's id.
pid_t startOssiform(const std::vector<std::string>& words, const std::filesystem::path& errFile);
// Waits for a child started by startOssiform; its exit status, or 128 +
// signal number when it was killed.
int waitForExit(pid_t child);

// Limits the processors the calling thread may run on to the first `count` of
// those it may run on now, as `taskset -c` does, for as long as it lives;
// threads and processes started meanwhile keep the limit.
class ProcessorLimit {
 public:
  explicit ProcessorLimit(unsigned int count);
  ~ProcessorLimit();
  ProcessorLimit(const ProcessorLimit&) = delete;
  ProcessorLimit& operator=(const ProcessorLimit&) = delete;
  bool applied() const { return limited; }

 private:
  cpu_set_t original{};
  bool limited = false;
};

std::filesystem::path sourceDirectory();
std::filesystem::path exampleMotion();  // Motions/example.bvh of the source tree

// A fresh, empty directory under the system's temporary directory, unique to
// this process and name. Every directory of a test process lives in one folder
// of that process, removed when it ends; folders of processes that were killed
// are removed by the next test process that makes one.
std::filesystem::path makeScratchDirectory(const std::string& name);

// Removes the scratch folders in `temporary` of test processes that no longer
// run (ended by a timeout or a crash before they could remove theirs).
void removeRootsOfEndedProcesses(const std::filesystem::path& temporary);

void writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);

// The folder of real BVH files named by OSSIFORM_BVH_DATA, when it is set and
// exists. Tests that need it call GTEST_SKIP() with a clear message otherwise.
std::optional<std::filesystem::path> realDataDirectory();

}  // namespace ossiform_test

// Skips the current test, saying why, when the real data folder is absent.
#define OSSIFORM_REQUIRE_REAL_DATA(dirVariable)                                            \
  const auto dirVariable##Optional = ::ossiform_test::realDataDirectory();                 \
  if (!dirVariable##Optional)                                                              \
    GTEST_SKIP() << "real BVH data skipped: set OSSIFORM_BVH_DATA to the folder of files"; \
  const std::filesystem::path dirVariable = *dirVariable##Optional
