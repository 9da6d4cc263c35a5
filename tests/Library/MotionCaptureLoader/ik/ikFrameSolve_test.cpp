/*
 * Runs whole-frame inverse kinematics solves on poses from the example motion and checks what
 * comes back: the motion values, the pixel and 3D errors, the text on stderr and the SVG drawings.
 * A solve test builds a scene, solves on a copy of its start pose through one helper that captures
 * stderr, and compares the errors with a mean pixel distance computed independently here. Other
 * tests call the frustum check, the choice between candidate solutions, the distance measures, the
 * clock and the extrapolation directly. Drawings are written to the working directory, so tests
 * that ask for them first move into a scratch directory.
 */
#include "MotionCaptureLoader/ik/ikFrameSolve.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "MotionCaptureLoader/export/bvh_to_svg.h"
#include "MotionCaptureLoader/ik/ikClock.h"
#include "MotionCaptureLoader/ik/ikPointDistance.h"
#include "MotionCaptureLoader/ik/ikSolver.h"
#include "ik_solve_fixtures.h"

using ik_solve_fixtures::Builder;
using ik_solve_fixtures::ProblemCleaner;
using ik_solve_fixtures::Scene;

namespace {

// Turns off verbose output and drawings, so a test that needs either has to switch it back on. The
// two fixed values show up in the solver's summary line as lr=0.010 and maxStartLoss=0.0, which a
// test below matches literally.
ikConfiguration quietConfiguration(unsigned int iterations, unsigned int epochs) {
  ikConfiguration config = ikTestConfiguration(0.01f, 0.0f, iterations, epochs);
  config.verbose = 0;
  config.dumpScreenshots = 0;
  return config;
}

// Starts at -1, which no mean distance can be, so a figure the solver never wrote cannot pass for
// a measured one.
struct Errors {
  float initialPixels = -1, finalPixels = -1, initialMM = -1, finalMM = -1;
};

// Keeps the solver's return code, its four error figures and its stderr text together; the solved
// pose itself is written into the caller's solution buffer.
struct SolveResult {
  int result = 0;
  Errors errors;
  std::string messages;
};

// Mind the order of the history arguments: this helper takes previous before penultimate, while
// the solver takes penultimate first. GoogleTest allows one stderr capture at a time, so a caller
// must not hold its own capture across this call. Leaving out threads gives 0, the single-threaded
// solve.
SolveResult solveFrame(Scene& scene, ikConfiguration& config, MotionBuffer* solution,
                       MotionBuffer* previous, MotionBuffer* penultimate = nullptr,
                       unsigned int threads = 0) {
  SolveResult out;
  testing::internal::CaptureStderr();
  out.result = approximateBodyFromMotionBufferUsingInverseKinematics(
      scene.mc.get(), &scene.renderer, scene.problem.get(), &config, penultimate, previous, solution,
      scene.truth.get(), scene.target.get(), threads, &out.errors.initialPixels,
      &out.errors.finalPixels, &out.errors.initialMM, &out.errors.finalMM);
  out.messages = testing::internal::GetCapturedStderr();
  return out;
}

// The solver overwrites the buffer it is given, so tests solve on a copy and keep the scene's own
// pose as the expected value or starting point.
std::unique_ptr<MotionBuffer> copyOf(const Scene& scene, const MotionBuffer& buffer) {
  return mallocNewMotionBufferAndCopy(scene.mc.get(), &buffer);
}

// The mean pixel distance written out: every joint whose projection and target
// are not (0,0).
float plainMeanPixelDistance(const Scene& scene, const std::vector<float>& values) {
  // Uses a new transform without skip marks, so nothing left over from the solver's own transforms
  // can influence the reference figure.
  auto transform = std::make_unique<BVH_Transform>();
  EXPECT_EQ(bvh_loadTransformForMotionBuffer(scene.mc.get(), values.data(), transform.get(), 0), 1);
  EXPECT_EQ(bvh_projectTo2D(scene.mc.get(), transform.get(), &scene.renderer, 0, 0), 1);
  float sum = 0;
  unsigned int samples = 0;
  for (unsigned int j = 0; j < scene.mc->jointHierarchySize; ++j) {
    const float* a = transform->joint[j].pos2D;
    const float* b = scene.target->joint[j].pos2D;
    // The pair (0,0) stands for "no projection" or "no target". Both coordinates must be zero for
    // the joint to be skipped: (0, 12) still counts. If every joint were skipped, the division
    // below would be 0/0 and give NaN.
    if ((a[0] == 0 && a[1] == 0) || (b[0] == 0 && b[1] == 0)) continue;
    sum += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]));
    ++samples;
  }
  return sum / static_cast<float>(samples);
}

