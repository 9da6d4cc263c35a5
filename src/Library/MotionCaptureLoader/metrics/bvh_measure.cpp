#include "MotionCaptureLoader/metrics/bvh_measure.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/bvh_loader_messages.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"
#include "MotionCaptureLoader/ik/ikClock.h"
#include "MotionCaptureLoader/ik/ikFrameSolve.h"
#include "MotionCaptureLoader/ik/ikTestFrames.h"
#include "MotionCaptureLoader/ik/ikTestHarness.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "PThreadWorkerPool/blockWorkerPool.h"

namespace {

// Cuts a line feed and then a carriage return at `position`, so that line
// ends of either order are removed.
void cutLineEnd(std::string& line, std::size_t position) {
  if (line[position] == '\n') line.resize(position);
  if (position < line.size() && line[position] == '\r') line.resize(position);
}

// The owner of every value of a frame, kept from the last file that loaded so
// that the table can name it even when later lines of the list fail to load.
struct ValueOwner {
  BVHJointID jointID = 0;
  std::string jointName;
};

std::vector<ValueOwner> ownersOfValues(const BVH_MotionCapture& mc) {
  std::vector<ValueOwner> owners(mc.numberOfValuesPerFrame);
  for (std::size_t mID = 0; mID < owners.size() && mID < mc.motionToJointLookup.size(); mID++) {
    const BVHJointID jID = mc.motionToJointLookup[mID].jointID;
    owners[mID].jointID = jID;
    owners[mID].jointName = mc.jointHierarchy[jID].jointName;
  }
  return owners;
}

void printLimitTables(unsigned int files, const std::vector<float>& minima,
                      const std::vector<float>& maxima, const std::vector<ValueOwner>& owners) {
  const auto values = static_cast<unsigned int>(minima.size());
  fprintf(stdout, "\n\n\n//Minima/Maxima for %u files :\n\n", files);
  fprintf(stdout, "float minimumLimits[%u]={0};\n", values);
  fprintf(stdout, "float maximumLimits[%u]={0};\n", values);
  fprintf(stdout, "//--------------------------\n");
  for (unsigned int mID = 7; mID < values; mID++) {
    const ValueOwner& owner = owners[mID];
    if (minima[mID] != 0.0f)
      fprintf(stdout, "minimumLimits[%u]=%0.2f;//jID=%u -> %s\n", mID,
              static_cast<double>(minima[mID]), owner.jointID, owner.jointName.c_str());
    if (maxima[mID] != 0.0f)
      fprintf(stdout, "maximumLimits[%u]=%0.2f;//jID=%u -> %s\n", mID,
              static_cast<double>(maxima[mID]), owner.jointID, owner.jointName.c_str());
  }
  fprintf(stdout, "\n\n//--------------------------\n");
}

// The first target frame of the grid, the step between targets, and how far
// before its target each test's source frame lies.
constexpr unsigned int firstTargetFrame = 60;
constexpr unsigned int targetFrameStep = 30;
constexpr unsigned int sourceFramesBeforeTarget[] = {5, 40, 60, 80};
// The 3D errors are in centimetres; the lines give millimetres.
constexpr float centimetresToMillimetres = 10.0f;

enum class TestOutcome { solved, failed, endMeasurement };

// What one test of the grid says: standard error and standard output, kept
// together while tests run side by side.
struct TestOutput {
  ikMessages err, out;
};

// One test of the grid: the frames into its own buffers, the target
// projected, the body problem built once and solved with 1 to
// MAX_ITERATIONS - 1 iterations. `solvedOnce` is set when a solve succeeded.
TestOutcome measureOneTest(BVH_MotionCapture* mc, simpleRenderer* renderer, TestOutput& said,
                           unsigned int test, unsigned int fIDPrevious, unsigned int fIDSource,
                           unsigned int fIDTarget, float lr, float spring, unsigned int epochs,
                           unsigned int multiThreaded, bool& solvedOnce) {
  ikMessages* err = &said.err;
  ikSay(err, "Started test iteration testing Source %u / Previous %u \n", fIDSource, fIDPrevious);
  IKTestBuffers buffers = ikTestAllocateBuffers(mc);
  std::unique_ptr<BVH_Transform> owned(new (std::nothrow) BVH_Transform());
  if (!ikTestBuffersReady(buffers) || owned == nullptr) {
    ikSay(err, "\033[31mFailed to allocate memory for our IK problem..\n\033[0m");
    return TestOutcome::endMeasurement;
  }
  BVH_Transform* target = owned.get();
  // The transform's buffers are released however the test ends.
  struct Release {
    BVH_Transform* transform;
    ~Release() { bvh_freeTransform(transform); }
  } release{target};
  if (!ikTestFillBuffers(mc, buffers, fIDPrevious, fIDSource, fIDTarget, err))
    return TestOutcome::failed;
  if (!bvh_loadTransformForMotionBuffer(mc, buffers.groundTruth->motion.data(), target, 1))
    return TestOutcome::failed;
  if (!bvh_projectTo2D(mc, target, renderer, 0, 0)) {
    ikSay(err, "Could not project 2D points of target..\n");
    return TestOutcome::failed;
  }

  ikConfiguration config = ikTestConfiguration(lr, spring, 0, epochs);
  config.dumpScreenshots = 0;
  config.verbose = 0;
  config.dontUseSolutionHistory = 1;

  std::unique_ptr<ikProblem> problem = allocateEmptyIKProblem();
  if (problem == nullptr) {
    ikSay(err, "\033[31mFailed to allocate memory for our IK problem..\n\033[0m");
    return TestOutcome::endMeasurement;
  }
  problem->messages = err;
  if (!prepareDefaultBodyProblem(problem.get(), mc, renderer, buffers.previousSolution.get(),
                                 buffers.solution.get(), target)) {
    ikSay(err, "\033[31mCould not prepare the problem for IK solution\n\033[0m");
    cleanProblem(problem.get());
    return TestOutcome::endMeasurement;
  }

  const unsigned int frames = mc->numberOfFrames;
  for (unsigned int iterations = 1; iterations < MAX_ITERATIONS; iterations++) {
    config.iterations = iterations;
    // Every solve starts from the source frame again.
    bvh_copyMotionFrameToMotionBuffer(mc, buffers.solution.get(), fIDSource);
    ikTestPlaceRootInFrontOfCamera(buffers.solution.get());
    float initialMAEInPixels = 0, finalMAEInPixels = 0, initialMAEInMM = 0, finalMAEInMM = 0;
    const unsigned long startTime = GetTickCountMicrosecondsIK();
    if (!approximateBodyFromMotionBufferUsingInverseKinematics(
            mc, renderer, problem.get(), &config, buffers.penultimateSolution.get(),
            buffers.previousSolution.get(), buffers.solution.get(), buffers.groundTruth.get(),
            target, multiThreaded, &initialMAEInPixels, &finalMAEInPixels, &initialMAEInMM,
            &finalMAEInMM)) {
      ikSay(err, "\033[31mFailed to run IK code..\n\033[0m");
      continue;
    }
    solvedOnce = true;
    const unsigned long endTime = GetTickCountMicrosecondsIK();
    const float fps = convertStartEndTimeFromMicrosecondsToFPSIK(startTime, endTime);
    const double finalMM = static_cast<double>(finalMAEInMM * centimetresToMillimetres);
    compareTwoMotionBuffersSaying(err, mc, "Improvement", buffers.initialSolution.get(),
                                  buffers.solution.get(), buffers.groundTruth.get());
    ikSay(err, "MAE in 3D mm went from %0.2f to %0.2f \n",
          static_cast<double>(initialMAEInMM * centimetresToMillimetres), finalMM);
    ikSay(err, "Computation time was %lu microseconds ( %0.2f fps )\n", endTime - startTime,
          static_cast<double>(fps));
    ikSay(err, "test %u | %u->%u / %u | %u/%u iteration / %0.2f MM / %0.2f \n", test, fIDSource,
          fIDTarget, frames, iterations, MAX_ITERATIONS, finalMM, static_cast<double>(fps));
    ikSay(&said.out, "%u %0.2f %0.2f %u\n", iterations, finalMM, static_cast<double>(fps), test);
  }
  cleanProblem(problem.get());
  return TestOutcome::solved;
}

}  // namespace

