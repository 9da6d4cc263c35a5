#include "MotionCaptureLoader/export/bvh_export.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/export/bvh_to_svg.h"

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
  if (filterStats->visibleJoints != 0) {
    // Share of the joints written to the 2D file that were not occluded.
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
  const unsigned int used = filterStats->filteredOutCSVPoses < numberOfFrames
                                ? numberOfFrames - filterStats->filteredOutCSVPoses
                                : 0;
  float usedPercentage = static_cast<float>(used);
  usedPercentage = usedPercentage * 100.0f;
  usedPercentage = usedPercentage / static_cast<float>(numberOfFrames);
  const bool empty = usedPercentage == 0.0f;
  if (empty) std::fprintf(stderr, "\033[31m----------------\n----------------\n----------------\n");
  std::fprintf(stderr, "Used %0.2f%% of dataset\n", static_cast<double>(usedPercentage));
  if (empty) std::fprintf(stderr, "----------------\n----------------\n----------------\n\033[0m");
}

int performPointProjectionsForFrame(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                    unsigned int fID, const simpleRenderer* renderer,
                                    unsigned int occlusions, unsigned int directRendering) {
  if (!bvh_loadTransformForFrame(mc, fID, bvhTransform, 1)) {
    std::fprintf(stderr,
                 "\033[31mperformPointProjectionsForFrame: Could not load transform for frame "
                 "%u\n\033[0m",
                 fID);
    bvh_cleanTransform(mc, bvhTransform);
    return 0;
  }
  return bvh_projectTo2D(mc, bvhTransform, renderer, occlusions, directRendering);
}

int performPointProjectionsForMotionBuffer(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                           std::span<const float> motionBuffer,
                                           const simpleRenderer* renderer, unsigned int occlusions,
                                           unsigned int directRendering) {
  if (!bvh_loadTransformForMotionBuffer(mc, motionBuffer, bvhTransform, 1)) {
    bvh_cleanTransform(mc, bvhTransform);
    return 0;
  }
  return bvh_projectTo2D(mc, bvhTransform, renderer, occlusions, directRendering);
}

int performPointProjectionsForMotionBuffer(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                           const float* motionBuffer, const simpleRenderer* renderer,
                                           unsigned int occlusions, unsigned int directRendering) {
  if (mc == nullptr || motionBuffer == nullptr) {
    bvh_cleanTransform(mc, bvhTransform);
    return 0;
  }
  return performPointProjectionsForMotionBuffer(
      mc, bvhTransform, std::span<const float>(motionBuffer, mc->numberOfValuesPerFrame), renderer,
      occlusions, directRendering);
}

int performPointProjectionsForFrameForcingPositionAndRotation(
    BVH_MotionCapture* mc, BVH_Transform* bvhTransform, unsigned int fID,
    const simpleRenderer* renderer, std::span<const float, 3> forcePosition,
    std::span<const float, 3> forceRotation, unsigned int occlusions,
    unsigned int directRendering) {
  if (mc == nullptr || bvhTransform == nullptr || renderer == nullptr) return 0;
  BVHJointID rootJoint = 0;
  if (!bvh_getRootJointID(mc, &rootJoint) || rootJoint >= mc->jointHierarchy.size()) {
    std::fprintf(stderr, "\033[31mError accessing root joint for frame %u\n\033[0m", fID);
    return 0;
  }
  std::array<float, 7> original{};
  if (!bhv_populatePosXYZRotXYZ(mc, rootJoint, fID, original)) {
    std::fprintf(stderr,
                 "\033[31mError accessing original position/rotation data for frame %u\n\033[0m",
                 fID);
    return 0;
  }
  const std::array<float, 7> forced = {forcePosition[0], forcePosition[1], forcePosition[2], 0.0f,
                                       forceRotation[0], forceRotation[1], forceRotation[2]};
  if (mc->jointHierarchy[rootJoint].hasQuaternionRotation) {
    std::fprintf(stderr,
                 "\033[31mperformPointProjectionsForFrameForcingPositionAndRotation: Cannot handle "
                 "quaternions..\n\033[0m");
    return 0;
  }
  if (!bhv_setPosXYZRotXYZ(mc, rootJoint, fID, forced)) {
    std::fprintf(stderr, "\033[31mError adjusting position/rotation data for frame %u\n\033[0m",
                 fID);
    // Some of the stores may have landed; put the frame back as it was.
    bhv_setPosXYZRotXYZ(mc, rootJoint, fID, original);
    return 0;
  }
  if (!bvh_loadTransformForFrame(mc, fID, bvhTransform, 1)) {
    bhv_setPosXYZRotXYZ(mc, rootJoint, fID, original);
    bvh_cleanTransform(mc, bvhTransform);
    return 0;
  }
  if (!bhv_setPosXYZRotXYZ(mc, rootJoint, fID, original)) {
    std::fprintf(stderr, "\033[31mError restoring original data for frame %u\n\033[0m", fID);
    return 0;
  }
  return bvh_projectTo2D(mc, bvhTransform, renderer, occlusions, directRendering);
}

