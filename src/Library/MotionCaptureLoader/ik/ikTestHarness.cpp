/*
 * Runs one solve on frames of a capture and reports the outcome on standard error and as a web
 * page. The test fills its pose buffers, projects the true pose to get the 2D target, prepares the
 * body problem from these and hands all of it to the solver; each stage runs only if the one
 * before it succeeded. The solution buffer is fitted in place while the initial one keeps the
 * starting values, which is what makes the comparison afterwards possible. The camera, the
 * configuration, the warnings and the comparisons are separate functions that can be used without
 * the test.
 */
#include "MotionCaptureLoader/ik/ikTestHarness.h"

#include <signal.h>
#include <spawn.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/export/atomicFile.h"
#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"
#include "MotionCaptureLoader/ik/ikClock.h"
#include "MotionCaptureLoader/ik/ikFrameSolve.h"
#include "MotionCaptureLoader/ik/ikTestFrames.h"

// POSIX leaves this declaration to the program; it hands the converter the same environment as
// this process.
extern char** environ;

namespace {

constexpr unsigned int kTestImageWidth = 1920;
constexpr unsigned int kTestImageHeight = 1080;
constexpr float kTestFocalLengthX = 582.18396f;
constexpr float kTestFocalLengthY = 582.5292f;
// The harness's 3D errors are in centimetres; reports give millimetres.
constexpr float kCentimetresToMillimetres = 10.0f;
// A learning rate above this sends every step past the explosion threshold.
constexpr float kLargestSensibleLearningRate = 1000.0f;
// Shared by iterations and epochs: 255 passes quietly, 256 is the first count that warns.
constexpr unsigned int kLargestSensibleCount = 255;

// The snapshots and what they are converted to, in the order converted.
struct SnapshotConversion {
  const char* svg;
  const char* png;
};
// The PNG names appear again as image sources in the page that writeHTML writes, so both places
// must change together. Entry 0 is the one converted from the calling thread.
constexpr SnapshotConversion kConversions[] = {
    {"initial.svg", "initial.png"}, {"target.svg", "target.png"}, {"solution.svg", "solution.png"}};

// Runs the image converter on one snapshot without waiting for it. The
// program and its arguments are fixed and no shell is involved.
bool startConversion(const SnapshotConversion& conversion) {
  // The argument list takes pointers to writable characters, so the literals are copied into an
  // array and strings owned by this function. The list must end with a null pointer.
  char program[] = "convert";
  std::string svg = conversion.svg;
  std::string png = conversion.png;
  char* const argv[] = {program, svg.data(), png.data(), nullptr};
  // The converter gets the usual action of SIGPIPE back: this program
  // ignores it, and an ignored signal would be handed on.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // The signal set has an effect only together with the flag, so both calls must succeed before
  // anything is spawned.
  const bool prepared = posix_spawnattr_setsigdefault(&attributes, &pipeSignal) == 0 &&
                        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0;
  pid_t child = 0;
  // The program is looked up on PATH. True means that the converter was started, and says nothing
  // about whether the PNG gets written.
  const bool started =
      prepared && posix_spawnp(&child, program, nullptr, &attributes, argv, environ) == 0;
  posix_spawnattr_destroy(&attributes);
  return started;
}

}  // namespace

void ikTestCamera(simpleRenderer* renderer) {
  simpleRendererDefaults(renderer, kTestImageWidth, kTestImageHeight, kTestFocalLengthX,
                         kTestFocalLengthY);
  simpleRendererInitialize(renderer);
}

ikConfiguration ikTestConfiguration(float learningRate, float spring, unsigned int iterations,
                                    unsigned int epochs) {
  ikConfiguration config;
  config.learningRate = learningRate;
  config.iterations = iterations;
  config.epochs = epochs;
  config.spring = spring;
  config.gradientExplosionThreshold = 50;
  config.maximumAcceptableStartingLoss = 0;
  config.tryMaintainingLocalOptima = 1;
  config.considerPreviousSolution = 0;
  // Besides being handed to the solver, this value decides in bvhTestIK whether writeHTML does
  // anything.
  config.dumpScreenshots = 1;
  config.verbose = 1;
  // The name is a negative: 0 leaves the solution history in use.
  config.dontUseSolutionHistory = 0;
  config.ikVersion = IK_VERSION;
  return config;
}

