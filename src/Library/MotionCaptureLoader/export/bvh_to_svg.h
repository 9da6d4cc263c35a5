// One projected frame as a small SVG document for looking at a dataset by
// eye: the image area, the frame number, the camera offset and the four camera
// matrices as text, every bone as a dashed line, the torso rectangle, a dot per
// visible joint, a list of the occluded ones and every joint's 3D position as
// a comment. Every joint is drawn, whatever the selection.
#pragma once

#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/export/atomicFile.h"
#include "matrix/simpleRenderer.h"

// Appends the whole document of frame fID to `text`.
void bvh_formatSVGFrame(std::string& text, const BVH_MotionCapture* mc,
                        const BVH_Transform* bvhTransform, unsigned int fID,
                        const simpleRenderer* renderer);

// Writes the document to `svgFilename`, replacing the file: the document goes
// to a temporary file of the same directory that is renamed over the target
// once complete. 1 when written, 0 (without a message) when it could not be.
int dumpBVHToSVGFrame(const char* svgFilename, const BVH_MotionCapture* mc,
                      const BVH_Transform* bvhTransform, unsigned int fID,
                      const simpleRenderer* renderer);

// As dumpBVHToSVGFrame, formatting into the caller's reusable buffer; `links`
// says what a symbolic link of the file's name means (the dataset dump
// replaces it, so that no drawing is written outside its directory).
int dumpBVHToSVGFrameUsingBuffer(
    std::string& buffer, const char* svgFilename, const BVH_MotionCapture* mc,
    const BVH_Transform* bvhTransform, unsigned int fID, const simpleRenderer* renderer,
    atomicFileLinkRule links = atomicFileLinkRule::writeThroughLink);

// Removes from `directory` every entry whose name ends in ".svg" that is a
// regular file or a symbolic link (the link itself, never what it names);
// directories and other kinds of entries stay. The directory is listed, no
// shell is involved, whatever the name holds. 1 when at least one entry was
// removed and none failed; otherwise it writes
// "Could not clean svg files in %s" (no line end) and gives 0.
int bvh_removeSVGFilesInDirectory(const char* directory);
