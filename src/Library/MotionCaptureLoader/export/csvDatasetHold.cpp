#include "MotionCaptureLoader/export/csvDatasetHold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <string>

namespace {

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool writeAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t done = ::write(descriptor, text.data(), text.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

bool lockExclusive(int descriptor) {
  int result;
  do {
    result = ::flock(descriptor, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool cutTo(int descriptor, off_t length) {
  int result;
  do {
    result = ::ftruncate(descriptor, length);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Gives the unnamed file its name, when the name is free.
bool nameFile(int descriptor, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void release(csvDatasetHold& hold) {
  for (csvDatasetHold::heldFile& file : hold.files) {
    if (file.descriptor < 0) continue;
    ::flock(file.descriptor, LOCK_UN);
    ::close(file.descriptor);
    file.descriptor = -1;
  }
}

// Whether file `k` of the hold can still be held; marks the hold failed if not.
bool slotFree(csvDatasetHold& hold, unsigned int k) {
  if (k < std::size(hold.files) && hold.files[k].descriptor < 0) return true;
  hold.failed = true;
  return false;
}

// Keeps `descriptor` as file `k` of the hold when `ready`; otherwise closes
// it (when open) and marks the hold failed.
bool keep(csvDatasetHold& hold, unsigned int k, const std::string& name, bool ready,
          int descriptor, bool unnamed, off_t sizeAtStart) {
  if (!ready) {
    if (descriptor >= 0) ::close(descriptor);
    hold.failed = true;
    return false;
  }
  csvDatasetHold::heldFile& file = hold.files[k];
  file.name = name;
  file.descriptor = descriptor;
  file.unnamed = unnamed;
  file.sizeAtStart = sizeAtStart;
  return true;
}

}  // namespace

csvDatasetHold::~csvDatasetHold() { csvDatasetHoldTakeBack(*this); }

bool csvDatasetHoldCreate(csvDatasetHold& hold, unsigned int k, const std::string& name,
                          std::string_view header) {
  if (!slotFree(hold, k)) return false;
  int descriptor;
  do {
    descriptor = ::open(directoryOf(name).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  const bool ready = descriptor >= 0 && writeAll(descriptor, header) &&
                     ::fcntl(descriptor, F_SETFL, O_APPEND) == 0;
  return keep(hold, k, name, ready, descriptor, true, static_cast<off_t>(header.size()));
}

bool csvDatasetHoldExisting(csvDatasetHold& hold, unsigned int k, const std::string& name) {
  if (!slotFree(hold, k)) return false;
  int descriptor;
  do {
    descriptor = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  struct stat status;
  const bool ready =
      descriptor >= 0 && lockExclusive(descriptor) && ::fstat(descriptor, &status) == 0;
  return keep(hold, k, name, ready, descriptor, false, ready ? status.st_size : 0);
}

int csvDatasetHoldDescriptor(const csvDatasetHold& hold, unsigned int k) {
  return k <= 2 ? hold.files[k].descriptor : -1;
}

bool csvDatasetHoldCommit(csvDatasetHold& hold) {
  if (hold.failed) {
    csvDatasetHoldTakeBack(hold);
    return false;
  }
  // A new file is locked before it has a name, so that from the moment it
  // is seen nobody else appends to it before it is released.
  for (csvDatasetHold::heldFile& file : hold.files)
    if (file.descriptor >= 0 && file.unnamed && !lockExclusive(file.descriptor)) {
      csvDatasetHoldTakeBack(hold);
      return false;
    }
  if (hold.makeCameraFile &&
      datasetCameraFileAgree(hold.cameraFileName, hold.cameraDescription, hold.datasetLabel,
                             true) != datasetCameraFileCheck::agrees) {
    csvDatasetHoldTakeBack(hold);
    return false;
  }
  for (csvDatasetHold::heldFile& file : hold.files) {
    if (file.descriptor < 0 || !file.unnamed) continue;
    if (!nameFile(file.descriptor, file.name)) {
      csvDatasetHoldTakeBack(hold);
      return false;
    }
    file.named = true;
  }
  for (csvDatasetHold::heldFile& file : hold.files) file.unnamed = false;
  release(hold);
  return true;
}

void csvDatasetHoldTakeBack(csvDatasetHold& hold) {
  for (csvDatasetHold::heldFile& file : hold.files) {
    if (file.descriptor < 0) continue;
    // An unnamed file vanishes when closed; every other one (an existing
    // file, or a new one named already) is cut back under its lock.
    if (!file.unnamed || file.named) cutTo(file.descriptor, file.sizeAtStart);
  }
  release(hold);
}