// Runs the body in a fresh scratch directory and comes back.
struct InScratchDirectory {
  // Members are initialised in declaration order, so the old working directory is recorded before
  // the constructor changes it.
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path directory;
  explicit InScratchDirectory(const std::string& name)
      : directory(ossiform_test::makeScratchDirectory(name)) {
    std::filesystem::current_path(directory);
  }
  // Goes back before deleting, so the process is never left inside a removed directory. As this is
  // a destructor, it also runs when a failed ASSERT returns early from the test.
  ~InScratchDirectory() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
  }
};

}  // namespace

// Covers both remedies for a root too close to the camera: take the root from the previous frame
// if that one is far enough away, otherwise push the depth to -130.
TEST(IKFrustum, ARootTooCloseTakesThePreviousRootOrIsPushedBack) {
  struct Case {
    float depth, previousDepth;
    char declared;
    float nearPlane;
    float expectedDepth;
    bool takesPrevious;
    const char* messages;
  };
  const char* warn = "\033[31mWarning: Detected pose behind camera! ..\n\033[0m";
  const char* fixed = "\033[32mFixed using previous frame ! ..\n\033[0m";
  const char* pushed =
      "\033[31mWarning: ensureInitialPositionIsInFrustrum will push solution back to -130.000000 "
      "..\n\033[0m";
  // The cases store only c_str() pointers, so these two strings must stay alive and unchanged as
  // long as the table is in use.
  const std::string taken = std::string(warn) + fixed;
  const std::string pushedBack = std::string(warn) + pushed;
  // In the first row -5 is too close and -100 is not, so the previous root is taken. In the second
  // the previous depth of -10 is too close as well, so the root goes to -130. The last two rows
  // declare a plane of 30, which makes -20 and -25 too close although both lie beyond the -13
  // accepted without a declared plane.
  const Case cases[] = {
      {-5, -100, 0, 0, -100, true, taken.c_str()},
      {-5, -10, 0, 0, -130, false, pushedBack.c_str()},
      {-13, -100, 0, 0, -13, false, ""},  // exactly at the plane is in front
      {-20, -100, 1, 30, -100, true, taken.c_str()},
      {-20, -25, 1, 30, -130, false, pushedBack.c_str()},
  };
  for (const Case& test : cases) {
    auto problem = allocateEmptyIKProblem();
    problem->nearCutoffPlaneDeclared = test.declared;
    problem->nearCutoffPlane = test.nearPlane;
    simpleRenderer renderer;
    // Seven values, one more than the six of the root. When the previous root is taken, the
    // seventh has to stay 7 and not become 17, which shows that the copy stops after the root.
    MotionBuffer solution{{1, 2, test.depth, 4, 5, 6, 7}, 7};
    MotionBuffer previous{{11, 12, test.previousDepth, 14, 15, 16, 17}, 7};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ensureInitialPositionIsInFrustrum(problem.get(), &renderer, &solution, &previous), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), test.messages) << test.depth;
    const std::vector<float> expected =
        test.takesPrevious ? std::vector<float>{11, 12, test.previousDepth, 14, 15, 16, 7}
                           : std::vector<float>{1, 2, test.expectedDepth, 4, 5, 6, 7};
    EXPECT_EQ(solution.motion, expected) << test.depth << " / " << test.previousDepth;
  }
  // A depth of -5 would be corrected if the check ran, so finding it unchanged at the end shows
  // that refused calls leave the solution alone. The second call passes the solution as its own
  // history, so an empty history cannot be what makes it refuse.
  MotionBuffer solution{{0, 0, -5}, 3};
  MotionBuffer empty;
  simpleRenderer renderer;
  EXPECT_EQ(ensureInitialPositionIsInFrustrum(nullptr, &renderer, &solution, &empty), 0);
  EXPECT_EQ(ensureInitialPositionIsInFrustrum(nullptr, nullptr, &solution, &solution), 0);
  EXPECT_EQ(solution.motion[2], -5.0f);
}