int bvhMeasureIterationInfluence(BVH_MotionCapture* mc, float lr, float spring,
                                 unsigned int iterations, unsigned int epochs,
                                 unsigned int fIDPrevious, unsigned int fIDSource,
                                 unsigned int fIDTarget, unsigned int multiThreaded) {
  return bvhMeasureIterationInfluenceOnThreads(mc, lr, spring, iterations, epochs, fIDPrevious,
                                               fIDSource, fIDTarget, multiThreaded, 1);
}

int bvhMeasureIterationInfluenceOnThreads(BVH_MotionCapture* mc, float lr, float spring,
                                          unsigned int /*iterations*/, unsigned int epochs,
                                          unsigned int fIDPrevious, unsigned int /*fIDSource*/,
                                          unsigned int /*fIDTarget*/, unsigned int multiThreaded,
                                          unsigned int threads) {
  if (mc == nullptr) return 0;
  simpleRenderer renderer;
  ikTestCamera(&renderer);
  fprintf(stderr, "BVH file has motion files with %u elements\n", mc->numberOfValuesPerFrame);
  {
    // The buffers of one test, as a first check that the capture has poses.
    IKTestBuffers buffers = ikTestAllocateBuffers(mc);
    if (!ikTestBuffersReady(buffers)) return 0;
  }

  // The grid: every target frame with its four source frames. A source
  // before frame 0 wraps to an index beyond the frames, whose copy fails and
  // ends the test.
  struct Test {
    unsigned int test, source, target;
  };
  std::vector<Test> grid;
  for (unsigned int fIDTarget = firstTargetFrame; fIDTarget < mc->numberOfFrames;
       fIDTarget += targetFrameStep) {
    for (unsigned int test = 0; test < std::size(sourceFramesBeforeTarget); test++)
      grid.push_back({test, fIDTarget - sourceFramesBeforeTarget[test], fIDTarget});
    // The next target, unless it would wrap around.
    if (fIDTarget > UINT32_MAX - targetFrameStep) break;
  }

  // The tests are independent: without --mt they run side by side, each
  // with its own buffers, problem and camera, and what each says is written
  // in grid order, as one thread would write it. A few rounds of tests at a
  // time keep the held text bounded. --mt solves each problem's chains on
  // threads of its own, so its tests run one after the other.
  const unsigned int workers = multiThreaded ? 1 : (threads < 1 ? 1 : threads);
  const bool sideBySide = workers > 1;
  blockWorkerPool pool(workers);
  const std::size_t round = static_cast<std::size_t>(pool.threadCount()) * 8;
  bool solvedOnce = false;
  for (std::size_t first = 0; first < grid.size(); first += round) {
    const std::size_t count = std::min(round, grid.size() - first);
    std::vector<TestOutput> said(count);
    std::vector<TestOutcome> outcomes(count, TestOutcome::failed);
    std::vector<char> solved(count, 0);
    for (TestOutput& output : said) {
      ikHoldMessages(&output.out);
      if (sideBySide) ikHoldMessages(&output.err);
    }
    pool.run(count, [&](std::size_t block, unsigned int /*thread*/) {
      const Test& t = grid[first + block];
      simpleRenderer camera = renderer;
      bool solvedHere = false;
      outcomes[block] = measureOneTest(mc, &camera, said[block], t.test, fIDPrevious, t.source,
                                       t.target, lr, spring, epochs, multiThreaded, solvedHere);
      solved[block] = solvedHere ? 1 : 0;
      // One thread writes as it goes (the text is already out); the
      // standard output of a test follows its messages.
      if (!sideBySide) {
        ikWriteMessagesTo(&said[block].out, stdout);
        if (outcomes[block] != TestOutcome::endMeasurement) fprintf(stdout, "\n\n");
      }
    });
    for (std::size_t block = 0; block < count; block++) {
      if (sideBySide) {
        ikReleaseMessages(&said[block].err);
        ikWriteMessagesTo(&said[block].out, stdout);
      }
      // A test that could not get its problem ends the whole measurement.
      if (outcomes[block] == TestOutcome::endMeasurement) return 0;
      solvedOnce = solvedOnce || solved[block] != 0;
      if (sideBySide) fprintf(stdout, "\n\n");
    }
  }
  return solvedOnce ? 1 : 0;
}