void warnAboutQuestionableIKSettings(float learningRate, unsigned int iterations,
                                     unsigned int epochs) {
  // The finiteness test has to be there because a NaN fails both comparisons and would pass
  // without a warning; it also puts infinity here instead of among the large rates. Exactly 1000
  // gives no warning.
  if (!std::isfinite(learningRate) || learningRate <= 0.0f)
    std::fprintf(stderr,
                 "\033[33mThe learning rate %f is not a positive number: the solver cannot move "
                 "the pose\n\033[0m",
                 learningRate);
  else if (learningRate > kLargestSensibleLearningRate)
    std::fprintf(stderr,
                 "\033[33mThe learning rate %f is so large that every step explodes\n\033[0m",
                 learningRate);
  if (iterations == 0)
    std::fprintf(stderr, "\033[33mWith 0 iterations the solve only measures\n\033[0m");
  else if (iterations > kLargestSensibleCount)
    std::fprintf(stderr, "\033[33m%u iterations will take long\n\033[0m", iterations);
  if (epochs == 0)
    std::fprintf(stderr, "\033[33mWith 0 epochs the solver takes no step\n\033[0m");
  else if (epochs > kLargestSensibleCount)
    std::fprintf(stderr, "\033[33m%u epochs will take long\n\033[0m", epochs);
}

float convertStartEndTimeFromMicrosecondsToFPSIK(unsigned long startTime, unsigned long endTime) {
  // The times are unsigned, so endTime must not be earlier than startTime or the difference wraps.
  // A solve of 20000 microseconds is 20 milliseconds and gives 50 frames per second.
  float milliseconds = static_cast<float>(endTime - startTime) / 1000.0f;
  if (milliseconds == 0.0f) milliseconds = 0.00001f;
  return 1000.0f / milliseconds;
}

int writeHTML(unsigned int fIDSource, unsigned int fIDTarget, float initialMAEInPixels,
              float finalMAEInPixels, float initialMAEInMM, float finalMAEInMM,
              int dumpScreenshots) {
  if (!dumpScreenshots) return 0;
  // Each start holds this thread until the converter has replaced its copy of
  // the program, which on a busy machine takes a good part of the run: the
  // three start side by side, and their failures are told in their order.
  constexpr std::size_t kConversionCount = std::size(kConversions);
  // Each thread writes only its own element of this plain array, so no lock is needed; the
  // elements are read only after the joins.
  bool started[kConversionCount] = {};
  {
    std::vector<std::thread> starters;
    for (std::size_t i = 1; i < kConversionCount; i++) {
      try {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs.
        starters.emplace_back([&started, i] { started[i] = startConversion(kConversions[i]); });
      } catch (const std::system_error&) {
        // When the system gives no further thread, the conversion is started from this one:
        // slower, but not lost.
        started[i] = startConversion(kConversions[i]);
      }
    }
    started[0] = startConversion(kConversions[0]);
    // Every thread must be joined before the vector goes out of scope, since destroying a joinable
    // thread ends the program.
    for (std::thread& starter : starters) starter.join();
  }
  // A failed start is only reported. The page is written all the same, and its PNG files may still
  // be in the making when it is committed, as nothing here waits for the converters.
  for (const bool conversionStarted : started)
    if (!conversionStarted) std::fprintf(stderr, "Error converting image..\n");

  AtomicFile report;
  if (!atomicFileOpen(&report, "report.html")) return 0;
  FILE* html = atomicFileStream(&report);
  std::fprintf(html, "<html><body><br>\n");
  std::fprintf(html, "<table><tr>\n");
  std::fprintf(html, "<td><img src=\"initial.png\" width=400></td>\n");
  std::fprintf(html, "<td><img src=\"target.png\" width=400></td>\n");
  std::fprintf(html, "<td><img src=\"solution.png\" width=400></td>\n");
  std::fprintf(html, "</tr>\n");
  std::fprintf(html, "<tr>\n");
  std::fprintf(html, "<td align=\"center\">Initial Pose (frame %u)</td>\n", fIDSource);
  std::fprintf(html, "<td align=\"center\">Target Pose (frame %u)</td>\n", fIDTarget);
  std::fprintf(html, "<td align=\"center\">Solution</td>\n");
  std::fprintf(html, "</tr>\n");
  std::fprintf(html, "</table>\n");
  std::fprintf(html, "<br><br><br><br>");
  std::fprintf(html, "MAE in 2D Pixels went from %0.2f to %0.2f <br>", initialMAEInPixels,
               finalMAEInPixels);
  std::fprintf(html, "MAE in 3D mm went from %0.2f to %0.2f <br>",
               initialMAEInMM * kCentimetresToMillimetres, finalMAEInMM * kCentimetresToMillimetres);
  std::fprintf(html, "</body></html>");
  // The result is that of the commit alone; failed conversions do not change it.
  return atomicFileCommit(&report);
}

