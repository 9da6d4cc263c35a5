#include "MotionCaptureLoader/export/bvh_export.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/export/atomicFile.h"
#include "MotionCaptureLoader/export/csvDatasetHold.h"
#include "MotionCaptureLoader/import/bvhFramesArriving.h"
#include "MotionCaptureLoader/export/bvh_to_coco.h"
#include "MotionCaptureLoader/export/bvh_to_npz.h"
#include "MotionCaptureLoader/export/bvh_to_svg.h"
#include "MotionCaptureLoader/export/datasetCamera.h"
#include "MotionCaptureLoader/export/datasetCameraFile.h"
#include "MotionCaptureLoader/export/datasetKeypoints.h"
#include "MotionCaptureLoader/export/dumpFrameBlocks.h"
#include "PThreadWorkerPool/blockWorkerPool.h"

namespace {

std::string textOrEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// "D/%06u.svg" for frame fID, built into a reused name.
void buildSVGFilename(std::string& name, const std::string& directory, unsigned int fID) {
  char number[16];
  const int length = std::snprintf(number, sizeof(number), "%06u", fID);
  name.assign(directory);
  name.push_back('/');
  if (length > 0) name.append(number, static_cast<std::size_t>(length));
  name.append(".svg");
}

// A one-line progress indicator on standard error, shown only on a terminal so
// that logs and pipes receive exactly the dump's messages; it is cleared
// before the statistics.
class dumpProgress {
 public:
  explicit dumpProgress(unsigned int totalFrames)
      : total(totalFrames), shown(::isatty(STDERR_FILENO) == 1),
        start(std::chrono::steady_clock::now()), lastUpdate(start) {}

  void frameDone(unsigned int framesDone) {
    if (!shown || (framesDone & 63u) != 0) return;
    const auto now = std::chrono::steady_clock::now();
    // The first update comes at once, the later ones five times a second.
    if (written && now - lastUpdate < std::chrono::milliseconds(200)) return;
    lastUpdate = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double rate = seconds > 0 ? framesDone / seconds : 0.0;
    std::fprintf(stderr, "\r%u/%u frames, %.0f frames/s\033[K", framesDone, total, rate);
    written = true;
  }

  void clear() {
    if (written) std::fprintf(stderr, "\r\033[K");
    written = false;
  }

 private:
  unsigned int total;
  bool shown;
  bool written = false;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastUpdate;
};

}  // namespace

void bvh_printDumpStatistics(const filteringResults* filterStats, unsigned int numberOfFrames,
                             int useCSV_2D_Output, int useCSV_3D_Output, int useCSV_BVH_Output,
                             unsigned int occlusions) {
  if (filterStats == nullptr) return;
  if (filterStats->visibleJoints != 0 || filterStats->invisibleJoints != 0) {
    // Share of the joints written to the 2D file that could be seen: not
    // occluded, in front of the camera, finite.
    const double counted = static_cast<double>(filterStats->visibleJoints) +
                           static_cast<double>(filterStats->invisibleJoints);
    std::fprintf(stderr, "Joint Visibility = %0.2f %%\n",
                 static_cast<double>(filterStats->visibleJoints) / counted * 100.0);
  }
  std::fprintf(stderr, "CSV Outputs: 2D:%d, 3D:%d, BVH:%d\n", useCSV_2D_Output, useCSV_3D_Output,
               useCSV_BVH_Output);
  std::fprintf(stderr, "Joints : %u invisible / %u visible ", filterStats->invisibleJoints,
               filterStats->visibleJoints);
  std::fprintf(stderr, occlusions ? "(occlusions enabled)\n" : "(occlusions disabled)\n");
  std::fprintf(stderr, "Regular camera position rendering\n");
  std::fprintf(stderr, "Filtered out CSV poses : %u\n", filterStats->filteredOutCSVPoses);
  std::fprintf(stderr, "Filtered behind camera : %u\n", filterStats->filteredOutCSVBehindPoses);
  std::fprintf(stderr, "Filtered out of camera frame : %u\n", filterStats->filteredOutCSVOutPoses);
  if (numberOfFrames == 0) return;
  // Frames that could not be projected, or whose rows could not be written,
  // are not in the dataset either.
  if (filterStats->framesNotWritten != 0)
    std::fprintf(stderr, "Not written (lost to a failed write) : %u\n",
                 filterStats->framesNotWritten);
  const std::uint64_t left = std::uint64_t{filterStats->filteredOutCSVPoses} +
                             filterStats->framesNotProjected + filterStats->framesNotWritten;
  const unsigned int used =
      left < numberOfFrames ? numberOfFrames - static_cast<unsigned int>(left) : 0;
  float usedPercentage = static_cast<float>(used);
  usedPercentage = usedPercentage * 100.0f;
  usedPercentage = usedPercentage / static_cast<float>(numberOfFrames);
  const bool empty = usedPercentage == 0.0f;
  if (empty) std::fprintf(stderr, "\033[31m----------------\n----------------\n----------------\n");
  std::fprintf(stderr, "Used %0.2f%% of dataset\n", static_cast<double>(usedPercentage));
  if (empty) std::fprintf(stderr, "----------------\n----------------\n----------------\n\033[0m");
}