namespace {

// What the load of one file of a list left: the messages from its "Next
// file" line to its rename, and the range of each of its values.
struct ListedFile {
  std::string path;
  std::string messages;  // kept when the files load side by side
  bool loaded = false;
  unsigned int values = 0;            // values per frame
  std::vector<float> minima, maxima;  // over its frames, both starting at 0
  std::vector<ValueOwner> owners;
};

// Loads one file of the list, measures its ranges and releases it. With
// `collect` its messages are kept in `file`, else they are written as they
// come.
void measureListedFile(ListedFile& file, bool collect) {
  std::optional<BVHCollectedMessages> collected;
  if (collect) collected.emplace();
  std::FILE* messages = bvh_messageStream();
  fprintf(messages, "Next file is `%s`\n", file.path.c_str());
  BVH_MotionCapture mc;
  if (bvh_loadBVH(file.path.c_str(), &mc, 1.0f)) {
    file.loaded = true;
    fprintf(messages, "Loaded file `%s`\n", file.path.c_str());
    bvh_renameJointsForCompatibility(&mc);
    fprintf(messages, "Did rename `%s`\n", file.path.c_str());
    file.values = mc.numberOfValuesPerFrame;
    file.minima.assign(file.values, 0.0f);
    file.maxima.assign(file.values, 0.0f);
    // Only the frames whose values the capture holds in full.
    const std::size_t valuesPerFrame = mc.numberOfValuesPerFrame;
    std::size_t frames = mc.numberOfFrames;
    if (valuesPerFrame != 0 && frames > mc.motionValues.size() / valuesPerFrame)
      frames = mc.motionValues.size() / valuesPerFrame;
    for (std::size_t frame = 0; frame < frames; frame++) {
      const float* values = mc.motionValues.data() + frame * valuesPerFrame;
      for (std::size_t mID = 0; mID < valuesPerFrame; mID++) {
        if (values[mID] < file.minima[mID]) file.minima[mID] = values[mID];
        if (values[mID] > file.maxima[mID]) file.maxima[mID] = values[mID];
      }
    }
    file.owners = ownersOfValues(mc);
  }
  if (collected) file.messages = collected->text();
}

}  // namespace

