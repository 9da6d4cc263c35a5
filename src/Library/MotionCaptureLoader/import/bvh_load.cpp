// The load of a BVH text: the file read into memory, the passes of the
// reader over it, and the check of the capture it leaves.
#include "MotionCaptureLoader/import/bvh_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/bvh_loader_messages.h"
#include "MotionCaptureLoader/import/bvhFramesArriving.h"
#include "MotionCaptureLoader/import/bvhFileBytes.h"
#include "MotionCaptureLoader/import/fromBVH.h"
#include "MotionCaptureLoader/import/largePages.h"
#include "PThreadWorkerPool/blockWorkerPool.h"

namespace {

// A text is read on several threads once it is this long.
constexpr std::size_t kTextBytesForThreads = 256 * 1024;
// The pieces in which the threads look through a text.
constexpr std::size_t kTextPieceBytes = 1024 * 1024;

// Whether [first, last) of `text` holds a carriage return that no line feed
// follows (the byte after `last` may be that line feed).
bool hasBareCarriageReturnIn(std::span<const char> text, std::size_t first, std::size_t last) {
  const char* p = text.data() + first;
  const char* const pieceEnd = text.data() + last;
  const char* const end = text.data() + text.size();
  while (p < pieceEnd) {
    const void* found = std::memchr(p, '\r', static_cast<std::size_t>(pieceEnd - p));
    if (found == nullptr) return false;
    p = static_cast<const char*>(found) + 1;
    if (p == end || *p != '\n') return true;
  }
  return false;
}

// Whether `text` holds a carriage return that no line feed follows. With a
// pool, a long text is looked through in pieces side by side, which also has
// the pages of a mapped file come in on every thread rather than on the first
// one to read them.
bool hasBareCarriageReturn(std::span<const char> text, blockWorkerPool* pool) {
  if (pool == nullptr || text.size() < kTextBytesForThreads)
    return hasBareCarriageReturnIn(text, 0, text.size());
  const std::size_t pieces = (text.size() + kTextPieceBytes - 1) / kTextPieceBytes;
  std::vector<unsigned char> found(pieces, 0);
  pool->run(pieces, [&](std::size_t piece, unsigned int) {
    const std::size_t first = piece * kTextPieceBytes;
    const std::size_t last = std::min(text.size(), first + kTextPieceBytes);
    found[piece] = hasBareCarriageReturnIn(text, first, last) ? 1 : 0;
  });
  return std::find(found.begin(), found.end(), 1) != found.end();
}

// One warning for the number words of a loaded text that are not wholly a
// finite number: they were read as the number rule reads them (0 for "inf",
// "nan" and "abc", infinity for "1e400"), and the capture keeps them so.
void warnAboutOddNumbers(const BVHTextReader& reader, const std::string& fileName) {
  if (reader.oddNumbers == 0) return;
  const char* const name = fileName.empty()       ? "the text"
                           : fileName == "-"      ? "standard input"
                                                  : fileName.c_str();
  if (reader.oddNumbers == 1) {
    fprintf(bvh_messageStream(),
            "\033[33m%s: 1 value is not a finite number: the word %s at line %u, read as %g\n\033[0m",
            name, reader.firstOddNumber.c_str(), reader.firstOddNumberLine,
            static_cast<double>(reader.firstOddNumberValue));
  } else {
    fprintf(bvh_messageStream(),
            "\033[33m%s: %llu values are not finite numbers; the first is the word %s at line %u, "
            "read as %g\n\033[0m",
            name, reader.oddNumbers, reader.firstOddNumber.c_str(), reader.firstOddNumberLine,
            static_cast<double>(reader.firstOddNumberValue));
  }
}

// What a load that hands its frames over runs beside the reader.
struct frameHandOver {
  bvhFramesArriving* arriving = nullptr;
  const std::function<void()>* afterHeader = nullptr;
  const std::function<void()>* whileReading = nullptr;
};

// The motion pass on a thread of its own, its messages kept and written
// where the calling thread would have written them, while the calling thread
// runs whileReading; afterHeader runs before it starts.
int readMotionHandingOverFrames(BVH_MotionCapture* bvhMotion, BVHTextReader* reader,
                                const frameHandOver& handOver) {
  bvhFramesArriving& arriving = *handOver.arriving;
  (*handOver.afterHeader)();
  reader->arriving = &arriving;
  int result = 0;
  std::string messages;
  // A failure of the motion pass is the load's: the frames are revoked, so
  // that the user stops reading them, and it is passed on from the calling
  // thread once both have ended (on the motion's own thread nothing could
  // catch it, and the run would end with the dataset's files held).
  std::exception_ptr motionFailure;
  const auto motionPass = [&] {
    try {
      BVHCollectedMessages collected;
      result = readBVHMotion(bvhMotion, reader);
      messages = collected.text();
    } catch (...) {
      motionFailure = std::current_exception();
      arriving.revoke();
    }
    arriving.finish();
  };
  std::thread motion;
  try {
    motion = std::thread(motionPass);
  } catch (const std::system_error&) {
    motionPass();  // no thread to be had: one after the other
  }
  try {
    (*handOver.whileReading)();
  } catch (...) {
    if (motion.joinable()) {
      arriving.revoke();
      motion.join();
    }
    throw;
  }
  if (motion.joinable()) motion.join();
  reader->arriving = nullptr;
  if (motionFailure) std::rethrow_exception(motionFailure);
  std::fwrite(messages.data(), 1, messages.size(), bvh_messageStream());
  return result;
}

// The passes over one text, into a capture whose scale and file name are set.
int loadText(std::span<const char> text, BVH_MotionCapture* bvhMotion, BVH_LoadStatus* status,
             bool traceHeader, unsigned int threads, blockWorkerPool* pool,
             const frameHandOver* handOver = nullptr) {
  // Editors that save text as UTF-8 may start it with a byte-order mark,
  // which is no part of the HIERARCHY line.
  static constexpr char kByteOrderMark[] = {'\xEF', '\xBB', '\xBF'};
  if (text.size() >= 3 && std::equal(text.begin(), text.begin() + 3, kByteOrderMark))
    text = text.subspan(3);
  // The reader splits lines at line feeds and takes a carriage return before
  // one as part of the line end. A text that also ends lines with a carriage
  // return alone (older Mac editors, a mix of tools) is read through a copy
  // in which each such return is a line feed, so that every line end counts.
  std::string lineFeedsOnly;
  if (hasBareCarriageReturn(text, pool)) {
    lineFeedsOnly.assign(text.begin(), text.end());
    for (std::size_t i = 0; i < lineFeedsOnly.size(); i++)
      if (lineFeedsOnly[i] == '\r' && (i + 1 == lineFeedsOnly.size() || lineFeedsOnly[i + 1] != '\n'))
        lineFeedsOnly[i] = '\n';
    text = std::span<const char>(lineFeedsOnly.data(), lineFeedsOnly.size());
  }
  BVHTextReader reader;
  bvhTextReaderStart(&reader, text);
  reader.trace = traceHeader;
  reader.threads = threads;
  reader.pool = pool;
  // A load always starts counting frames anew, even into a capture that
  // already held a motion.
  bvhMotion->numberOfFramesEncountered = 0;
  // A selection names joints of the skeleton it was made on; the new one
  // starts without any.
  bvhMotion->selectedJoints = {};
  bvhMotion->hideSelectedJoints = {};
  bvhMotion->selectionIncludesEndSites = 0;
  bvhMotion->numberOfJointsWeWantToSelect = 0;

  int result = 0;
  if (readBVHHeader(bvhMotion, &reader)) {
    bvh_updateJointNameHashes(bvhMotion);
    result = handOver != nullptr ? readMotionHandingOverFrames(bvhMotion, &reader, *handOver)
                                 : readBVHMotion(bvhMotion, &reader);
  } else if (handOver != nullptr) {
    handOver->arriving->finish();
  }
  if (!result) {
    // A failed load stored no frames of this file, and the frames of an
    // earlier one do not fit the tables it replaced: the capture holds none.
    bvhMotion->motionValues = {};
    bvhMotion->motionValuesSize = 0;
    bvhMotion->numberOfFrames = 0;
    bvhMotion->numberOfFramesEncountered = 0;
    // Every refusal records its reason; a pass that answered 0 without one
    // met a text that is not BVH.
    if (reader.status.failure == BVH_LOAD_SUCCEEDED) {
      reader.status.failure = BVH_LOAD_NOT_BVH;
      reader.status.detail = "no hierarchy and motion could be read";
    }
  } else {
    reader.status = BVH_LoadStatus{};
  }
  // Whatever the file held, the capture that the load leaves must be usable.
  const int consistent = bvh_confirmInvariants(
      bvhMotion, "bvh_loadBVH",
      result ? BVH_InvariantScope::afterCompleteLoad : BVH_InvariantScope::anyTime);
  if (result && !consistent) {
    result = 0;
    reader.status.failure = BVH_LOAD_MALFORMED;
    reader.status.detail = "the capture read from it is inconsistent";
  }
  if (result) warnAboutOddNumbers(reader, bvhMotion->fileName);
  if (status != nullptr) *status = std::move(reader.status);
  return result;
}

}  // namespace