// With zero iterations the pose must come back bit for bit, and the initial and final errors must
// be equal, whatever the number of epochs.
TEST(IKFrameSolve, WithoutIterationsTheSolveOnlyMeasures) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 120, 120, 125);
  // Declared after the scene and therefore destroyed before it, while the problem it points to
  // still exists.
  ProblemCleaner cleaner{scene.problem.get()};
  ikConfiguration config = quietConfiguration(0, 3);
  auto solution = copyOf(scene, *scene.source);
  const SolveResult out = solveFrame(scene, config, solution.get(), scene.previous.get());
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(solution->motion, scene.source->motion);
  // Compared with a tolerance of a few float steps because the reference is summed by separate
  // code; the final figure below must equal the initial one exactly. The lower bound of one pixel
  // makes sure that there was an error to measure.
  EXPECT_FLOAT_EQ(out.errors.initialPixels, plainMeanPixelDistance(scene, scene.source->motion));
  EXPECT_GT(out.errors.initialPixels, 1.0f);
  EXPECT_EQ(out.errors.finalPixels, out.errors.initialPixels);
  EXPECT_GT(out.errors.initialMM, 0.0f);
  EXPECT_EQ(out.errors.finalMM, out.errors.initialMM);
  // The duration varies from run to run, so any digits are accepted there. The closing anchor
  // requires this summary to be the last thing printed.
  EXPECT_TRUE(std::regex_search(
      out.messages,
      std::regex("\nIK [0-9]+ μsec\\|Body\\|lr=0\\.010\\|maxStartLoss=0\\.0\\|Iterations=0\\|epochs=3\n$")))
      << out.messages.substr(out.messages.size() > 300 ? out.messages.size() - 300 : 0);
}

// Frames 132 and 137 are far enough apart to leave a clear error, and five iterations of 30 epochs
// must at least halve it in pixels. The 3D error only has to fall.
TEST(IKFrameSolve, ASolveLowersTheErrorsAndWritesTheSnapshots) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 130, 132, 137);
  ProblemCleaner cleaner{scene.problem.get()};
  ikConfiguration config = quietConfiguration(5, 30);
  config.dumpScreenshots = 1;
  auto solution = copyOf(scene, *scene.source);
  // The drawings are written under relative names, so the directory must be changed before the
  // solve starts.
  InScratchDirectory scratch("ikframesolve");
  const SolveResult out = solveFrame(scene, config, solution.get(), scene.previous.get());
  EXPECT_EQ(out.result, 1);
  EXPECT_LT(out.errors.finalPixels, 0.5f * out.errors.initialPixels);
  EXPECT_LT(out.errors.finalMM, out.errors.initialMM);
  // Recomputes the error from the returned values, so the reported figure has to belong to the
  // pose handed back and not to some intermediate one.
  EXPECT_FLOAT_EQ(out.errors.finalPixels, plainMeanPixelDistance(scene, solution->motion));
  for (const char* name : {"initial.svg", "target.svg", "solution.svg"})
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  std::string target;
  bvh_formatSVGFrame(target, scene.mc.get(), scene.target.get(), 0, &scene.renderer);
  EXPECT_EQ(ossiform_test::readFile("target.svg"), target);
}

