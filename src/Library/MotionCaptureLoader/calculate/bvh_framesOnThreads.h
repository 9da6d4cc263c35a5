// The 3D positions and the projections of many frames of a capture at once,
// for callers that want arrays rather than dataset files: every frame goes
// through exactly the steps the dataset dump takes for it (the forward
// kinematics of bvh_loadTransformForFrame, the projection of
// performPointProjectionsForFrame), so the values are those the dump formats,
// bit for bit.
//
// The frames are shared out over threads in contiguous blocks, each thread
// with a transform of its own; frames are independent, so the results do not
// depend on the number of threads. The capture and the renderer are only read.
//
// Layout of the outputs, for frame k of the list and joint j of the capture
// (J = jointHierarchySize, end sites included, in index order like the
// dataset's 3D columns): positions[(k*J + j)*3 + axis], pixels[(k*J + j)*2 +
// axis], visible[k*J + j].
#pragma once

#include <cstddef>
#include <span>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "matrix/simpleRenderer.h"

// Why a request was refused, or "" when it can run.
const char* bvh_framesRequestProblem(const BVH_MotionCapture* mc,
                                     std::span<const BVHFrameID> frames);

// The threads a request of `frames` frames runs on: `requested` when it is
// not 0, else as many as the processor cores the process may use; never more
// than one per kFramesPerThread frames (at least one).
inline constexpr std::size_t kFramesPerThread = 512;
unsigned int bvh_threadsForFrames(std::size_t frames, unsigned int requested);

// 3D positions of every joint in each listed frame. `positions` holds
// frames.size() * J * 3 floats. 1 on success; 0, with nothing written, when
// bvh_framesRequestProblem names a problem or `positions` has another size.
// A frame whose kinematics fail (none do for a request accepted above) is
// filled with NaN and the result is 0.
int bvh_positionsOfFrames(const BVH_MotionCapture* mc, std::span<const BVHFrameID> frames,
                          std::span<float> positions, unsigned int threads);

// Whether a joint projected through `renderer` by bvh_projectTo2D can be
// seen: projected in front of the camera, at a finite pixel from a finite
// point in front of the camera plane (Z < 0 after the renderer's camera
// offset), and not occluded when occlusions were tested. A joint behind the
// camera has the pixel (0, 0), as in the 2D dataset.
bool bvh_jointIsVisible(const simpleRenderer* renderer, const BVH_TransformedJoint& joint,
                        bool occlusionsTested);

// Pixels and visibility of every joint in each listed frame, projected
// through `renderer` as the dump projects them (with the occlusion test when
// `occlusions` is set). Sizes: pixels frames.size() * J * 2, visible
// frames.size() * J. Results as bvh_positionsOfFrames.
int bvh_projectionsOfFrames(const BVH_MotionCapture* mc, std::span<const BVHFrameID> frames,
                            const simpleRenderer* renderer, unsigned int occlusions,
                            std::span<float> pixels, std::span<unsigned char> visible,
                            unsigned int threads);

// Projection of `count` = positions.size() / 3 points (x, y, z each) through
// `renderer` about `center` (3 floats: the dump projects a pose about its
// root position), with the dump's rules: pixels count * 2, visible count. 1;
// 0 for sizes that do not match or a null renderer.
int bvh_projectPositions(const simpleRenderer* renderer, std::span<const float> positions,
                         std::span<const float, 3> center, std::span<float> pixels,
                         std::span<unsigned char> visible);