void compareTwoMotionBuffersSaying(ikMessages* out, BVH_MotionCapture* mc, const char* msg,
                                   MotionBuffer* guessA, MotionBuffer* guessB,
                                   MotionBuffer* groundTruth) {
  ikSay(out, "%s \n", msg != nullptr ? msg : "");
  ikSay(out, "___________\n");
  // Both guesses must have as many values as the truth, because the loop below indexes all three
  // by the truth's size.
  if (mc == nullptr || guessA == nullptr || guessB == nullptr || groundTruth == nullptr ||
      guessA->motion.size() != groundTruth->motion.size() ||
      guessB->motion.size() != groundTruth->motion.size()) {
    ikSay(out, "compareTwoMotionBuffers: Buffer Size mismatch..\n");
    return;
  }
  ikSay(out, "Diff : ");
  for (std::size_t i = 0; i < groundTruth->motion.size(); ++i) {
    const float truth = groundTruth->motion[i];
    const float a = std::fabs(truth - guessA->motion[i]);
    const float b = std::fabs(truth - guessB->motion[i]);
    // Both guesses hit the value exactly: a blue 0.00 is printed without joint or values, which
    // keeps untouched channels short.
    if (a == 0.0f && b == 0.0f) {
      ikSay(out, "\033[34m%0.2f ", a - b);
      continue;
    }
    // The printed number is the size of the change and the colour its direction. With truth 10,
    // guess A 7 and guess B 9 the errors are 3 and 1: green 2.00. With A and B swapped it is red
    // 2.00. Equal errors other than zero give a green 0.00, and a NaN error ends up red because
    // the comparison fails.
    if (a >= b) {
      ikSay(out, "\033[32m%0.2f ", a - b);
    } else {
      ikSay(out, "\033[31m%0.2f ", b - a);
    }
    const char* owner = "?";
    unsigned int channel = 0;
    // Values beyond the lookup table are still printed, under the owner "?" and channel 0.
    if (i < mc->motionToJointLookup.size()) {
      const BVH_MotionToJoint_LookupTable& lookup = mc->motionToJointLookup[i];
      owner = mc->jointHierarchy[lookup.jointID].jointName.c_str();
      // Going through unsigned char keeps the printed channel number between 0 and 255.
      channel = static_cast<unsigned char>(lookup.channelID);
    }
    ikSay(out, "\033[0m(%s#%u/%0.2f->%0.2f/%0.2f) ", owner, channel, guessA->motion[i],
                 guessB->motion[i], truth);
  }
  ikSay(out, "\033[0m\n___________\n");
}

void compareTwoMotionBuffers(BVH_MotionCapture* mc, const char* msg, MotionBuffer* guessA,
                             MotionBuffer* guessB, MotionBuffer* groundTruth) {
  // Two pieces a value: written in one.
  ikMessages text;
  ikHoldMessages(&text);
  compareTwoMotionBuffersSaying(&text, mc, msg, guessA, guessB, groundTruth);
  ikReleaseMessages(&text);
}

void compareMotionBuffers(const char* msg, MotionBuffer* guess, MotionBuffer* groundTruth) {
  std::fprintf(stderr, "%s \n", msg != nullptr ? msg : "");
  std::fprintf(stderr, "___________\n");
  if (guess == nullptr || groundTruth == nullptr ||
      guess->motion.size() != groundTruth->motion.size()) {
    std::fprintf(stderr, "compareMotionBuffers: Buffer Size mismatch..\n");
    return;
  }
  std::fprintf(stderr, "Guess : ");
  for (const float value : guess->motion) std::fprintf(stderr, "%0.2f ", value);
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, "Truth : ");
  for (const float value : groundTruth->motion) std::fprintf(stderr, "%0.2f ", value);
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, "Diff : ");
  for (std::size_t i = 0; i < guess->motion.size(); ++i) {
    const float difference = std::fabs(groundTruth->motion[i] - guess->motion[i]);
    // The limit is absolute, in whatever unit the value has: a difference of 0.05 is green, 0.5 is
    // red. A NaN fails the test and is shown in red.
    if (difference < 0.1f) {
      std::fprintf(stderr, "\033[32m%0.2f ", difference);
    } else {
      std::fprintf(stderr, "\033[31m%0.2f ", difference);
    }
  }
  std::fprintf(stderr, "\033[0m\n___________\n");
}

