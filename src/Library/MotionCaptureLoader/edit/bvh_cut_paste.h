// Growing and rearranging motion in place: repeating the whole motion, turning
// one pose into a full turn around the viewer, exchanging the motion of two
// limbs of the same shape, and replacing the motion with cleared frames.
//
// A joint group is a joint with every joint below it. Joints are stored in
// depth-first file order and each joint's channels follow in the same order
// inside a frame, so a group is a run of consecutive joints and one run of
// consecutive values in every frame, starting at the group joint's
// jointMotionOffset.
//
// Every operation that succeeds leaves numberOfFramesEncountered equal to
// numberOfFrames and motionValuesSize equal to numberOfFrames x
// numberOfValuesPerFrame; one that fails leaves the motion as it was.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"

// Appends `timesToRepeat` copies of the motion to itself (the motion is then
// timesToRepeat + 1 times as long). 0 with a message when there is nothing to
// repeat, when timesToRepeat is 0, or when the grown motion would not fit in
// the frame and value counts or cannot be allocated.
int bvh_GrowMocapFileByCopyingExistingMotions(BVH_MotionCapture* mc, unsigned int timesToRepeat);

// Replaces the motion by 360 copies of frame `poseNumber`, with values 0 and 1
// (the root's X and Y position in the usual root layout) set to 0 and value 4
// set to the frame's index, 0 to 359 degrees. Value 4 is the root's fifth
// channel, whatever it is: the turn is about the vertical axis only when the
// root declares X, Y, Z position and then Y as its second rotation (Z, Y, X;
// a Z, X, Y root turns about X). 0, with the reason on standard error, without
// frames, for a pose that is not below the frames the motion holds now (a
// smaller frame count leaves fewer), or for frames of fewer than five values.
int bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(BVH_MotionCapture* mc,
                                                          unsigned int poseNumber);

// Exchanges, in every frame, the values of the groups of joints A and B
// (looked up without regard to case). Both groups must have the same number of
// joints and of channels. With alsoIncludeOriginalMotion non-zero the motion is
// first doubled and only the first copy is swapped.
int bvh_GrowMocapFileBySwappingJointAndItsChildren(BVH_MotionCapture* mc, const char* jointNameA,
                                                   const char* jointNameB,
                                                   int alsoIncludeOriginalMotion);

// Walks the joints after `jID` until one is not deeper than it. 1 with the
// index of that joint (the first index after the group) and the number of
// channels of the group; 0 when the group runs to the end of the hierarchy.
int scanJointHierarchyUntilThisGroupEnds(const BVH_MotionCapture* mc, BVHJointID jID,
                                         BVHJointID* jIDLastGroupJoint,
                                         unsigned int* numberOfChannelsContained);

// 1 when the groups of the two joints have the same number of joints and the
// same number of channels. The two joints are taken in index order: the first
// outputs describe the joint with the smaller index. Range outputs may be null.
int checkIfJointsHaveSameGraphOutline(const BVH_MotionCapture* mc, BVHJointID jIDA, BVHJointID jIDB,
                                      unsigned int* rangeOfJIDA, unsigned int* rangeOfJIDB,
                                      unsigned int* numberOfChannelsContainedJIDA,
                                      unsigned int* numberOfChannelsContainedJIDB);

// Room for the values of the joint's group in one frame; nothing when the
// group cannot be scanned or the room cannot be allocated.
std::optional<std::vector<float>> allocateBufferThatCanContainJointAndChildren(
    const BVH_MotionCapture* mc, BVHJointID jID);

// Copies `rangeNumber` values of frame `fID`, starting at the joint's first
// channel, into the buffer (and back). 0, with nothing copied, when the values
// do not lie inside the frame or the buffer is too small.
int copyJointAndChildrenToBuffer(const BVH_MotionCapture* mc, std::span<float> buffer,
                                 BVHJointID jID, unsigned int rangeNumber, BVHFrameID fID);
int copyBufferToJointAndChildren(BVH_MotionCapture* mc, std::span<const float> buffer,
                                 BVHJointID jID, unsigned int rangeNumber, BVHFrameID fID);

// Throws the motion away and allocates `targetNumberOfFrames` cleared frames
// for it; numberOfFramesEncountered stays 0 so that a caller can count the
// frames it fills. 0, with the motion left empty, when the frames cannot be
// allocated or their value count would not fit.
int bvh_EraseAndAllocateSpaceForNumberOfFrames(BVH_MotionCapture* mc,
                                               unsigned int targetNumberOfFrames);