namespace {

int loadFile(const char* filename, BVH_MotionCapture* bvhMotion, float scaleWorld,
             BVH_LoadStatus* status, bool traceHeader, unsigned int threads,
             const frameHandOver* handOver) {
  if (filename == nullptr || bvhMotion == nullptr) {
    if (handOver != nullptr) handOver->arriving->finish();
    return 0;
  }
  bvhMotion->scaleWorld = scaleWorld;
  BVHFileBytes file;
  // A file that cannot be read fails the load without a message; the reason
  // goes to the caller. The pages of a file read on several threads come in
  // on all of them.
  const bool onThreads = threads > 1;
  if (!bvh_readWholeFile(filename, &file, status, kLargestBVHFileBytes, !onThreads)) {
    if (handOver != nullptr) handOver->arriving->finish();
    return 0;
  }
  bvhMotion->fileName = filename;
  // A long text is read on one set of threads through all the passes, which
  // also give a mapped file's pages back side by side at the end; no more
  // threads than the processors the process may run on, which more could
  // only take turns on.
  std::unique_ptr<blockWorkerPool> pool;
  if (onThreads && file.size >= kTextBytesForThreads)
    pool = std::make_unique<blockWorkerPool>(std::min(threads, blockWorkerPoolAvailableCores()));
  const int result =
      loadText(file.bytes(), bvhMotion, status, traceHeader, threads, pool.get(), handOver);
  if (pool != nullptr && file.mapping.mapped())
    bvh_releaseMappedPagesOnThreads(file.mapping.data(), file.size, *pool);
  return result;
}

}  // namespace

