// The model of an inverse-kinematics problem: which values of one frame are
// fitted, chain by chain and part by part, so that the projected skeleton
// matches a target pose given as 2D joint positions.
//
// A problem holds up to IK_MAXIMUM_CHAINS chains; a chain holds up to
// IK_MAXIMUM_PARTS parts, root side first. A part is one joint that either
// owns three consecutive values of the frame that the solver may change, or is
// an end effector that only counts in its chain's loss. Limits and estimated
// mean absolute errors are given per axis as X, Y, Z and stored in the order
// of the rotation channels Z, X, Y (entry 0 = Z, 1 = X, 2 = Y).
//
// Every chain has a full BVH_Transform of its own (about half a megabyte),
// made zero-filled when the chain gets its first part; only the pages of the
// joints a skeleton has are ever touched, so a problem costs the chains it
// uses. A problem always lives on the heap: allocateEmptyIKProblem gives one
// value-initialised (every field zero, no chain transform yet). The problem owns its solution
// buffers, each chain's working copy and its worker pool; cleanProblem
// releases them. The skeleton, the renderer and the target transform belong
// to the caller.
//
// Operations return 1 for success and 0 for failure and write the reason on
// standard error.
#pragma once

#include <memory>
#include <span>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/ik/ikChainEvaluation.h"
#include "MotionCaptureLoader/ik/ikMessages.h"
#include "PThreadWorkerPool/pthreadWorkerPool.h"
#include "matrix/simpleRenderer.h"

// The version of the solver; a configuration must carry the same number.
constexpr float IK_VERSION = 0.38f;

// Chains per problem and parts per chain that the operations fill at most.
constexpr unsigned int IK_MAXIMUM_CHAINS = 16;
constexpr unsigned int IK_MAXIMUM_PARTS = 16;
// Entries of the chain and part arrays (one more than is ever filled).
constexpr unsigned int IK_CHAIN_SLOTS = IK_MAXIMUM_CHAINS + 1;
constexpr unsigned int IK_PART_SLOTS = IK_MAXIMUM_PARTS + 1;
// Longest problem description in characters.
constexpr unsigned int IK_PROBLEM_DESCRIPTION_LENGTH = 64;

enum bvhIKSolutionStatus : unsigned char {
  BVH_IK_UNINITIALIZED = 0,
  BVH_IK_NOTSTARTED,           // a part was added
  BVH_IK_STARTED,              // the chain is being iterated
  BVH_IK_FINISHED_ITERATION,   // one pass over the chain finished
  BVH_IK_FINISHED_EVERYTHING,  // the single-threaded solver finished all iterations
  BVH_IK_STATES
};

struct ikProblem;
struct ikSolveCrew;

// Solver settings.
struct ikConfiguration {
  float maximumAcceptableStartingLoss = 0;  // a part starting above it is not optimised; <= 0: off
  float learningRate = 0;
  unsigned int iterations = 0;  // passes over all chains
  unsigned int epochs = 0;      // gradient steps per part and pass
  unsigned int considerPreviousSolution = 0;
  unsigned int tryMaintainingLocalOptima = 0;
  float spring = 0;  // accepted and passed through
  float gradientExplosionThreshold = 0;
  unsigned int dumpScreenshots = 0;
  unsigned int verbose = 0;
  char dontUseSolutionHistory = 0;
  float ikVersion = 0;  // must equal IK_VERSION
};

// What one worker thread needs.
struct passIKContextToThread {
  ikProblem* problem = nullptr;
  ikConfiguration* ikConfig = nullptr;
  unsigned int chainID = 0;   // the chain this worker solves
  unsigned int threadID = 0;  // the worker number
};

struct ikChainParts {
  BVHJointID jID = 0;
  float jointImportance = 0;                // weight in the chain loss; 0 removes the joint from it
  BVHMotionChannelID mIDStart = 0;          // first owned value; 0 for an end effector
  BVHMotionChannelID mIDEnd = 0;            // last owned value; 0 for an end effector
  float minimumLimitMID[4] = {0, 0, 0, 0};  // per owned value (Z, X, Y); entry 3 unused
  float maximumLimitMID[4] = {0, 0, 0, 0};
  float mAE[4] = {0, 0, 0, 0};
  unsigned char limits = 0;        // 1 when limits were declared
  unsigned char maeDeclared = 0;   // 1 when MAE values were declared
  unsigned char evaluated = 0;     // reset when the part is added
  unsigned char smallChanges = 0;  // very small steps
  unsigned char bigChanges = 0;    // steps adapted to a large range (root position)
  unsigned char endEffector = 0;   // counts in the loss only, owns no values
};

// A transform the frame solve measures in, kept from solve to solve: made
// zero-filled once and cleared again before every use (bvh_clearUsedTransform).
struct ikScratchTransform {
  BVHTransformPointer transform;
  unsigned int jointsUsed = 0;  // joints its last use may have written
};

// The frame solve's measurement transforms: the solution's, the two of a 3D
// error, the previous frame's and the two of a comparison of chains.
enum ikScratchSlot : unsigned int {
  IK_SCRATCH_SOLUTION = 0,
  IK_SCRATCH_ERROR_POSE,
  IK_SCRATCH_ERROR_TRUTH,
  IK_SCRATCH_PREVIOUS,
  IK_SCRATCH_CHAINS_CURRENT,
  IK_SCRATCH_CHAINS_OTHER,
  IK_SCRATCH_SLOTS
};