namespace {

// Set by SIGINT, SIGTERM and SIGHUP during a dump; the frame loop stops at
// the next frame, so that the rows of the frames done go out together.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) { stopRequested = 1; }

// Catches the three signals for the duration of a dump and restores what was
// there before; a signal the run was started to ignore (nohup) stays ignored.
class stopSignalsDuringDump {
 public:
  stopSignalsDuringDump() {
    stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // A write or a lock that a signal interrupts goes on, so that the
    // batch in progress ends whole.
    action.sa_flags = SA_RESTART;
    for (std::size_t k = 0; k < std::size(signals); k++) {
      installed[k] = false;
      if (::sigaction(signals[k], nullptr, &previous[k]) != 0) continue;
      if (previous[k].sa_handler == SIG_IGN) continue;
      installed[k] = ::sigaction(signals[k], &action, nullptr) == 0;
    }
  }
  stopSignalsDuringDump(const stopSignalsDuringDump&) = delete;
  stopSignalsDuringDump& operator=(const stopSignalsDuringDump&) = delete;
  ~stopSignalsDuringDump() {
    for (std::size_t k = 0; k < std::size(signals); k++)
      if (installed[k]) ::sigaction(signals[k], &previous[k], nullptr);
  }
  static bool stopped() { return stopRequested != 0; }

 private:
  static constexpr int signals[3] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous[3] {};
  bool installed[3] = {false, false, false};
};

// What the writers of a dump share: the frame at hand, the dataset whose
// three CSV files go out together, and the drawings' buffers.
struct dumpOutputs {
  const BVH_MotionCapture* mc = nullptr;
  const BVH_Transform* transform = nullptr;
  const simpleRenderer* renderer = nullptr;
  filteringResults* filterStats = nullptr;
  unsigned int fID = 0;
  std::string directory;
  csvDatasetWriter csv;
  // The rows are formatted and written on the writer's worker thread while
  // the next frames are worked out.
  bool queueCSVRows = false;
  std::string svgFilename;
  std::string svgDocument;
  unsigned int svgDrawn = 0;  // drawings written
  unsigned int svgLost = 0;   // drawings that could not be written
  int svgFirstError = 0;      // errno of the first drawing that could not be written
  // The training formats: the keypoints they describe, the values of the
  // frame at hand (worked out once for both), and their writers.
  std::string datasetName;  // the base name without ".csv"
  bool drawingsNamed = false;  // images are the frames' SVG drawings
  datasetKeypointList keypoints;
  datasetKeypointFrame keypointFrame;
  long long keypointFrameOf = -1;  // the frame keypointFrame holds
  std::string imageName;
  const datasetDescription* description = nullptr;  // the dataset's camera file
  bool csvRefused = false;  // the CSV files take no rows: nor do the formats
  cocoDatasetWriter coco;
  npzDatasetWriter npz;
};

// The outputs the command line asked for.
struct dumpRequest {
  int convertToCSV = 0;
  int convertToSVG = 0;
  dumpDatasetFormats formats;
};

// One output of the dump. `start` runs once before the first frame (0 when
// the output cannot be written at all), `append` once per frame it takes and
// `finish` once at the end, giving how much of its output was lost.
struct dumpWriter {
  bool (*wanted)(const dumpRequest&);
  bool acceptedFramesOnly;  // only frames the pose filters keep
  int (*start)(dumpOutputs&);
  void (*append)(dumpOutputs&);
  unsigned int (*finish)(dumpOutputs&);
};

bool wantsCSV(const dumpRequest& request) { return request.convertToCSV != 0; }
bool wantsSVG(const dumpRequest& request) { return request.convertToSVG != 0; }
bool wantsCOCO(const dumpRequest& request) {
  return request.convertToCSV != 0 && request.formats.coco;
}
bool wantsNPZ(const dumpRequest& request) {
  return request.convertToCSV != 0 && request.formats.npz;
}

template <unsigned int k>
int startCSV(dumpOutputs& out) {
  return csvDatasetWriterStartFile(out.csv, out.mc, k);
}

// The keypoints of the frame at hand, worked out for the first output that
// asks for them.
const datasetKeypointFrame& keypointsOfFrame(dumpOutputs& out) {
  if (out.keypointFrameOf != static_cast<long long>(out.fID)) {
    datasetComputeKeypointFrame(out.keypoints, out.mc, out.transform, out.renderer,
                                out.keypointFrame);
    out.keypointFrameOf = out.fID;
  }
  return out.keypointFrame;
}

template <unsigned int k>
void appendCSV(dumpOutputs& out) {
  // With a keypoint layout the 2D and 3D rows take the keypoints the
  // training formats take, worked out once for the frame.
  std::span<const keypointPosition> keypoints;
  if (k != CSV_BVH && out.keypoints.byLayout) keypoints = keypointsOfFrame(out).positions;
  if (out.queueCSVRows)
    csvDatasetWriterQueueRow(out.csv, k, out.mc, out.transform, out.renderer, out.fID,
                             out.filterStats, keypoints);
  else
    csvDatasetWriterAppendRow(out.csv, k, out.mc, out.transform, out.renderer, out.fID,
                              out.filterStats, keypoints);
}
template <unsigned int k>
unsigned int finishCSV(dumpOutputs& out) {
  if (out.csv.rowsLostIn[k] != 0 && out.csv.lostReason[k].empty())
    std::fprintf(stderr, "\033[31mCould not write %u rows of %s\n\033[0m", out.csv.rowsLostIn[k],
                 out.csv.filename[k].c_str());
  else if (out.csv.rowsLostIn[k] != 0)
    std::fprintf(stderr, "\033[31mCould not write %u rows of %s: %s\n\033[0m",
                 out.csv.rowsLostIn[k], out.csv.filename[k].c_str(),
                 out.csv.lostReason[k].c_str());
  return out.csv.rowsLostIn[k];
}

int startSVG(dumpOutputs&) { return 1; }
void appendSVG(dumpOutputs& out) {
  buildSVGFilename(out.svgFilename, out.directory, out.fID);
  // A symbolic link of a drawing's name is replaced, never followed out of
  // the directory.
  if (dumpBVHToSVGFrameUsingBuffer(out.svgDocument, out.svgFilename.c_str(), out.mc,
                                   out.transform, out.fID, out.renderer,
                                   atomicFileLinkRule::replaceLinkEntry))
    out.svgDrawn++;
  else if (out.svgLost++ == 0)
    out.svgFirstError = errno;
}
unsigned int finishSVG(dumpOutputs& out) {
  if (out.svgLost != 0)
    std::fprintf(stderr, "\033[31mCould not write %u of %u SVG files in %s: %s\n\033[0m",
                 out.svgLost, out.mc->numberOfFrames, out.directory.c_str(),
                 std::strerror(out.svgFirstError != 0 ? out.svgFirstError : EIO));
  return out.svgLost;
}

// The file name of the folder part of a path.
std::string lastPathPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The image of a frame: its drawing when there is one, else a name made of
// the source file and the frame index ("example_000007").
const std::string& imageNameOfFrame(dumpOutputs& out) {
  char number[16];
  const int length = std::snprintf(number, sizeof(number), "%06u", out.fID);
  const std::string digits(number, length > 0 ? static_cast<std::size_t>(length) : 0);
  if (out.drawingsNamed) {
    out.imageName = digits + ".svg";
  } else {
    std::string stem = lastPathPart(out.mc->fileName);
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".bvh") == 0)
      stem.resize(stem.size() - 4);
    out.imageName = stem + "_" + digits;
  }
  return out.imageName;
}

