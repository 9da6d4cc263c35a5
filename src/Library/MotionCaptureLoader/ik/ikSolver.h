// The inverse-kinematics solver: fits the values of one frame, part by part
// and chain by chain, so that the skeleton projected through the problem's
// camera puts its joints where the problem's target transform puts them in 2D.
//
// The loss of a chain is the importance-weighted mean of the squared pixel
// distances between the projected joints of its parts and their targets.
// Each part that owns values is improved on its own by a coordinate-wise
// finite-difference descent with momentum, a decaying learning rate, early
// stopping after three epochs without improvement and optional limits. Every
// loss inside the descent is "economic": the chain's transform keeps skip
// marks so that only the part's joint and the joints below it are recomputed,
// which gives the same bits as a full evaluation.
//
// Chains marked parallel run on the problem's worker pool with the
// multi-threaded solver, which has one worker per parallel chain; the pool is
// created by the first multi-threaded solve of a problem and reused until the
// problem is cleaned. A solve is one cycle of the pool: the first worker to
// wake runs the iterations as the main thread would, and in each iteration the
// parallel chains are handed out, longest first, to it and as many other
// workers as the process may use processors. Parallel chains of one iteration
// never write shared memory: each leaves its results in its own chain record
// and the leader merges them into the problem's current solution once all are
// done, in chain order, so chains that fit the same joint (the body problem's
// feet) give the same values on every run, on any number of processors.
//
// Everything is printed on standard error. Nothing is allocated inside a
// descent.
#pragma once

#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"

// Chain loss of the chain's parts from partIDStart on, evaluated on the chain's
// working copy. With economicTransformCalculation only the joints left
// unskipped on the transform's list of joints are recomputed; otherwise the
// whole transform (honouring the skip marks) is. Not a number for an invalid
// chain or part, a transform or projection that fails, or no joint that counts.
float calculateChainLoss(ikProblem* problem, unsigned int chainID, unsigned int partIDStart,
                         unsigned int economicTransformCalculation);

// Keeps solutionToTest (three values at mIDS of the chain's working copy) when
// its loss from partID on beats *bestLoss: then *bestLoss and bestValues are
// updated and 1 is returned. Otherwise the working values are put back (0).
// originalValues, spring and iterationID do not affect it.
int examineSolutionAndKeepIfItIsBetter(ikProblem* problem, unsigned int iterationID,
                                       unsigned int chainID, unsigned int partID,
                                       unsigned int* mIDS, float* originalValues,
                                       float* bestValues, float* bestLoss, float spring,
                                       float* solutionToTest);

// The descent of one part; returns its final loss (0 for an end effector, not a
// number when it started from one). The result is written into the chain's
// working copy and into the problem's current solution.
float iteratePartLoss(ikProblem* problem, unsigned int iterationID, unsigned int chainID,
                      unsigned int partID, float lr, float maximumAcceptableStartingLoss,
                      unsigned int epochs, unsigned int tryMaintainingLocalOptima, float spring,
                      float gradientExplosionThreshold, char useSolutionHistory,
                      unsigned int verbose);

// One pass over a chain: every part that owns values, root side first. 1.
int iterateChainLoss(ikProblem* problem, unsigned int iterationID, unsigned int chainID, float lr,
                     float maximumAcceptableStartingLoss, unsigned int epochs,
                     unsigned int tryMaintainingLocalOptima, float spring,
                     float gradientExplosionThreshold, char useSolutionHistory,
                     unsigned int verbose);

// All iterations on the calling thread, every chain starting from the results
// of the chains before it. 1 (0 for a missing problem or configuration).
int singleThreadedSolver(ikProblem* problem, ikConfiguration* ikConfig);

// All iterations with the parallel chains on the problem's worker pool (see
// above; without parallel chains, on the calling thread). 0 when the pool
// cannot be created or started (no iteration runs), else 1.
int multiThreadedSolver(ikProblem* problem, ikConfiguration* ikConfig);

// The worker function handed to the pool; arg is the worker's threadContext,
// whose argument is the problem's workerContext array. In a cycle of the
// multi-threaded solver a worker leads, helps or ends the cycle at once;
// in a cycle without a solve running it passes over its own chain once.
void* iterateChainLossWorkerThread(void* arg);