int bvhTestIK(BVH_MotionCapture* mc, float lr, float spring, unsigned int iterations,
              unsigned int epochs, unsigned int fIDPrevious, unsigned int fIDSource,
              unsigned int fIDTarget, unsigned int multiThreaded) {
  if (mc == nullptr) return 0;
  simpleRenderer renderer;
  ikTestCamera(&renderer);
  BVHTransformPointer target = bvh_newZeroedTransform();
  if (target == nullptr) return 0;

  std::fprintf(stderr, "BVH file has motion files with %u elements\n", mc->numberOfValuesPerFrame);
  warnAboutQuestionableIKSettings(lr, iterations, epochs);
  float initialMAEInPixels = 0.0f;
  float finalMAEInPixels = 0.0f;
  float initialMAEInMM = 0.0f;
  float finalMAEInMM = 0.0f;
  int result = 0;

  IKTestBuffers buffers = ikTestAllocateBuffers(mc);
  // On failure some of the pointers taken below may be null, so they are not dereferenced unless
  // framesCopied is true. The penultimate one may be null even then and is passed on as it is.
  const bool framesCopied = ikTestFillBuffers(mc, buffers, fIDPrevious, fIDSource, fIDTarget);
  MotionBuffer* groundTruth = buffers.groundTruth.get();
  MotionBuffer* initialSolution = buffers.initialSolution.get();
  MotionBuffer* solution = buffers.solution.get();
  MotionBuffer* previousSolution = buffers.previousSolution.get();
  MotionBuffer* penultimateSolution = buffers.penultimateSolution.get();

  bool targetReady = false;
  // The order matters: framesCopied guards the access to groundTruth, and the projection works on
  // the transform that has just been loaded. The projected joints stay in target, which serves as
  // the goal of the problem.
  if (framesCopied &&
      bvh_loadTransformForMotionBuffer(mc, groundTruth->motion.data(), target.get(), 1)) {
    targetReady = bvh_projectTo2D(mc, target.get(), &renderer, 0, 0) != 0;
    if (!targetReady) std::fprintf(stderr, "Could not project 2D points of target..\n");
  }

  if (targetReady) {
    ikConfiguration config = ikTestConfiguration(lr, spring, iterations, epochs);
    std::unique_ptr<ikProblem> problem = allocateEmptyIKProblem();
    if (problem == nullptr) {
      std::fprintf(stderr, "Failed to allocate memory for our IK problem..\n");
    } else if (!prepareDefaultBodyProblem(problem.get(), mc, &renderer, previousSolution,
                                          solution, target.get())) {
      std::fprintf(stderr, "Could not prepare the problem for IK solution\n");
      // A problem whose preparation failed is cleaned too, before its owner releases it.
      cleanProblem(problem.get());
    } else {
      // The clock starts after the preparation, so the reported time covers the solve alone.
      const unsigned long startTime = GetTickCountMicrosecondsIK();
      if (approximateBodyFromMotionBufferUsingInverseKinematics(
              mc, &renderer, problem.get(), &config, penultimateSolution,
              previousSolution, solution, groundTruth, target.get(),
              multiThreaded, &initialMAEInPixels, &finalMAEInPixels, &initialMAEInMM,
              &finalMAEInMM)) {
        // Success means that the solve ran; neither a pose that got worse nor an unwritten report
        // changes it.
        result = 1;
        // Read before any output, so that printing the comparison is not counted as solving time.
        const unsigned long endTime = GetTickCountMicrosecondsIK();
        // Both poses began as frame fIDSource; only solution was handed to the solver, so the
        // differences show what the fit changed.
        compareTwoMotionBuffers(mc, "Improvement", initialSolution, solution,
                                groundTruth);
        std::fprintf(stderr, "MAE in 2D Pixels went from %0.2f to %0.2f \n", initialMAEInPixels,
                     finalMAEInPixels);
        // The 3D errors are scaled by 10 for display only: 1.25 cm is printed as 12.50. writeHTML
        // gets the unscaled values and scales them itself.
        std::fprintf(stderr, "MAE in 3D mm went from %0.2f to %0.2f \n",
                     initialMAEInMM * kCentimetresToMillimetres,
                     finalMAEInMM * kCentimetresToMillimetres);
        std::fprintf(stderr, "Computation time was %lu microseconds ( %0.2f fps )\n",
                     endTime - startTime,
                     convertStartEndTimeFromMicrosecondsToFPSIK(startTime, endTime));
        writeHTML(fIDSource, fIDTarget, initialMAEInPixels, finalMAEInPixels, initialMAEInMM,
                  finalMAEInMM, static_cast<int>(config.dumpScreenshots));
      } else {
        std::fprintf(stderr, "Failed to run IK code..\n");
      }
      // Reached after a successful and a failed solve alike; it also ends the worker pool that a
      // multi-threaded solve leaves with the problem.
      cleanProblem(problem.get());
    }
  }

  // No path returns between the allocation of target and this line, so it runs whichever stage
  // failed. It comes after the problem has been cleaned, which was prepared with a pointer to this
  // transform.
  bvh_freeTransform(target.get());
  return result;
}