int extractMinimaMaximaFromBVHList(const char* filename, int* endRunWithStatus,
                                   unsigned int threads) {
  if (filename == nullptr) return 0;
  std::ifstream list(filename, std::ios::binary);
  if (!list) return 0;

  bool previousLoaded = false;  // the file of the line before was loaded
  bool haveArrays = false;      // the first loaded file sized the arrays
  unsigned int expectedValues = 0;
  unsigned int files = 0;
  std::vector<float> minima, maxima;
  std::vector<ValueOwner> owners;
  std::string line;
  // The path of the last line read: the read that finds the end of the list
  // empties `line`.
  std::string lastPath;

  // The files load side by side, a few rounds of files at a time (which
  // bounds what is held), each with its messages kept; they are then taken
  // in list order, as one thread takes them, and their messages written
  // whole. A file that ends the run ends it at the same message. The range
  // of all files is that of the ranges of each: both start at 0 and only a
  // value strictly beyond the range so far is taken.
  blockWorkerPool pool(threads);
  const bool sideBySide = pool.threadCount() > 1;
  const std::size_t round = sideBySide ? static_cast<std::size_t>(pool.threadCount()) * 8 : 1;
  std::vector<ListedFile> listed;
  bool listEnded = false;
  while (!listEnded) {
    listed.clear();
    while (listed.size() < round) {
      if (!std::getline(list, line)) {
        listEnded = true;
        break;
      }
      if (!list.eof()) line.push_back('\n');
      const std::size_t length = line.size();
      if (length > 0) cutLineEnd(line, length - 1);
      if (length > 1 && length - 2 < line.size()) cutLineEnd(line, length - 2);
      listed.emplace_back();
      listed.back().path = line;
    }
    if (listed.empty()) break;
    // One thread writes the messages of a file as it loads it, after the
    // release of the file before.
    if (!sideBySide && previousLoaded)
      fprintf(stderr, "Freed file `%s`\n", listed.front().path.c_str());
    pool.run(listed.size(), [&](std::size_t block, unsigned int /*thread*/) {
      measureListedFile(listed[block], sideBySide);
    });

    for (ListedFile& file : listed) {
      files++;
      lastPath = file.path;
      if (sideBySide) {
        if (previousLoaded) fprintf(stderr, "Freed file `%s`\n", file.path.c_str());
        fwrite(file.messages.data(), 1, file.messages.size(), stderr);
      }
      previousLoaded = file.loaded;
      if (!file.loaded) continue;

      if (haveArrays && expectedValues != 0 && file.values != expectedValues) {
        fprintf(stderr, "Incorrect number of arguments..!");
        fprintf(stderr, "Expected %u and got %u..!", expectedValues, file.values);
        if (endRunWithStatus == nullptr) std::exit(1);
        *endRunWithStatus = 1;
        return 1;
      }
      fprintf(stderr, "There needs to be a check for alternating BVH file sizes..!");
      if (!haveArrays) {
        expectedValues = file.values;
        minima.assign(expectedValues, 0.0f);
        maxima.assign(expectedValues, 0.0f);
        haveArrays = true;
      } else if (minima.size() != file.values) {
        fprintf(stderr,
                "Inconsistent BVH files of different number of parameters given.. Terminating.. \n");
        return 0;
      }
      for (std::size_t mID = 0; mID < minima.size(); mID++) {
        if (file.minima[mID] < minima[mID]) minima[mID] = file.minima[mID];
        if (file.maxima[mID] > maxima[mID]) maxima[mID] = file.maxima[mID];
      }
      owners = std::move(file.owners);
    }
  }

  if (haveArrays)
    printLimitTables(files, minima, maxima, owners);
  else
    fprintf(stdout, "Error with number of values, possibly mixed files..\n");

  fprintf(stderr, "Freed final file `%s`\n", lastPath.c_str());
  return 1;
}

