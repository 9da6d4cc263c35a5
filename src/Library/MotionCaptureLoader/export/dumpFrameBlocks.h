// The dataset dump's work on blocks of frames side by side: for each frame of
// a block the forward kinematics, the projection, the skeleton filter and the
// rows of the CSV files, into the block's own record. The dump then hands the
// blocks on in frame order, so that the files, the messages and the counts are
// those of the frame-by-frame dump, for any number of threads.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/export/bvh_to_csv.h"
#include "matrix/simpleRenderer.h"

// What every block reads; nothing of it changes during the dump.
struct dumpFrameBlockSettings {
  const BVH_MotionCapture* mc = nullptr;
  const simpleRenderer* renderer = nullptr;
  const csvColumnLayout* layout = nullptr;
  std::size_t rowRoom = 0;           // csvRowRoom(*layout)
  unsigned char files = 0;           // bit k: file k takes the rows of kept frames
  unsigned int occlusions = 0;
  bvhTorsoJoints torso;              // bvh_findTorsoJoints(mc), for the occlusions
  unsigned int filterBehindCamera = 0;
  unsigned int filterOutOfImage = 0;
  unsigned int filterWeirdSkeletons = 0;
};

// The frames [firstFrame, firstFrame + frames) worked out: the rows of the
// kept ones, what the filter and the 2D rows counted, and per frame the torso
// message its projection owes (kNoTorsoMessage when none).
struct dumpFrameBlock {
  unsigned int firstFrame = 0;
  unsigned int frames = 0;
  csvFormattedFrames rows;
  filteringResults counts;
  std::vector<unsigned int> torsoCornersFound;
};

// The scratch of one thread, reused from block to block.
struct dumpFrameBlockScratch {
  std::unique_ptr<BVH_Transform> transform = std::make_unique<BVH_Transform>();
  std::vector<keypointPosition> keypoints;
};

// Whether the dump's frames can be worked out in blocks: their work can raise
// no message but the torso one, which the dump prints in frame order: every
// frame held, transforms built without a message (bvh_transformOfFramesIsQuiet)
// and rows that can be queued (csvDatasetWriterCanQueueRows).
bool dumpFramesCanBeBlocked(const BVH_MotionCapture* mc, const csvDatasetWriter& writer);

// Works out `block` (its firstFrame and frames set) on the calling thread.
void dumpWorkOutFrameBlock(const dumpFrameBlockSettings& settings, dumpFrameBlockScratch& scratch,
                           dumpFrameBlock& block);