// The measurements of a problem solved before are made in the transforms of
// its earlier solves: a second solve of the same frames gives the values,
// errors, messages and drawings of a first solve on a problem of its own,
// single-threaded and with the worker pool.
TEST(IKFrameSolve, ASecondSolveOfAProblemGivesWhatAFirstOneGives) {
  // 0 solves on the calling thread and 1 uses the worker pool; the reused problem must match the
  // fresh one in both modes.
  for (const unsigned int threads : {0u, 1u}) {
    ikConfiguration config = quietConfiguration(3, 12);
    config.verbose = 1;
    config.dumpScreenshots = 1;
    InScratchDirectory scratch("ikframesolveagain");
    Scene fresh;
    ik_solve_fixtures::buildScene(fresh, 60, 62, 67);
    ProblemCleaner cleanFresh{fresh.problem.get()};
    auto freshSolution = copyOf(fresh, *fresh.source);
    const SolveResult first =
        solveFrame(fresh, config, freshSolution.get(), fresh.previous.get(), nullptr, threads);
    // Has to be read now, because the solves on the reused scene write to the same file name in
    // the same directory.
    const std::string firstDrawing = ossiform_test::readFile("solution.svg");

    Scene reused;
    ik_solve_fixtures::buildScene(reused, 60, 62, 67);
    ProblemCleaner cleanReused{reused.problem.get()};
    // An earlier solve of other frames leaves its measurements behind.
    auto other = copyOf(reused, *reused.previous);
    // Swaps the roles of the two poses, starting from the previous frame with the source as
    // history, so that the transforms hold results of different values. Its outcome is ignored;
    // only what it leaves in the problem matters.
    solveFrame(reused, config, other.get(), reused.source.get(), nullptr, threads);
    auto solution = copyOf(reused, *reused.source);
    const SolveResult second =
        solveFrame(reused, config, solution.get(), reused.previous.get(), nullptr, threads);

    const std::string run = threads ? "worker pool" : "one thread";
    EXPECT_EQ(second.result, first.result) << run;
    // Exact equality on purpose: a tolerance would hide small differences caused by stale
    // measurements.
    EXPECT_EQ(solution->motion, freshSolution->motion) << run;
    EXPECT_EQ(second.errors.initialPixels, first.errors.initialPixels) << run;
    EXPECT_EQ(second.errors.finalPixels, first.errors.finalPixels) << run;
    EXPECT_EQ(second.errors.initialMM, first.errors.initialMM) << run;
    EXPECT_EQ(second.errors.finalMM, first.errors.finalMM) << run;
    // The pool starts with the first solve only; timings differ.
    const std::regex timings("[0-9]+ (microseconds|μsec)");
    // Makes two logs comparable. It cuts the text from the start of the pool's opening message to
    // the end of its last one, if both are present in that order, and then replaces each duration
    // with "#", so that "IK 153 μsec" and "IK 98 μsec" both become "IK #".
    auto comparable = [&](std::string messages) {
      const std::string opening = "Waiting for threads to start : ";
      const std::string last = "Survived threadpool creation \n";
      const std::size_t from = messages.find(opening);
      const std::size_t to = messages.find(last);
      if (from != std::string::npos && to != std::string::npos && to > from)
        messages.erase(from, to + last.size() - from);
      return std::regex_replace(messages, timings, "#");
    };
    EXPECT_EQ(comparable(second.messages), comparable(first.messages)) << run;
    EXPECT_EQ(ossiform_test::readFile("solution.svg"), firstDrawing) << run;
  }
}