int dumpBVHToSVGCSV(const char* directory, const char* filename, int convertToSVG,
                    int convertToCSV, int useCSV_2D_Output, int useCSV_3D_Output,
                    int useCSV_BVH_Output, const BVH_MotionCapture* mc,
                    const BVH_RendererConfiguration* renderConfig, filteringResults* filterStats,
                    unsigned int occlusions,
                    unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                    unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                    unsigned int filterWeirdSkeletons, unsigned int encodeRotationsAsRadians,
                    int* endRunWithStatus, int* outputIncomplete) {
  if (outputIncomplete != nullptr) *outputIncomplete = 0;
  if (mc == nullptr || renderConfig == nullptr || filterStats == nullptr) return 0;
  auto bvhTransform = std::make_unique<BVH_Transform>();

  // File names. Names are kept whole, however long: a cut name would write
  // to some other file.
  const std::string outputDirectory = textOrEmpty(directory);
  const std::string baseName = textOrEmpty(filename);
  std::string csvFilename2D, csvFilename3D, csvFilenameBVH, svgFilename;
  if (useCSV_2D_Output) csvFilename2D = outputDirectory + "/2d_" + baseName;
  if (useCSV_3D_Output) csvFilename3D = outputDirectory + "/3d_" + baseName;
  if (useCSV_BVH_Output) csvFilenameBVH = outputDirectory + "/bvh_" + baseName;

  // Camera.
  auto renderer = std::make_unique<simpleRenderer>();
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
  simpleRendererDefaults(renderer.get(), renderConfig->width, renderConfig->height,
                         renderConfig->fX, renderConfig->fY);
  simpleRendererInitialize(renderer.get());

  if (convertToCSV)
    dumpBVHToCSVHeader(mc, csvFilename2D.c_str(), csvFilename3D.c_str(), csvFilenameBVH.c_str());

  csvDatasetWriter writer;
  // Rows go to the files in writes of about this size, each holding whole
  // rows only: far fewer system calls than one write per row.
  writer.batchBytes = 256 * 1024;
  if (convertToCSV)
    csvDatasetWriterStart(writer, mc, csvFilename2D.c_str(), csvFilename3D.c_str(),
                          csvFilenameBVH.c_str());
  std::string svgDocument;
  unsigned int framesDumped = 0;
  const unsigned int directRendering = static_cast<unsigned int>(renderConfig->isDefined);
  dumpProgress progress(mc->numberOfFrames);

  for (unsigned int fID = 0; fID < mc->numberOfFrames; fID++) {
    if (!performPointProjectionsForFrame(mc, bvhTransform.get(), fID, renderer.get(), occlusions,
                                         directRendering))
      std::fprintf(stderr, "\033[31mCould not perform projection for frame %u\n\033[0m", fID);

    if (convertToCSV) {
      const int appended = csvDatasetWriterAppendFrame(
          writer, mc, bvhTransform.get(), renderer.get(), fID, filterStats,
          filterOutSkeletonsWithAnyLimbsBehindTheCamera, filterOutSkeletonsWithAnyLimbsOutOfImage,
          filterWeirdSkeletons, encodeRotationsAsRadians);
      if (appended < 0) {
        // Not supported: the run ends here, without statistics.
        progress.clear();
        csvDatasetWriterFinish(writer);
        bvh_freeTransform(bvhTransform.get());
        if (endRunWithStatus != nullptr) *endRunWithStatus = 0;
        return 0;
      }
    }

    if (convertToSVG) {
      buildSVGFilename(svgFilename, outputDirectory, fID);
      framesDumped += static_cast<unsigned int>(dumpBVHToSVGFrameUsingBuffer(
          svgDocument, svgFilename.c_str(), mc, bvhTransform.get(), fID, renderer.get()));
    }
    progress.frameDone(fID + 1);
  }
  progress.clear();
  const bool csvComplete = csvDatasetWriterFinish(writer) == 1;

  // Output that could not be written (a full disk, a missing directory) is
  // reported, so that an incomplete dataset is never taken for a whole one.
  bool outputComplete = true;
  if (convertToCSV) {
    bool lostRows = false;
    for (unsigned int k = 0; k < 3; k++) {
      if (writer.rowsLostIn[k] == 0) continue;
      std::fprintf(stderr, "\033[31mCould not write %u rows of %s\n\033[0m", writer.rowsLostIn[k],
                   writer.filename[k].c_str());
      lostRows = true;
    }
    if (!csvComplete && !lostRows)
      std::fprintf(stderr, "\033[31mCould not complete the CSV files in %s\n\033[0m",
                   directory != nullptr ? directory : "");
    outputComplete = csvComplete && !lostRows;
  }
  if (convertToSVG && framesDumped != mc->numberOfFrames) {
    std::fprintf(stderr, "\033[31mCould not write %u of %u SVG files in %s\n\033[0m",
                 mc->numberOfFrames - framesDumped, mc->numberOfFrames,
                 directory != nullptr ? directory : "");
    outputComplete = false;
  }
  if (outputIncomplete != nullptr) *outputIncomplete = outputComplete ? 0 : 1;

  bvh_printDumpStatistics(filterStats, mc->numberOfFrames, useCSV_2D_Output, useCSV_3D_Output,
                          useCSV_BVH_Output, occlusions);
  bvh_freeTransform(bvhTransform.get());
  return framesDumped == mc->numberOfFrames ? 1 : 0;
}