void testPrintout(const BVH_MotionCapture* bvhMotion, const char* jointName) {
  if (bvhMotion == nullptr || jointName == nullptr) return;
  BVHJointID jID = 0;
  if (!bvh_getJointIDFromJointNameNocase(bvhMotion, jointName, &jID)) return;
  if (jID >= bvhMotion->jointToMotionLookup.size()) return;
  const BVH_JointToMotion_LookupTable& lookup = bvhMotion->jointToMotionLookup[jID];
  fprintf(stderr, "\nJoint %s (#%u) \n", jointName, jID);
  fprintf(stderr, "Channels ( %u,%u,%u )\n", lookup.channelIDMotionOffset[BVH_ROTATION_X],
          lookup.channelIDMotionOffset[BVH_ROTATION_Y], lookup.channelIDMotionOffset[BVH_ROTATION_Z]);
  for (BVHFrameID fID = 0; fID < bvhMotion->numberOfFrames; fID++) {
    fprintf(stderr, "Frame %u \n", fID);
    fprintf(stderr, "XRotation:%0.2f ",
            static_cast<double>(bvh_getJointRotationXAtFrame(bvhMotion, jID, fID)));
    fprintf(stderr, "YRotation:%0.2f ",
            static_cast<double>(bvh_getJointRotationYAtFrame(bvhMotion, jID, fID)));
    fprintf(stderr, "ZRotation:%0.2f\n",
            static_cast<double>(bvh_getJointRotationZAtFrame(bvhMotion, jID, fID)));
  }
}