int bvh_loadBVH(const char* filename, BVH_MotionCapture* bvhMotion, float scaleWorld,
                BVH_LoadStatus* status, bool traceHeader, unsigned int threads) {
  return loadFile(filename, bvhMotion, scaleWorld, status, traceHeader, threads, nullptr);
}

int bvh_loadBVHHandingOverFrames(const char* filename, BVH_MotionCapture* bvhMotion,
                                 float scaleWorld, BVH_LoadStatus* status, unsigned int threads,
                                 bvhFramesArriving& arriving,
                                 const std::function<void()>& afterHeader,
                                 const std::function<void()>& whileReading) {
  const frameHandOver handOver{&arriving, &afterHeader, &whileReading};
  return loadFile(filename, bvhMotion, scaleWorld, status, false, threads, &handOver);
}

int bvh_loadBVHFromMemory(std::span<const char> text, BVH_MotionCapture* bvhMotion,
                          float scaleWorld, BVH_LoadStatus* status, bool traceHeader,
                          unsigned int threads) {
  if (bvhMotion == nullptr) return 0;
  bvhMotion->scaleWorld = scaleWorld;
  bvhMotion->fileName.clear();
  std::unique_ptr<blockWorkerPool> pool;
  if (threads > 1 && text.size() >= kTextBytesForThreads)
    pool = std::make_unique<blockWorkerPool>(std::min(threads, blockWorkerPoolAvailableCores()));
  return loadText(text, bvhMotion, status, traceHeader, threads, pool.get());
}

std::string bvh_loadFailureText(const BVH_LoadStatus& status) {
  const auto withDetail = [&](const char* what) {
    return status.detail.empty() ? std::string(what) : std::string(what) + ": " + status.detail;
  };
  switch (status.failure) {
    case BVH_LOAD_SUCCEEDED:
      return "loaded";
    case BVH_LOAD_NOT_FOUND:
    case BVH_LOAD_NOT_READABLE:
      if (status.systemError != 0) return std::strerror(status.systemError);
      return withDetail(status.failure == BVH_LOAD_NOT_FOUND ? "not found" : "not readable");
    case BVH_LOAD_NOT_BVH:
      return withDetail("not a BVH file");
    case BVH_LOAD_MALFORMED:
      if (status.line == 0) return withDetail("malformed");
      return withDetail(("malformed at line " + std::to_string(status.line)).c_str());
    case BVH_LOAD_TOO_LARGE:
      return withDetail("too large");
    case BVH_LOAD_OUT_OF_MEMORY:
      return withDetail("out of memory");
  }
  return "unknown failure";
}