// Shows that the choice between solutions, the mean 2D distance and the chain loss all leave out a
// joint whose target is (0,0).
TEST(IKFrameSolve, AJointWithoutTargetCountsNowhere) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 140, 140, 146);
  ikProblem* problem = scene.problem.get();
  ProblemCleaner cleaner{problem};
  BVHJointID hand = 0;
  ASSERT_EQ(bvh_getJointIDFromJointName(scene.mc.get(), "rhand", &hand), 1);

  // A candidate that differs from the current values only in the right elbow,
  // which moves only the right hand, its end effector in chain 3.
  auto current = copyOf(scene, *scene.source);
  auto candidate = copyOf(scene, *scene.source);
  const ikChainParts& elbow = problem->chain[3].part[1];
  for (unsigned int k = 0; k < 3; ++k)
    candidate->motion[elbow.mIDStart + k] = scene.truth->motion[elbow.mIDStart + k];
  // Offers the candidate to chain 3 alone, since 3 is both the first and the last chain given. The
  // function returns 1 whether or not it adopts anything, so the callers have to look at the
  // buffer.
  auto adopt = [&](MotionBuffer* into) {
    testing::internal::CaptureStderr();
    const int ran = ensureFinalProposedSolutionIsBetterInParts(
        scene.mc.get(), &scene.renderer, "Previous", problem, 3, 3, nullptr, into, candidate.get(),
        scene.target.get());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, 1);
  };
  adopt(current.get());
  EXPECT_EQ(current->motion, candidate->motion) << "the elbow of the target frame fits better";

  const float handOnTarget = plainMeanPixelDistance(scene, scene.source->motion);
  // From here on the right hand has no target. The candidate's elbow moves nothing else that is
  // measured, so it no longer improves the fit and the next call must keep the current values.
  scene.target->joint[hand].pos2D[0] = 0;
  scene.target->joint[hand].pos2D[1] = 0;
  auto untouched = copyOf(scene, *scene.source);
  adopt(untouched.get());
  EXPECT_EQ(untouched->motion, scene.source->motion);

  // The 2D error leaves the hand out; the chain loss of chain 3 from the hand
  // on then has no joint that counts.
  auto sourceTransform = std::make_unique<BVH_Transform>();
  ASSERT_EQ(bvh_loadTransformForMotionBuffer(scene.mc.get(), scene.source->motion.data(),
                                             sourceTransform.get(), 0),
            1);
  const float withoutHand = meanBVH2DDistance(scene.mc.get(), &scene.renderer, 1, 0,
                                              sourceTransform.get(), scene.target.get(), 0);
  EXPECT_FLOAT_EQ(withoutHand, plainMeanPixelDistance(scene, scene.source->motion));
  // Guards the comparison above: if the hand had made no difference to the mean, leaving it out
  // would prove nothing.
  EXPECT_NE(withoutHand, handOnTarget);
  // The chain loss is computed from the chain's current solution, so that is set to a known pose
  // first.
  ASSERT_EQ(copyMotionBuffer(problem->chain[3].currentSolution.get(), scene.source.get()), 1);
  // Starting at part 2, the hand, no joint is left to average and the loss is NaN, not a zero that
  // would look like a perfect fit. Starting at part 1, the elbow still has a target and the loss
  // is a number.
  EXPECT_TRUE(std::isnan(calculateChainLoss(problem, 3, 2, 0)));
  EXPECT_FALSE(std::isnan(calculateChainLoss(problem, 3, 1, 0)));
}