void reportFormatFailure(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "\033[31mCould not write %s: %s\n\033[0m", path.c_str(), reason.c_str());
}

void reportFormatLeftOut(const dumpOutputs& out, const char* extension) {
  std::fprintf(stderr,
               "\033[31mNot written: %s, as the CSV files of its dataset take no rows\n\033[0m",
               shardFileName(out.directory, out.datasetName, extension, 0).c_str());
}

// The formats hold the frames of the CSV files: none when those take no rows
// (the CSV files said why).
int startCOCO(dumpOutputs& out) {
  if (out.csvRefused || out.description == nullptr) {
    reportFormatLeftOut(out, kCOCOExtension);
    return 0;
  }
  const datasetCamera& camera = out.description->camera;
  // The camera file of the dataset, as an object of the document.
  datasetJson ossiform;
  datasetJson cameraFile =
      datasetJson::parse(datasetCameraFileText(*out.description), nullptr, false);
  ossiform["camera"] = cameraFile.is_object() ? cameraFile : datasetCameraJson(camera);
  if (cocoDatasetWriterStart(out.coco, out.directory, out.datasetName, out.keypoints, camera.width,
                             camera.height, ossiform))
    return 1;
  reportFormatFailure(shardFileName(out.directory, out.datasetName, kCOCOExtension, 0),
                      std::strerror(out.coco.document.error));
  return 0;
}
void appendCOCO(dumpOutputs& out) {
  cocoDatasetWriterAppend(out.coco, keypointsOfFrame(out), imageNameOfFrame(out), out.mc->fileName,
                          out.fID);
}
unsigned int finishCOCO(dumpOutputs& out) {
  if (!out.coco.started) return 1;  // never started; said so at the start
  if (cocoDatasetWriterFinish(out.coco)) return 0;
  reportFormatFailure(shardFileName(out.directory, out.datasetName, kCOCOExtension, 0),
                      std::strerror(out.coco.document.error));
  return 1;
}

int startNPZ(dumpOutputs& out) {
  if (out.csvRefused || out.description == nullptr) {
    reportFormatLeftOut(out, kNPZExtension);
    return 0;
  }
  if (npzDatasetWriterStart(out.npz, out.directory, out.datasetName, out.keypoints,
                            out.description->camera, out.mc->fileName, out.mc->frameTime))
    return 1;
  reportFormatFailure(shardFileName(out.directory, out.datasetName, kNPZExtension, 0),
                      npzDatasetWriterFailure(out.npz));
  return 0;
}
void appendNPZ(dumpOutputs& out) {
  npzDatasetWriterAppend(out.npz, keypointsOfFrame(out), out.fID);
}
unsigned int finishNPZ(dumpOutputs& out) {
  if (!out.npz.started) return 1;  // never started; said so at the start
  if (npzDatasetWriterFinish(out.npz)) return 0;
  reportFormatFailure(shardFileName(out.directory, out.datasetName, kNPZExtension, 0),
                      npzDatasetWriterFailure(out.npz));
  return 1;
}

// The outputs in the order in which each frame is handed to them. A new
// output format is one more row.
constexpr dumpWriter dumpWriters[] = {
    {wantsCSV, true, startCSV<0>, appendCSV<0>, finishCSV<0>},
    {wantsCSV, true, startCSV<1>, appendCSV<1>, finishCSV<1>},
    {wantsCSV, true, startCSV<2>, appendCSV<2>, finishCSV<2>},
    {wantsCOCO, true, startCOCO, appendCOCO, finishCOCO},
    {wantsNPZ, true, startNPZ, appendNPZ, finishNPZ},
    {wantsSVG, false, startSVG, appendSVG, finishSVG},
};

