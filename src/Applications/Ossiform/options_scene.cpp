// Scene scripts for an external renderer (--to).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "MotionCaptureLoader/calculate/bvh_to_tri_pose.h"
#include "MotionCaptureLoader/export/bvh_to_trajectoryParserPrimitives.h"
#include "MotionCaptureLoader/export/bvh_to_trajectoryParserTRI.h"
#include "Ossiform/options.h"

namespace {

// Creates the directory that will hold `path` when it is missing; false
// (with a message) when it cannot be made.
bool prepareDirectoryOf(const char* path) {
  const std::filesystem::path directory = std::filesystem::path(path).parent_path();
  if (directory.empty()) return true;
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) return true;
  std::filesystem::create_directories(directory, error);
  if (!error && std::filesystem::is_directory(directory, error)) return true;
  fprintf(stderr, "\033[31mCould not create the directory %s for the scene script %s\n\033[0m",
          directory.c_str(), path);
  return false;
}

void reportUnwrittenScript(const char* path) {
  fprintf(stderr, "\033[31mCould not write the scene script %s\n\033[0m", path);
}

}  // namespace

OptionOutcome optionTo(OptionCall& call) {
  DriverState& state = call.state;
  // After a failed load there is no capture to describe: the scripts of an
  // earlier run stay as they are.
  const std::string nothing = nothingToWrite(state, false);
  if (!nothing.empty()) {
    fprintf(stderr, "\033[31mNo scene scripts written: %s\n\033[0m", nothing.c_str());
    countFailure(state);
    return std::nullopt;
  }
  auto associations = std::make_unique<bvhToTRI>();
  errno = 0;
  if (!bvh_loadBVHToTRIAssociationFile(call.word(1), associations.get(), &state.bvhMotion)) {
    // The scripts are still written; say why they hold no associations.
    const int error = errno;
    fprintf(stderr,
            "\033[33m%s: %s: the scene scripts are written without joint associations\n\033[0m",
            call.word(1), error != 0 ? std::strerror(error) : "not readable");
  }

  const char* triScript = state.toSceneFileTRI.c_str();
  if (!prepareDirectoryOf(triScript)) {
    countFailure(state);
  } else if (!dumpBVHToTrajectoryParserTRI(triScript, &state.bvhMotion, associations.get(), 1,
                                           0)) {
    reportUnwrittenScript(triScript);
    countFailure(state);
  }
  if (!dumpBVHToTrajectoryParserPrimitives(call.word(2), &state.bvhMotion)) {
    reportUnwrittenScript(call.word(2));
    countFailure(state);
  }
  return std::nullopt;
}