TEST(IKFrameSolve, TheFrustumCheckNeedsARootChainAndHistory) {
  struct Case {
    Builder builder;
    char dontUseSolutionHistory;
    float expectedDepth;
    const char* note;
  };
  // Each row starts at depth -5 with a previous depth of -100. The body problem with history takes
  // -100; without history it keeps -5 even though a previous frame is passed; the right hand
  // problem keeps -5 and says why.
  const Case cases[] = {
      {Builder::Body, 0, -100, ""},
      {Builder::Body, 1, -5, ""},
      {Builder::RightHand, 0, -5,
       "\033[31mRight Hand problem, Not running initial position frustrum check\n\033[0m"},
  };
  for (const Case& test : cases) {
    Scene scene;
    ik_solve_fixtures::buildScene(scene, 150, 150, 150, test.builder);
    ProblemCleaner cleaner{scene.problem.get()};
    // Zero iterations keep the optimiser from moving the root, so a changed depth can only come
    // from the frustum check.
    ikConfiguration config = quietConfiguration(0, 1);
    config.verbose = 1;
    config.dontUseSolutionHistory = test.dontUseSolutionHistory;
    auto solution = copyOf(scene, *scene.source);
    solution->motion[2] = -5;
    auto previous = copyOf(scene, *scene.source);
    previous->motion[2] = -100;
    const SolveResult out = solveFrame(scene, config, solution.get(), previous.get());
    EXPECT_EQ(solution->motion[2], test.expectedDepth) << out.messages.substr(0, 400);
    if (*test.note != 0) {
      // Position 0 means that the note is the very first output of the solve, not merely present
      // somewhere.
      EXPECT_EQ(out.messages.find(test.note), 0u) << out.messages.substr(0, 200);
    }
  }
}

TEST(IKFrameSolve, FallBacksToThePreviousFramesNeedHistory) {
  struct Case {
    char dontUseSolutionHistory;
    unsigned int considerPreviousSolution;
    bool wholeFallBack, chainsAdopted;
  };
  const char* fallBack =
      "\033[31mAfter all this work we where not smart enough to understand that previous solution "
      "was better all along..\n\033[0m";
  // With history and considerPreviousSolution set, the whole previous pose is taken back. With
  // history alone, single chains adopt better values. Without history neither happens, although
  // considerPreviousSolution is 1 in that row.
  for (const Case& test : {Case{0, 1, true, false}, Case{0, 0, false, true}, Case{1, 1, false, false}}) {
    Scene scene;
    // The previous frame is the target itself, the penultimate frame 6 after
    // it; the start is the target with the limbs of the chains from 2 on taken
    // from frame 160, so the previous frame's limbs fit exactly.
    ik_solve_fixtures::buildScene(scene, 166, 160, 166);
    // Saves the limbs of frame 160 before the next statement overwrites the source with the target
    // pose; the loops below then put back only the values of chains 2 and later. End effector
    // parts are skipped there.
    const auto limbs = copyOf(scene, *scene.source);
    ASSERT_EQ(copyMotionBuffer(scene.source.get(), scene.truth.get()), 1);
    for (unsigned int c = 2; c < scene.problem->numberOfChains; ++c)
      for (unsigned int p = 0; p < scene.problem->chain[c].numberOfParts; ++p)
        for (unsigned int k = 0; k < 3 && !scene.problem->chain[c].part[p].endEffector; ++k) {
          const unsigned int mID = scene.problem->chain[c].part[p].mIDStart + k;
          scene.source->motion[mID] = limbs->motion[mID];
        }
    ProblemCleaner cleaner{scene.problem.get()};
    ikConfiguration config = quietConfiguration(0, 1);
    config.dontUseSolutionHistory = test.dontUseSolutionHistory;
    config.considerPreviousSolution = test.considerPreviousSolution;
    auto solution = copyOf(scene, *scene.source);
    // Six frames beyond the target, so it fits worse than the previous frame and must not be the
    // one the chains adopt.
    auto penultimate = ik_solve_fixtures::framePose(scene.mc.get(), 172);
    const SolveResult out =
        solveFrame(scene, config, solution.get(), scene.previous.get(), penultimate.get());
    EXPECT_EQ(out.messages.find(fallBack) != std::string::npos, test.wholeFallBack);
    // The final figures are those of the values returned, after the fall-backs.
    EXPECT_FLOAT_EQ(out.errors.finalPixels, plainMeanPixelDistance(scene, solution->motion));
    if (test.wholeFallBack || test.chainsAdopted) {
      EXPECT_LT(out.errors.finalPixels, out.errors.initialPixels);
    }
    if (test.wholeFallBack) {
      // The fall-back replaces the whole pose, which is why the per-chain checks below are skipped
      // for this case.
      EXPECT_EQ(solution->motion, scene.previous->motion);
      // The previous frame is the target: nothing is left of the error.
      EXPECT_EQ(out.errors.finalPixels, 0.0f);
      EXPECT_EQ(out.errors.finalMM, 0.0f);
      continue;
    }
    // Chains 2 and later take the values of the frame that fits them best.
    unsigned int adopted = 0;
    for (unsigned int c = 2; c < scene.problem->numberOfChains; ++c) {
      // Adds up the adoption marks of the chains. The check after the loop asks for at least one
      // adoption in the history case and for none without history.
      adopted += scene.problem->chain[c].encounteredAdoptedBest;
      for (unsigned int p = 0; p < scene.problem->chain[c].numberOfParts; ++p) {
        const ikChainParts& part = scene.problem->chain[c].part[p];
        if (part.endEffector) continue;
        for (unsigned int k = 0; k < 3; ++k)
          EXPECT_EQ(solution->motion[part.mIDStart + k],
                    test.chainsAdopted ? scene.previous->motion[part.mIDStart + k]
                                       : scene.source->motion[part.mIDStart + k])
              << "history " << !test.dontUseSolutionHistory << ", chain " << c << " part " << p;
      }
    }
    EXPECT_EQ(adopted > 0, test.chainsAdopted);
    // The six root values must stay those of the start, as chain adoption begins at chain 2.
    for (unsigned int k = 0; k < 6; ++k) EXPECT_EQ(solution->motion[k], scene.source->motion[k]);
  }
}