// The dump is far more often left without data because the body stands at
// or behind the camera than for any other reason; this says how to fix it.
//
// The depth word it names is the smallest multiple of 100 at which every
// joint of every frame, moved that far away (the word's negated tenth added
// to the root's Z), stands in front of the near plane and inside the image.
// A joint at X, Y, Z is then at depth d = -(Z + dz) and projects to
// cx + fx X / d, cy - fy Y / d, so it fits when d is at least
// fx X / (width - cx) (X > 0), fx (-X) / cx (X < 0), fy Y / cy (Y > 0) and
// fy (-Y) / (height - cy) (Y < 0).
void adviseOnFramesBehindTheCamera(const filteringResults* filterStats, const BVH_MotionCapture* mc,
                                   const simpleRenderer* renderer, BVH_Transform* transform) {
  const unsigned int numberOfFrames = mc->numberOfFrames;
  if (numberOfFrames == 0 || filterStats->filteredOutCSVBehindPoses <= numberOfFrames / 2) return;
  // The view scales world units by 0.01 before the near plane.
  const double nearest = static_cast<double>(renderer->near) / 0.01 + 1.0;
  const double right = static_cast<double>(renderer->width) - renderer->cx;
  const double bottom = static_cast<double>(renderer->height) - renderer->cy;
  double shift = 0.0;  // the largest dz that fits every joint seen so far, once one was seen
  bool seen = false;
  for (unsigned int fID = 0; fID < numberOfFrames; fID++) {
    if (!bvh_loadTransformForFrame(mc, fID, transform, 0)) continue;
    for (BVHJointID j = 0; j < mc->jointHierarchySize; j++) {
      const double x = transform->joint[j].pos3D[0];
      const double y = transform->joint[j].pos3D[1];
      const double z = transform->joint[j].pos3D[2];
      double need = nearest;
      if (x > 0 && right > 0) need = std::max(need, renderer->fx * x / right);
      if (x < 0 && renderer->cx > 0) need = std::max(need, renderer->fx * -x / renderer->cx);
      if (y > 0 && renderer->cy > 0) need = std::max(need, renderer->fy * y / renderer->cy);
      if (y < 0 && bottom > 0) need = std::max(need, renderer->fy * -y / bottom);
      const double fits = -z - need;  // dz <= this puts the joint at depth >= need
      shift = seen ? std::min(shift, fits) : fits;
      seen = true;
    }
  }
  if (!seen) return;
  // dz = -word / 10: the word is -10 dz, rounded up to a multiple of 100.
  const double word = std::max(100.0, std::ceil(-10.0 * shift / 100.0) * 100.0);
  if (!std::isfinite(word) || word > 1e12) return;
  std::fprintf(stderr,
               "\033[33mMost frames were left out because the body stands at or behind the camera: "
               "move it in front with --offsetPositionRotation 0 0 %.0f 0 0 0 (the depth at which "
               "every frame of this capture fits in the image) or place it at random with "
               "--randomize2D ...\n\033[0m",
               word);
}

constexpr unsigned int OUTPUTS = static_cast<unsigned int>(std::size(dumpWriters));

// Frames of one block of dumpInBlocks, and the blocks per thread that may be
// worked out ahead of the one whose rows are written next.
constexpr unsigned int kDumpFramesPerBlock = 64;
constexpr unsigned int kDumpBlocksPerThread = 4;

// Whether the rows of a CSV-only dump can be worked out in blocks of frames
// on several threads: more than one thread and block, rotations in degrees,
// the default camera, and rows the blocks can make (dumpFramesCanBeBlocked).
bool framesCanBeDumpedInBlocks(const BVH_MotionCapture* mc, const csvDatasetWriter& csv,
                               unsigned int threads, unsigned int encodeRotationsAsRadians,
                               unsigned int directRendering) {
  return threads > 1 && encodeRotationsAsRadians == 0 && directRendering == 0 &&
         mc->numberOfFrames > kDumpFramesPerBlock && dumpFramesCanBeBlocked(mc, csv);
}

