#include "MotionCaptureLoader/import/fromBVH_parallelFrames.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/import/bvhFramesArriving.h"
#include "MotionCaptureLoader/import/fromBVH.h"
#include "MotionCaptureLoader/import/fromBVH_frameText.h"
#include "PThreadWorkerPool/blockWorkerPool.h"
#include "TrajectoryParser/InputParser_C.h"

namespace bvhReader {

namespace {

// The frame lines are read on several threads once the text after the first
// frame line is this long; a shorter one is read faster on one.
constexpr std::size_t kParallelFrameTextBytes = 256 * 1024;
// The least text each thread takes.
constexpr std::size_t kFrameTextBytesPerThread = 64 * 1024;
// The pieces are handed out to the threads as they become free: many more
// pieces than threads, so that a thread slowed down by other work on its
// processor leaves its share of the later pieces to the others.
constexpr std::size_t kFrameTextBytesPerPiece = 256 * 1024;

// What one thread found in its piece of the frame lines.
struct FramePiece {
  const char* first = nullptr;  // a line start
  const char* end = nullptr;    // a line start, or the end of the text
  unsigned long long firstLine = 0;  // index of its first line among the frame lines
  unsigned long long lines = 0;      // lines that start in the piece
  // The first line that is not a plain frame line of the declared frames
  // (index among the frame lines, and where it starts); all of them when none.
  unsigned long long stoppedAtLine = ~0ull;
  const char* stoppedAt = nullptr;
  // The number words of the frames kept (those before stoppedAtLine) that
  // are not wholly finite numbers: how many, and the first of them with the
  // index of its line among the frame lines.
  unsigned long long oddNumbers = 0;
  unsigned long long firstOddLine = 0;
  const char* firstOdd = nullptr;
  const char* firstOddEnd = nullptr;
};

unsigned long long countLines(const char* first, const char* end) {
  unsigned long long lines = 0;
  for (const char* p = first; p < end;) {
    const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    lines++;
    if (newline == nullptr) break;
    p = static_cast<const char*>(newline) + 1;
  }
  return lines;
}

// Reads the piece's lines as frames firstLine + i of those still to come
// (`frames` points at the first of them, `storableFrames` of them have
// room), up to its first line that is anything else: a line without a word,
// one that may be a keyword, one with another count of numbers, one beyond
// the declared frames. The frames before that line hold exactly what the
// one-thread scan stores.
void readFramePiece(FramePiece& piece, float* frames, unsigned int perFrame,
                    unsigned long long storableFrames, const char* textEnd) {
  const char* p = piece.first;
  unsigned long long line = piece.firstLine;
  while (p < piece.end) {
    const char* word = p;
    while (word < textEnd && *word != '\n' && isMotionDelimiter(*word)) word++;
    if (line >= storableFrames || word == textEnd || *word == '\n' || *word == 'F') break;
    float* const frame = frames + line * perFrame;
    unsigned int count = 0;
    OddNumberWords odd;
    const char* const stop = readFrameNumbers<true>(word, textEnd, frame, perFrame, &count, &odd);
    if (count != perFrame) break;
    if (odd.count != 0) {
      if (piece.oddNumbers == 0) {
        piece.firstOddLine = line;
        piece.firstOdd = odd.first;
        piece.firstOddEnd = odd.firstEnd;
      }
      piece.oddNumbers += odd.count;
    }
    p = endOfLine(stop, textEnd);
    line++;
  }
  // A piece whose lines end elsewhere than where they were counted is read
  // again by the one-thread scan from its start.
  if (p >= piece.end && line - piece.firstLine != piece.lines) {
    piece.stoppedAtLine = piece.firstLine;
    piece.stoppedAt = piece.first;
    piece.oddNumbers = 0;
    return;
  }
  if (p < piece.end) {
    piece.stoppedAtLine = line;
    piece.stoppedAt = p;
  }
}

}  // namespace

// The frame lines from `from` (the start of the first frame line that has no
// frame stored yet) read on up to `threads` threads, bit for bit as the
// one-thread scan reads them: the text is cut into pieces at line starts,
// the lines of each piece counted so that every line knows its frame, and the
// pieces read side by side. Everything up to the first line that is not a
// plain frame line is then kept (counted as frames and lines read); the frames
// after it are cleared again. Returns where the one-thread scan goes on.
const char* readFrameLinesInParallel(BVH_MotionCapture* bvhMotion, const char* from,
                                     const char* end, BVHTextReader* file) {
  const unsigned int threads = file != nullptr ? file->threads : 1;
  const unsigned int perFrame = bvhMotion->numberOfValuesPerFrame;
  const std::size_t bytes = static_cast<std::size_t>(end - from);
  if (threads <= 1 || perFrame == 0 || bytes < kParallelFrameTextBytes) return from;
  const unsigned long long held =
      std::min<unsigned long long>(bvhMotion->motionValuesSize, bvhMotion->motionValues.size()) /
      perFrame;
  const unsigned long long declared = std::min<unsigned long long>(bvhMotion->numberOfFrames, held);
  const unsigned long long done = bvhMotion->numberOfFramesEncountered;
  if (declared <= done) return from;
  const unsigned long long storableFrames = declared - done;
  float* const frames = bvhMotion->motionValues.data() + done * perFrame;

  const std::size_t threadCount =
      std::min<std::size_t>(threads, std::max<std::size_t>(1, bytes / kFrameTextBytesPerThread));
  const std::size_t pieceCount = std::max(threadCount, bytes / kFrameTextBytesPerPiece);
  std::vector<FramePiece> pieces(pieceCount);
  const char* start = from;
  for (std::size_t k = 0; k < pieceCount; k++) {
    pieces[k].first = start;
    const char* cut = k + 1 == pieceCount ? end : from + bytes / pieceCount * (k + 1);
    if (cut < start) cut = start;
    if (cut < end) {
      const void* newline = std::memchr(cut, '\n', static_cast<std::size_t>(end - cut));
      cut = newline != nullptr ? static_cast<const char*>(newline) + 1 : end;
    }
    pieces[k].end = cut;
    start = cut;
  }
  std::unique_ptr<blockWorkerPool> ownPool;
  if (file->pool == nullptr)
    ownPool = std::make_unique<blockWorkerPool>(static_cast<unsigned int>(threadCount));
  blockWorkerPool& pool = file->pool != nullptr ? *file->pool : *ownPool;
  // The frames are handed over as they are read when they are the whole
  // motion into storage of exactly its size: then nothing after this read
  // changes a frame it kept, nor the storage. Each piece read adds the
  // frames of the pieces before the first one not read yet; a piece that
  // stopped early ends the handing over (the one-thread scan goes on there).
  bvhFramesArriving* const arriving = file->arriving;
  const bool handing =
      arriving != nullptr && done == 0 && storableFrames == bvhMotion->numberOfFrames &&
      bvhMotion->motionValuesSize == bvhMotion->motionValues.size() &&
      bvhMotion->motionValues.size() ==
          static_cast<std::size_t>(bvhMotion->numberOfFrames) * perFrame;
  std::mutex piecesMutex;
  std::vector<unsigned char> pieceRead(pieceCount, 0);
  std::size_t nextUnread = 0;  // the first piece not read, or stopped, of the leading ones
  if (handing) arriving->start(bvhMotion->numberOfFrames);
  pool.run(pieceCount, [&](std::size_t k, unsigned int) {
    pieces[k].lines = countLines(pieces[k].first, pieces[k].end);
  });
  for (std::size_t k = 1; k < pieceCount; k++)
    pieces[k].firstLine = pieces[k - 1].firstLine + pieces[k - 1].lines;
  pool.run(pieceCount, [&](std::size_t k, unsigned int) {
    readFramePiece(pieces[k], frames, perFrame, storableFrames, end);
    if (!handing) return;
    std::lock_guard<std::mutex> lock(piecesMutex);
    pieceRead[k] = 1;
    if (pieces[k].stoppedAtLine != ~0ull) {
      arriving->revoke();
      return;
    }
    while (nextUnread < pieceCount && pieceRead[nextUnread] != 0 &&
           pieces[nextUnread].stoppedAtLine == ~0ull)
      nextUnread++;
    const unsigned long long ready = nextUnread < pieceCount ? pieces[nextUnread].firstLine
                                                             : pieces.back().firstLine + pieces.back().lines;
    arriving->publish(static_cast<unsigned int>(std::min(ready, storableFrames)));
  });

  const char* resume = end;
  unsigned long long kept = pieces.back().firstLine + pieces.back().lines;
  for (const FramePiece& piece : pieces) {
    if (piece.stoppedAtLine < kept) {
      kept = piece.stoppedAtLine;
      resume = piece.stoppedAt;
    }
  }
  if (handing && (kept != storableFrames || resume != end)) arriving->revoke();
  // Frames read after the first other line may belong elsewhere: the
  // one-thread scan finds their place again, and every frame it does not
  // fill stays cleared, as it would have been.
  if (kept < storableFrames)
    std::fill(frames + kept * perFrame, frames + storableFrames * perFrame, 0.0f);
  // The odd number words of the kept frames, noted in the order of the
  // pieces: the count and the first word do not depend on the cut.
  const unsigned int linesBefore = bvhMotion->linesParsed;
  for (const FramePiece& piece : pieces) {
    if (piece.firstLine >= kept) break;
    if (piece.oddNumbers == 0) continue;
    const std::string_view word(piece.firstOdd,
                                static_cast<std::size_t>(piece.firstOddEnd - piece.firstOdd));
    bvhTextReaderNoteOddNumbers(file, piece.oddNumbers,
                                linesBefore + 1 + static_cast<unsigned int>(piece.firstOddLine),
                                word, InputParser_RealRule(word));
  }
  bvhMotion->numberOfFramesEncountered += static_cast<unsigned int>(kept);
  bvhMotion->linesParsed += static_cast<unsigned int>(kept);
  return resume;
}

}  // namespace bvhReader