TEST(IKFrameSolve, RefusalsAndAnotherVersionEndsTheProcess) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 170, 170, 171);
  ProblemCleaner cleaner{scene.problem.get()};
  ikConfiguration config = quietConfiguration(1, 1);
  auto solution = copyOf(scene, *scene.source);
  MotionBuffer empty;
  struct Refusal {
    ikProblem* problem;
    BVH_Transform* target;
    MotionBuffer* solution;
    ikConfiguration* config;
    const char* message;
  };
  // Each row spoils exactly one argument and keeps the others valid, so the message identifies the
  // check that refused. The text is compared in full, so nothing else may be printed before the
  // refusal.
  for (const Refusal& r :
       {Refusal{nullptr, scene.target.get(), solution.get(), &config, "No problem provided for IK.."},
        Refusal{scene.problem.get(), nullptr, solution.get(), &config, "No target transform, can't do IK.."},
        Refusal{scene.problem.get(), scene.target.get(), &empty, &config, "No initial solution provided for IK.."},
        Refusal{scene.problem.get(), scene.target.get(), solution.get(), nullptr, "No configuration provided for IK.."}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(approximateBodyFromMotionBufferUsingInverseKinematics(
                  scene.mc.get(), &scene.renderer, r.problem, r.config, nullptr, scene.previous.get(),
                  r.solution, nullptr, r.target, 0, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("\033[31m") + r.message + "\n\033[0m");
  }
  // A missing previous solution is noticed later than the arguments above, when it is copied into
  // the problem. Other output may come first, so the message is searched for instead of compared,
  // and the solution must still be untouched.
  testing::internal::CaptureStderr();
  EXPECT_EQ(approximateBodyFromMotionBufferUsingInverseKinematics(
                scene.mc.get(), &scene.renderer, scene.problem.get(), &config, nullptr, nullptr,
                solution.get(), nullptr, scene.target.get(), 0, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed copying previous solution to problem"),
            std::string::npos);
  EXPECT_EQ(solution->motion, scene.source->motion);

  // The threadsafe style runs the death test in a freshly executed process, which matters because
  // earlier tests may have started worker threads in this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  config.ikVersion = 0.37f;
  // The process exits with code 0 even for this fatal mismatch, so the exit status alone tells
  // nothing and the message on stderr has to match too.
  EXPECT_EXIT(approximateBodyFromMotionBufferUsingInverseKinematics(
                  scene.mc.get(), &scene.renderer, scene.problem.get(), &config, nullptr,
                  scene.previous.get(), solution.get(), nullptr, scene.target.get(), 0, nullptr,
                  nullptr, nullptr, nullptr),
              testing::ExitedWithCode(0),
              "Fatal: IK Version mismatch for configuration structure \\(0\\.37 vs 0\\.38 "
              "\\) \\.\\..*There is something wrong with your setup, halting "
              "execution\\.\\.");
}

TEST(IKMeasures, DistancesMeansClockAndExtrapolation) {
  // Differences of 3 and 4 give 9 + 16 = 25, whose root is 5. In 3D, differences of 2, 3 and 6
  // give 4 + 9 + 36 = 49, whose root is 7.
  EXPECT_EQ(getSquared2DPointDistance(1, 2, 4, 6), 25.0f);
  EXPECT_EQ(get2DPointDistance(1, 2, 4, 6), 5.0f);
  EXPECT_EQ(getSquared3DPointDistance(1, 2, 3, 3, 5, 9), 49.0f);
  EXPECT_EQ(get3DPointDistance(1, 2, 3, 3, 5, 9), 7.0f);

  // A pose moved by (3, 4, 0) is 5 units from the original at every joint.
  Scene scene;
  scene.mc = ik_solve_fixtures::loadExample();
  ikTestCamera(&scene.renderer);
  auto a = ik_solve_fixtures::framePose(scene.mc.get(), 5);
  auto b = ik_solve_fixtures::framePose(scene.mc.get(), 5);
  // Moving the root shifts every joint by the same (3, 4, 0), so the mean equals the distance of
  // any single joint, up to rounding.
  b->motion[0] += 3;
  b->motion[1] += 4;
  auto ta = std::make_unique<BVH_Transform>();
  auto tb = std::make_unique<BVH_Transform>();
  testing::internal::CaptureStderr();
  const float mean = meanBVH3DDistance(scene.mc.get(), &scene.renderer, 1, 0, a->motion.data(),
                                       ta.get(), b->motion.data(), tb.get());
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_NEAR(mean, 5.0f, 1e-4f);
  EXPECT_NE(lines.find(" hip distance^2 = 5.0\n"), std::string::npos) << lines.substr(0, 300);
  // Without a second pose there is nothing to compare, and the answer is NaN instead of a
  // distance.
  EXPECT_TRUE(std::isnan(meanBVH3DDistance(scene.mc.get(), &scene.renderer, 1, 0, a->motion.data(),
                                           ta.get(), nullptr, tb.get())));

  const unsigned long first = GetTickCountMicrosecondsIK();
  const unsigned long second = GetTickCountMicrosecondsIK();
  // Equality is allowed because both readings can fall within the same microsecond.
  EXPECT_LE(first, second);

  // Extrapolation continues the last step: 2 + (2 - 1) = 3, 3 + (3 - 5) = 1, and -2 stays because
  // it did not change. A buffer of another length or a missing older pose is refused with 0.
  MotionBuffer older{{1, 5, -2}, 3}, newer{{2, 3, -2}, 3}, out{{0, 0, 0}, 3}, shorter{{0, 0}, 2};
  EXPECT_EQ(extrapolateSolution(&older, &newer, &out), 1);
  EXPECT_EQ(out.motion, (std::vector<float>{3, 1, -2}));
  EXPECT_EQ(extrapolateSolution(&older, &newer, &shorter), 0);
  EXPECT_EQ(extrapolateSolution(nullptr, &newer, &out), 0);
}
