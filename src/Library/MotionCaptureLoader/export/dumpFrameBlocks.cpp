#include "MotionCaptureLoader/export/dumpFrameBlocks.h"

#include <span>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"

bool dumpFramesCanBeBlocked(const BVH_MotionCapture* mc, const csvDatasetWriter& writer) {
  return bvh_transformOfFramesIsQuiet(mc) && bvh_framesHeld(mc) >= mc->numberOfFrames &&
         csvDatasetWriterCanQueueRows(writer, mc) == 1;
}

void dumpWorkOutFrameBlock(const dumpFrameBlockSettings& settings, dumpFrameBlockScratch& scratch,
                           dumpFrameBlock& block) {
  block.rows.clear();
  block.counts = filteringResults{};
  block.torsoCornersFound.assign(block.frames, kNoTorsoMessage);
  BVH_Transform* const transform = scratch.transform.get();
  // The torso serves the occlusions alone (its joints found once per dump),
  // and the pixel positions the 2D rows, the occlusions and the filters: a 3D
  // dataset without them needs neither.
  const bool projected = (settings.files & (1u << CSV_2D)) != 0 || settings.occlusions != 0 ||
                         settings.filterBehindCamera != 0 || settings.filterOutOfImage != 0 ||
                         settings.filterWeirdSkeletons != 0;
  for (unsigned int i = 0; i < block.frames; i++) {
    const unsigned int fID = block.firstFrame + i;
    // What performPointProjectionsForFrame does, with the torso message kept
    // for the dump to print; the load cannot fail for a frame that is held,
    // nor print anything (dumpFramesCanBeBlocked).
    bvh_loadTransformForQuietFrame(settings.mc, fID, transform);
    if (settings.occlusions != 0) bvh_populateTorso3DFromJoints(settings.mc, transform, settings.torso);
    if (projected)
      bvh_projectTo2D(settings.mc, transform, settings.renderer, settings.occlusions, 0,
                      &block.torsoCornersFound[i]);
    const bool kept = csvSkeletonFilter(settings.mc, transform, settings.renderer, &block.counts,
                                        settings.filterBehindCamera, settings.filterOutOfImage,
                                        settings.filterWeirdSkeletons) == 1;
    block.rows.files.push_back(kept ? settings.files : 0);
    if (!kept) continue;
    // The keypoints of the 2D and the 3D row, worked out once.
    std::span<const keypointPosition> keypoints;
    if ((settings.files & ((1u << CSV_2D) | (1u << CSV_3D))) != 0)
      keypoints = csvKeypointsOfFrame(*settings.layout, settings.mc, transform, settings.renderer,
                                      scratch.keypoints);
    for (unsigned int k = CSV_2D; k <= CSV_BVH; k++) {
      if ((settings.files & (1u << k)) == 0) continue;
      char* const room = block.rows.roomForRow(k, settings.rowRoom);
      char* const end = csvFormatRowOfFrame(k, room, *settings.layout, settings.mc, transform,
                                            settings.renderer, fID, keypoints, &block.counts);
      block.rows.rowWritten(k, room, end);
    }
  }
}