// The frames of the CSV-only dump worked out in blocks on the pool's threads
// in one pass. Each thread takes the next block as soon as it is free, up to
// a window of blocks ahead of the one due; the blocks are handed on in frame
// order by whichever thread finishes the one due (one thread at a time, the
// others going on with later blocks meanwhile): its torso messages printed,
// its counts added and its rows appended to the files, each batch written
// when due: what the frame-by-frame loop prints, counts and writes. A stop
// signal ends the taking of blocks; the blocks before the first one not
// taken are handed on. Returns the frames done.
unsigned int dumpInBlocks(dumpOutputs& out, unsigned int threads, unsigned int occlusions,
                          unsigned int filterBehindCamera, unsigned int filterOutOfImage,
                          unsigned int filterWeirdSkeletons,
                          const stopSignalsDuringDump& stopSignals, dumpProgress& progress,
                          bvhFramesArriving* arriving, bool& framesRevoked) {
  dumpFrameBlockSettings settings;
  settings.mc = out.mc;
  settings.renderer = out.renderer;
  settings.layout = &out.csv.layout;
  settings.rowRoom = out.csv.rowRoom;
  for (unsigned int k = CSV_2D; k <= CSV_BVH; k++)
    if (csvDatasetWriterWants(out.csv, k)) settings.files |= static_cast<unsigned char>(1u << k);
  settings.occlusions = occlusions;
  settings.torso = bvh_findTorsoJoints(out.mc);
  settings.filterBehindCamera = filterBehindCamera;
  settings.filterOutOfImage = filterOutOfImage;
  settings.filterWeirdSkeletons = filterWeirdSkeletons;

  // No more threads than blocks (a short motion starts few), nor than the
  // processors the process may run on: more could only take turns on them,
  // and the one writing the rows would wait for its turn.
  const unsigned int frames = out.mc->numberOfFrames;
  const unsigned int blocksInAll = (frames - 1) / kDumpFramesPerBlock + 1;
  blockWorkerPool pool(std::min({threads, blocksInAll, blockWorkerPoolAvailableCores()}));
  std::vector<dumpFrameBlockScratch> scratch(pool.threadCount());
  // Block b is worked out in slot b % window.
  const std::size_t window = static_cast<std::size_t>(kDumpBlocksPerThread) * pool.threadCount();
  std::vector<dumpFrameBlock> blocks(window);
  constexpr std::size_t kNoBlock = ~std::size_t{0};
  std::vector<std::size_t> doneInSlot(window, kNoBlock);  // the block worked out in each slot

  std::mutex mutex;
  // Slots were freed for the threads waiting for one. They are woken once
  // half a window of slots is free, or when no block waits to be handed on:
  // a thread woken takes several blocks, and the thread handing on (which
  // decides the dump's speed when the others are ahead) makes few wake-ups.
  std::condition_variable slotsFreed;
  std::size_t dueWhenWoken = 0;
  const std::size_t wakeAfter = std::max<std::size_t>(1, window / 2);
  std::size_t due = 0;        // the next block to hand on
  bool handingOn = false;     // a thread is handing blocks on
  bool stopped = false;       // no further block is taken
  unsigned int framesDone = 0;  // owned by the thread handing on

  // The joints of a 2D row count as seen or not only when the row can be
  // written: a refused 2D file (refused before the dump, as its files are
  // open by then) takes no row, as in the frame-by-frame loop.
  const bool joints2DCounted = !out.csv.refused[CSV_2D];
  const auto handOn = [&](const dumpFrameBlock& block) {
    for (const unsigned int found : block.torsoCornersFound)
      if (found != kNoTorsoMessage) bvh_printTorsoCornersMissing(found);
    filteringResults& stats = *out.filterStats;
    if (joints2DCounted) {
      stats.invisibleJoints += block.counts.invisibleJoints;
      stats.visibleJoints += block.counts.visibleJoints;
    }
    stats.filteredOutCSVBehindPoses += block.counts.filteredOutCSVBehindPoses;
    stats.filteredOutCSVOutPoses += block.counts.filteredOutCSVOutPoses;
    stats.filteredOutCSVPoses += block.counts.filteredOutCSVPoses;
    csvDatasetWriterAppendFormattedFrames(out.csv, block.rows);
    framesDone = block.firstFrame + block.frames;
    progress.frameDone(framesDone);
  };

  // `handing` says whether this thread holds the turn to hand blocks on.
  const auto workOutAndHandOn = [&](std::size_t b, unsigned int thread, bool& handing) {
    const std::size_t slot = b % window;
    {
      std::unique_lock<std::mutex> lock(mutex);
      slotsFreed.wait(lock, [&] { return b < due + window || stopped; });
      if (stopped || stopSignals.stopped()) {
        stopped = true;
        slotsFreed.notify_all();
        return;
      }
    }
    dumpFrameBlock& block = blocks[slot];
    block.firstFrame = static_cast<unsigned int>(b) * kDumpFramesPerBlock;
    block.frames = std::min(kDumpFramesPerBlock, frames - block.firstFrame);
    // Frames still being loaded are read once the reader has them.
    if (arriving != nullptr && !arriving->acquire(block.firstFrame + block.frames)) {
      std::lock_guard<std::mutex> lock(mutex);
      framesRevoked = stopped = true;
      slotsFreed.notify_all();
      return;
    }
    {
      struct framesRead {
        bvhFramesArriving* arriving;
        ~framesRead() {
          if (arriving != nullptr) arriving->release();
        }
      } reading{arriving};
      dumpWorkOutFrameBlock(settings, scratch[thread], block);
    }
    std::unique_lock<std::mutex> lock(mutex);
    doneInSlot[slot] = b;
    if (handingOn) return;  // the thread handing on finds it
    handingOn = handing = true;
    while (due < blocksInAll && doneInSlot[due % window] == due) {
      const std::size_t dueSlot = due % window;
      lock.unlock();
      handOn(blocks[dueSlot]);
      lock.lock();
      doneInSlot[dueSlot] = kNoBlock;
      due++;
      if (due - dueWhenWoken >= wakeAfter) {
        dueWhenWoken = due;
        slotsFreed.notify_all();
      }
    }
    if (due != dueWhenWoken) {
      dueWhenWoken = due;
      slotsFreed.notify_all();
    }
    handingOn = handing = false;
  };
  pool.run(blocksInAll, [&](std::size_t b, unsigned int thread) {
    bool handing = false;
    try {
      workOutAndHandOn(b, thread, handing);
    } catch (...) {
      // No thread may go on waiting for a block that will never be handed
      // on: the dump stops, and the pool passes the failure on.
      std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
      if (handing) handingOn = false;
      slotsFreed.notify_all();
      throw;
    }
  });
  return framesDone;
}

}  // namespace