struct ikChain {
  unsigned char parallel = 0;  // 1: runs on its own worker in multi-threaded solving
  unsigned char currentIteration = 0;
  unsigned char status = BVH_IK_UNINITIALIZED;  // a bvhIKSolutionStatus
  unsigned char permissionToStart = 0;
  unsigned char terminate = 0;
  unsigned char threadIsSpawned = 0;
  float initialError = 0, previousError = 0, currentError = 0;  // reserved
  // Statistics the solver counts.
  unsigned int encounteredAdoptedBest = 0;
  unsigned int encounteredNumberOfNaNsAtStart = 0;
  unsigned int encounteredExplodingGradients = 0;
  unsigned int encounteredWorseSolutionsThanPrevious = 0;
  unsigned int jobID = 0, groupID = 0;  // informational labels
  unsigned int numberOfParts = 0;
  ikChainParts part[IK_PART_SLOTS]{};
  std::unique_ptr<MotionBuffer> currentSolution;  // the chain's working copy of the values
  // The chain's transform, made with its first part (null before); its skip
  // marks select the chain's joints.
  BVHTransformPointer current2DProjectionTransform;
  ikChainEvaluation evaluation;  // what the chain loss last computed in that transform
  ikMessages messages;           // what the chain's pass says, written out after it
};

struct ikProblem {
  BVH_MotionCapture* mc = nullptr;     // not owned
  simpleRenderer* renderer = nullptr;  // not owned
  std::unique_ptr<MotionBuffer> previousSolution;
  std::unique_ptr<MotionBuffer> initialSolution;
  std::unique_ptr<MotionBuffer> currentSolution;
  BVH_Transform* bvhTarget2DProjectionTransform = nullptr;  // not owned
  // Optional weight of each joint's target (by joint index, not owned): the
  // chain loss multiplies a part's importance by it, and a weight of 0 leaves
  // the joint out. Empty, or shorter than a joint's index: weight 1.
  std::span<const float> targetJointWeights;
  // Optional pull toward the previous solution: the chain loss adds this
  // weight times the squared change of every value the chain's parts own
  // (from the part being descended on) against previousSolution. 0: off.
  float previousSolutionPull = 0;
  unsigned int numberOfChains = 0;
  unsigned int numberOfJobs = 0;  // informational
  ikChain chain[IK_CHAIN_SLOTS]{};
  float nearCutoffPlane = 0;
  char nearCutoffPlaneDeclared = 0;
  workerPool threadPool{};
  passIKContextToThread workerContext[IK_CHAIN_SLOTS]{};
  // The frame solve's measurement transforms (one use of a slot at a time).
  ikScratchTransform scratch[IK_SCRATCH_SLOTS];
  // The multi-threaded solve that runs on the pool's workers (null between solves).
  ikSolveCrew* crew = nullptr;
  char problemDescription[IK_PROBLEM_DESCRIPTION_LENGTH + 1] = {};
  // Where the builders, the solve and its measurements write what they say
  // (not owned): a record that holds them keeps the text of one problem
  // together, as a grid of problems solved side by side needs; null writes
  // to standard error at once. Kept when the problem is reset.
  ikMessages* messages = nullptr;
};

// A new value-initialised problem, or null after
// "Failed to allocate memory for our IK Problem..\n".
std::unique_ptr<ikProblem> allocateEmptyIKProblem();

// Returns the problem to its value-initialised state: releases its buffers and
// chain copies and destroys its worker pool if one runs. 0 for a null problem.
int resetIKProblem(ikProblem* problem);

// Adds one part at *partID of chain *chainID; on success advances *partID.
// The joint is found by partName, else by alternatePartName (may be null),
// both case-insensitive. An end effector owns no values (mIDStart = mIDEnd =
// 0); forceSpecificMIDs takes mIDStart/mIDEnd as given; otherwise the joint's
// own values are taken (the arguments are only checked against the frame).
int addNewPartToChainProblem(ikProblem* problem, BVH_MotionCapture* mc, const char* partName,
                             const char* alternatePartName, float importance, int isEndEffector,
                             unsigned int* groupID, unsigned int* jobID, unsigned int* chainID,
                             unsigned int* partID, char forceSpecificMIDs,
                             BVHMotionChannelID mIDStart, BVHMotionChannelID mIDEnd);

// addNewPartToChainProblem for a joint already found (by the body structure
// of the skeleton, for instance): the same steps without the name lookup.
int addJointToChainProblem(ikProblem* problem, BVH_MotionCapture* mc, BVHJointID jID,
                           float importance, int isEndEffector, unsigned int* groupID,
                           unsigned int* jobID, unsigned int* chainID, unsigned int* partID,
                           char forceSpecificMIDs, BVHMotionChannelID mIDStart,
                           BVHMotionChannelID mIDEnd);

// Limits per axis, stored as minimum {Z, X, Y} and maximum {Z, X, Y}.
int addLimitsToPartOfChain(ikProblem* problem, BVH_MotionCapture* mc, unsigned int chainID,
                           unsigned int partID, float minimumX, float maximumX, float minimumY,
                           float maximumY, float minimumZ, float maximumZ);

// Estimated mean absolute error per axis, stored as {Z, X, Y}.
int addEstimatedMAEToPartOfChain(ikProblem* problem, BVH_MotionCapture* mc, unsigned int chainID,
                                 unsigned int partID, float mAE_X, float mAE_Y, float mAE_Z);

// Copies one solution into the problem's current and initial solutions and
// into every chain's working copy, in chain order; stops at the first failure.
int updateProblemSolutionToAllChains(ikProblem* problem, MotionBuffer* updatedSolution);

// Releases what the problem owns; the record itself stays allocated.
int cleanProblem(ikProblem* problem);

// Prints the chains with their parts; always 1 (0 for a null problem).
int viewProblem(ikProblem* problem);

// Prints a configuration, field by field.
void printIkConfiguration(ikConfiguration* ikConfig);