int dumpBVHToSVGCSV(const char* directory, const char* filename, int convertToSVG,
                    int convertToCSV, int useCSV_2D_Output, int useCSV_3D_Output,
                    int useCSV_BVH_Output, const BVH_MotionCapture* mc,
                    const BVH_RendererConfiguration* renderConfig, filteringResults* filterStats,
                    unsigned int occlusions,
                    unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                    unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                    unsigned int filterWeirdSkeletons, unsigned int encodeRotationsAsRadians,
                    int* endRunWithStatus, int* outputIncomplete,
                    const dumpDatasetFormats* formats, unsigned int threads,
                    dumpBesideLoad* besideLoad) {
  if (outputIncomplete != nullptr) *outputIncomplete = 0;
  if (mc == nullptr || renderConfig == nullptr || filterStats == nullptr) {
    if (besideLoad != nullptr) besideLoad->abandoned = true;
    return 0;
  }
  auto bvhTransform = std::make_unique<BVH_Transform>();

  // File names. Names are kept whole, however long: a cut name would write
  // to some other file.
  const std::string outputDirectory = textOrEmpty(directory);
  const std::string baseName = textOrEmpty(filename);
  std::string csvFilename2D, csvFilename3D, csvFilenameBVH;
  if (useCSV_2D_Output) csvFilename2D = outputDirectory + "/2d_" + baseName;
  if (useCSV_3D_Output) csvFilename3D = outputDirectory + "/3d_" + baseName;
  if (useCSV_BVH_Output) csvFilenameBVH = outputDirectory + "/bvh_" + baseName;

  // Camera.
  auto renderer = std::make_unique<simpleRenderer>();
  if (renderConfig->isDefined && besideLoad != nullptr) {
    besideLoad->abandoned = true;
    return 0;
  }
  if (renderConfig->isDefined) {
    renderer->fx = renderConfig->fX;
    renderer->fy = renderConfig->fY;
    renderer->skew = 1.0f;
    renderer->cx = renderConfig->cX;
    renderer->cy = renderConfig->cY;
    renderer->near = 1.0f;
    renderer->far = 10000.0f;
    renderer->width = static_cast<float>(renderConfig->width);
    renderer->height = static_cast<float>(renderConfig->height);
    simpleRendererInitializeFromExplicitConfiguration(renderer.get());
    std::fprintf(stderr, "Direct Rendering is not implemented yet, please don't use it..\n");
    bvh_freeTransform(bvhTransform.get());
    if (endRunWithStatus != nullptr) *endRunWithStatus = 1;
    return 0;
  }
  bvh_setUpRendererForCamera(renderer.get(), renderConfig);

  auto outputs = std::make_unique<dumpOutputs>();
  outputs->mc = mc;
  outputs->transform = bvhTransform.get();
  outputs->renderer = renderer.get();
  outputs->filterStats = filterStats;
  outputs->directory = outputDirectory;
  // Rows go to the files in writes of about this size, each holding whole
  // rows only: far fewer system calls than one write per row.
  outputs->csv.batchBytes = 256 * 1024;
  // The header step creates the files; a row never creates one without it.
  outputs->csv.createMissingFiles = false;
  const keypointLayout* keypoints = formats != nullptr ? formats->layout : nullptr;
  csvColumnChoices columns;
  columns.keypoints = keypoints;
  if (formats != nullptr && formats->provenance) columns.provenanceSource = &formats->source;
  csvDatasetWriterStart(outputs->csv, mc, csvFilename2D.c_str(), csvFilename3D.c_str(),
                        csvFilenameBVH.c_str(), columns);
  if (keypoints != nullptr && convertToCSV && (useCSV_2D_Output || useCSV_3D_Output)) {
    const std::string missing =
        bvh_missingKeypointNames(*keypoints, outputs->csv.layout.keypoints);
    if (!missing.empty())
      std::fprintf(stderr,
                   "\033[33mThe capture has no joint for the keypoints %s of the layout %s: "
                   "their 2D fields are 0,0,0 and their 3D fields empty\n\033[0m",
                   missing.c_str(), keypoints->name.c_str());
  }
  outputs->queueCSVRows = csvDatasetWriterCanQueueRows(outputs->csv, mc) == 1;
  // A dump beside the load is of CSV files alone, worked out in blocks, or
  // none: decided before anything is made.
  if (besideLoad != nullptr) {
    const bool formatsAsked = formats != nullptr && (formats->coco || formats->npz);
    if (convertToSVG || !convertToCSV || formatsAsked ||
        !framesCanBeDumpedInBlocks(mc, outputs->csv, threads, encodeRotationsAsRadians, 0) ||
        besideLoad->hold == nullptr || besideLoad->arriving == nullptr) {
      besideLoad->abandoned = true;
      return 0;
    }
    outputs->csv.hold = besideLoad->hold;
  }

  dumpRequest request;
  request.convertToCSV = convertToCSV;
  request.convertToSVG = convertToSVG;
  if (formats != nullptr) request.formats = *formats;
  // The keypoints of the 2D and 3D files: the layout's, as the CSV writer
  // resolved them (its rows take them as well), or the joints.
  if (keypoints != nullptr)
    outputs->keypoints = datasetLayoutKeypoints(*keypoints, outputs->csv.layout.keypoints);
  if (wantsCOCO(request) || wantsNPZ(request)) {
    outputs->datasetName = datasetBaseName(baseName);
    outputs->drawingsNamed = convertToSVG != 0;
    if (keypoints == nullptr) outputs->keypoints = datasetJointKeypoints(mc);
  }
  bool active[OUTPUTS] = {};
  bool filtersDecide = false;  // some output takes only the frames the filters keep
  bool startFailed = false;
  // Appending must leave row k of every file of the dataset describing the
  // same pose: a run that would not is refused before any header is made.
  bool csvRefused = false;
  bool cameraRefused = false;  // the dataset is of another camera: the run fails
  bool makeCameraFile = false;
  datasetDescription description;
  const std::string cameraFileName = datasetCameraFileName(outputDirectory, baseName);
  const std::string datasetLabel = outputDirectory + "/*_" + baseName;
  if (convertToCSV) {
    const std::string names[3] = {outputDirectory + "/2d_" + baseName,
                                  outputDirectory + "/3d_" + baseName,
                                  outputDirectory + "/bvh_" + baseName};
    const bool requested[3] = {useCSV_2D_Output != 0, useCSV_3D_Output != 0,
                               useCSV_BVH_Output != 0};
    bool aligned = csvDatasetStaysAligned(names, requested, datasetLabel) &&
                   csvDatasetFilesCanBeAppended(names, requested, datasetLabel);
    // The camera file beside the CSV files says what their rows are; a run of
    // another camera (or unit, or layout) must not add rows to them.
    if (aligned) {
      description.camera = datasetCameraOfRenderer(renderer.get());
      description.layout = keypoints;
      if (formats != nullptr) description.units = formats->units;
      const datasetCameraFileCheck camera =
          datasetCameraFileAgree(cameraFileName, description, datasetLabel, false);
      if (camera == datasetCameraFileCheck::differs) {
        aligned = false;
        cameraRefused = true;
      }
      makeCameraFile = camera == datasetCameraFileCheck::absent;
      // A dataset of rows but no camera file is older than camera files.
      bool rowsWithoutCameraFile = false;
      for (unsigned int k = 0; k < 3 && makeCameraFile; k++)
        rowsWithoutCameraFile = rowsWithoutCameraFile || datasetFileHoldsRows(names[k]);
      if (makeCameraFile && rowsWithoutCameraFile &&
          !datasetRowsWithoutCameraFileAgree(description, datasetLabel)) {
        aligned = false;
        cameraRefused = true;
        makeCameraFile = false;
      }
    }
    if (!aligned) {
      csvRefused = true;
      startFailed = true;
      for (unsigned int k = 0; k < 3; k++)
        if (requested[k]) csvDatasetWriterRefuse(outputs->csv, k);
    }
  }
  outputs->description = &description;
  for (unsigned int w = 0; w < OUTPUTS; w++) {
    active[w] = dumpWriters[w].wanted(request);
    if (!active[w]) continue;
    filtersDecide = filtersDecide || dumpWriters[w].acceptedFramesOnly;
    outputs->csvRefused = csvRefused;
    if (csvRefused && dumpWriters[w].wanted == wantsCSV) continue;
    if (dumpWriters[w].start(*outputs)) continue;
    startFailed = true;
    if (dumpWriters[w].wanted == wantsCSV) csvRefused = true;
  }
  // A dataset that takes rows of this run, and has no camera file yet, gets
  // it now that its headers are made; a run that made it first, with another
  // camera, refuses this run's rows after all.
  if (makeCameraFile && !csvRefused && besideLoad != nullptr) {
    // Made with the files' names, once the load succeeded.
    csvDatasetHold& hold = *besideLoad->hold;
    hold.makeCameraFile = true;
    hold.cameraFileName = cameraFileName;
    hold.cameraDescription = description;
    hold.datasetLabel = datasetLabel;
  } else if (makeCameraFile && !csvRefused) {
    const datasetCameraFileCheck camera =
        datasetCameraFileAgree(cameraFileName, description, datasetLabel, true);
    if (camera == datasetCameraFileCheck::differs) cameraRefused = csvRefused = true;
    if (camera != datasetCameraFileCheck::agrees) startFailed = true;
  }
  // A file that cannot take rows refuses them all: the others would hold
  // rows it lacks.
  if (csvRefused || (convertToCSV && !csvDatasetWriterOpenAll(outputs->csv))) {
    for (unsigned int k = 0; k < 3; k++)
      if (csvDatasetWriterWants(outputs->csv, k)) csvDatasetWriterRefuse(outputs->csv, k);
    // Nor do the formats take the frames.
    outputs->csvRefused = true;
    if (outputs->coco.started) reportFormatLeftOut(*outputs, kCOCOExtension);
    if (outputs->npz.started) reportFormatLeftOut(*outputs, kNPZExtension);
    cocoDatasetWriterDiscard(outputs->coco);
    npzDatasetWriterDiscard(outputs->npz);
  }

  stopSignalsDuringDump stopSignals;
  unsigned int framesNotProjected = 0;
  unsigned int framesDone = 0;
  const unsigned int directRendering = static_cast<unsigned int>(renderConfig->isDefined);
  dumpProgress progress(mc->numberOfFrames);

  bool onlyCSV = convertToCSV != 0;
  for (unsigned int w = 0; w < OUTPUTS; w++)
    if (active[w] && dumpWriters[w].wanted != wantsCSV) onlyCSV = false;
  const bool inBlocks = onlyCSV && framesCanBeDumpedInBlocks(mc, outputs->csv, threads,
                                                             encodeRotationsAsRadians,
                                                             directRendering);
  bool framesRevoked = false;
  if (inBlocks)
    framesDone = dumpInBlocks(*outputs, threads, occlusions,
                              filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                              filterOutSkeletonsWithAnyLimbsOutOfImage, filterWeirdSkeletons,
                              stopSignals, progress,
                              besideLoad != nullptr ? besideLoad->arriving : nullptr,
                              framesRevoked);
  // Beside a load only the blocks read frames, as the reader has them.
  if (besideLoad != nullptr && (!inBlocks || framesRevoked)) besideLoad->abandoned = true;

  for (unsigned int fID = 0; !inBlocks && besideLoad == nullptr && fID < mc->numberOfFrames &&
                             !stopSignals.stopped();
       fID++) {
    framesDone = fID + 1;
    if (!performPointProjectionsForFrame(mc, bvhTransform.get(), fID, renderer.get(), occlusions,
                                         directRendering)) {
      // A frame without positions is no data: nothing is written of it.
      std::fprintf(stderr, "\033[31mCould not perform projection for frame %u\n\033[0m", fID);
      framesNotProjected++;
      progress.frameDone(fID + 1);
      continue;
    }
    outputs->fID = fID;

    // Whether the pose is kept is decided, and counted, once for every output.
    bool accepted = true;
    if (filtersDecide) {
      accepted = csvSkeletonFilter(mc, bvhTransform.get(), renderer.get(), filterStats,
                                   filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                                   filterOutSkeletonsWithAnyLimbsOutOfImage,
                                   filterWeirdSkeletons) == 1;
      if (accepted && encodeRotationsAsRadians) {
        // Not supported: the run ends here, without statistics.
        std::fprintf(stderr, "encodeRotationsAsRadians not implemented, please switch it off\n");
        progress.clear();
        csvDatasetWriterFinish(outputs->csv);
        bvh_freeTransform(bvhTransform.get());
        if (endRunWithStatus != nullptr) *endRunWithStatus = 0;
        return 0;
      }
    }

    for (unsigned int w = 0; w < OUTPUTS; w++) {
      if (!active[w] || (dumpWriters[w].acceptedFramesOnly && !accepted)) continue;
      dumpWriters[w].append(*outputs);
    }
    // The rows of every CSV file go out together, once a batch is full.
    if (outputs->queueCSVRows)
      csvDatasetWriterHandOverQueuedRows(outputs->csv);
    else if (csvDatasetWriterBatchDue(outputs->csv))
      csvDatasetWriterFlush(outputs->csv);
    progress.frameDone(fID + 1);
  }
  progress.clear();
  const bool csvComplete = csvDatasetWriterFinish(outputs->csv) == 1;

  // Output that could not be written (a full disk, a missing directory) is
  // reported, so that an incomplete dataset is never taken for a whole one.
  bool outputComplete = !startFailed;
  bool lostReported = false;
  for (unsigned int w = 0; w < OUTPUTS; w++) {
    if (!active[w]) continue;
    if (dumpWriters[w].finish(*outputs) != 0) {
      outputComplete = false;
      lostReported = true;
    }
  }
  if (convertToCSV && !csvComplete && !lostReported) {
    std::fprintf(stderr, "\033[31mCould not complete the CSV files in %s\n\033[0m",
                 outputDirectory.c_str());
    outputComplete = false;
  }
  if (framesNotProjected != 0) {
    std::fprintf(stderr,
                 "\033[31m%u of %u frames could not be projected and are not in the dataset\n"
                 "\033[0m",
                 framesNotProjected, framesDone);
    outputComplete = false;
  }
  filterStats->framesNotProjected = framesNotProjected;
  filterStats->framesNotWritten = 0;
  if (convertToCSV)
    for (unsigned int k = 0; k < 3; k++)
      if (csvDatasetWriterWants(outputs->csv, k))
        filterStats->framesNotWritten =
            std::max(filterStats->framesNotWritten, outputs->csv.rowsLostIn[k]);

  if (stopSignals.stopped()) {
    std::fprintf(stderr,
                 "\033[31mStopped by a signal after %u of %u frames; every dataset file holds the "
                 "rows of the same frames\n\033[0m",
                 framesDone, mc->numberOfFrames);
    bvh_freeTransform(bvhTransform.get());
    if (outputIncomplete != nullptr) *outputIncomplete = outputComplete ? 0 : 1;
    if (endRunWithStatus != nullptr) *endRunWithStatus = 1;
    return 0;
  }
  if (outputIncomplete != nullptr) *outputIncomplete = outputComplete ? 0 : 1;
  if (cameraRefused && endRunWithStatus != nullptr) *endRunWithStatus = 1;

  bvh_printDumpStatistics(filterStats, mc->numberOfFrames, useCSV_2D_Output, useCSV_3D_Output,
                          useCSV_BVH_Output, occlusions);
  // A dump beside a load whose frames were revoked reads no frame any more.
  if (besideLoad == nullptr || !besideLoad->abandoned)
    adviseOnFramesBehindTheCamera(filterStats, mc, renderer.get(), bvhTransform.get());
  bvh_freeTransform(bvhTransform.get());
  return outputs->svgDrawn == mc->numberOfFrames ? 1 : 0;
}
