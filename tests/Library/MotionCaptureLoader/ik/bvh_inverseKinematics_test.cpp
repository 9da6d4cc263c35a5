// The IK problem model: adding parts by name (alternate and case-insensitive
// lookup, automatic, forced and end-effector value ranges), the limits of 16
// chains and 16 parts, limits and MAE in Z, X, Y order, the broadcast of a
// solution, viewing, cleaning and printing a configuration.
#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"

#include <gtest/gtest.h>

#include <string>

#include "Library/MotionCaptureLoader/ik/ik_fixtures.h"
#include "support/test_support.h"

using ossiform_test::contains;

namespace {

// Both messages are compared as whole strings, so the colour codes, the two dots and the space
// before the newline all count.
const std::string kChainLimit = "\033[31mReached limit of maximum chains.. (16) \n\033[0m";
const std::string kPartLimit =
    "\033[31mReached limit of maximum parts of the chain.. (16) \n\033[0m";

// Root Hips (6 values, mIDs 0-5), Chest (6-8) with LeftHand (9-11) and its End
// Site, Leg (12-14) with its End Site. Joint indices from the text.
class IKModel : public testing::Test {
 protected:
  void SetUp() override {
    // The last argument asks for two frames. With six root values and three for each of Chest,
    // LeftHand and Leg, a frame has 6 + 9 = 15 values.
    text = ik_fixtures::skeletonText("Hips", 6,
                                     "Xposition Yposition Zposition Zrotation Xrotation Yrotation",
                                     {{"Chest", {{"LeftHand", {}}}}, {"Leg", {}}}, 2);
    ik_fixtures::loadText(text, &mc, false);
    // Expected joint numbers and value positions come from this separate reading of the text, so a
    // mistake of the loader cannot hide in the expectations.
    joints = ik_fixtures::jointsOfText(text);
    problem = allocateEmptyIKProblem();
    // A fatal failure here makes the framework skip the test body but still run TearDown, which is
    // why TearDown checks the pointer.
    ASSERT_NE(problem, nullptr);
  }
  void TearDown() override {
    // Some tests clean the problem themselves, so this call may be the second one on the same
    // record. It refuses a record whose numberOfChains is above 16, so a test that sets such a
    // count has to put a valid one back.
    if (problem) cleanProblem(problem.get());
    bvh_free(&mc);
  }

  // Adds a part to chain `chainID` (the counters live in the test).
  int add(const char* name, const char* alternate, int endEffector = 0, char force = 0,
          BVHMotionChannelID start = 0, BVHMotionChannelID end = 0) {
    // The importance is fixed at 1. The four counters go in by address: a successful add raises
    // partID by one and a refused add leaves it alone, while moving on to another chain is left to
    // the test.
    return addNewPartToChainProblem(problem.get(), &mc, name, alternate, 1.0f, endEffector, &group,
                                    &job, &chainID, &partID, force, start, end);
  }
  BVHJointID jointID(const std::string& name) const {
    const int index = ik_fixtures::indexOf(joints, name);
    // A non-fatal check, because the framework's fatal assertions can only be used in functions
    // that return void.
    EXPECT_GE(index, 0) << name;
    return static_cast<BVHJointID>(index);
  }

  std::string text;
  std::vector<ik_fixtures::TextJoint> joints;
  BVH_MotionCapture mc;
  std::unique_ptr<ikProblem> problem;
  // The framework builds a new fixture for each test, so each test starts at chain 0, part 0.
  unsigned int group = 0, job = 0, chainID = 0, partID = 0;
};

}  // namespace

TEST_F(IKModel, AllocatedProblemIsEmpty) {
  // numberOfChains starts at 0. Tests that broadcast to or view several chains set it themselves.
  EXPECT_EQ(problem->numberOfChains, 0u);
  // Chain 16 lies one past the sixteen that can be filled. It is read again in the limit test to
  // show that a refused add did not write there.
  EXPECT_EQ(problem->chain[16].numberOfParts, 0u);
  // A chain gets its transform with its first part.
  EXPECT_EQ(problem->chain[3].current2DProjectionTransform, nullptr);
  EXPECT_EQ(problem->currentSolution, nullptr);
  EXPECT_EQ(problem->threadPool.initialized, 0);
  EXPECT_EQ(problem->problemDescription[0], '\0');
}

TEST_F(IKModel, PartsAreFoundByNameOrAlternateWithoutCase) {
  struct Case {
    const char* name;
    const char* alternate;
    const char* expectedJoint;
  };
  const Case cases[] = {
      {"LEFTHAND", nullptr, "LeftHand"},
      {"nosuchjoint", "cHeSt", "Chest"},
      {"leg", "Chest", "Leg"},  // the first name wins when both exist
      {"endsite_lefthand", nullptr, "EndSite_LeftHand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // partID carries over from one case to the next, so the four cases fill slots 0 to 3 of chain
    // 0 and `before` is the slot the new part must land in.
    const unsigned int before = partID;
    testing::internal::CaptureStderr();
    // Added as end effectors, so no value range comes into play and only the name lookup decides
    // the result.
    ASSERT_EQ(add(c.name, c.alternate, 1), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(partID, before + 1);
    EXPECT_EQ(problem->chain[0].numberOfParts, partID);
    EXPECT_EQ(problem->chain[0].part[before].jID, jointID(c.expectedJoint));
  }
}

TEST_F(IKModel, AMissingJointPrintsTheSkeletonAndBothNames) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(add("rfoot", "rightFoot"), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(contains(err, "\033[31mNo rfoot in armature..\n\033[0m")) << err;
  EXPECT_TRUE(contains(
      err, "\033[31mAlso checked for the alternate rightFoot name in armature..\n\033[0m"));
  // LeftHand is in neither requested name, so it can only come from the printed skeleton. Either
  // stream is accepted for it.
  EXPECT_FALSE((out + err).find("LeftHand") == std::string::npos) << "the skeleton is printed";
  // The refused part took no slot, so the next add would still fill part 0.
  EXPECT_EQ(partID, 0u);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(add("rfoot", nullptr), 0);
  const std::string errWithoutAlternate = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  // With a null alternate there was no second lookup, and the message about one must stay away.
  EXPECT_FALSE(contains(errWithoutAlternate, "Also checked"));
}

TEST_F(IKModel, ValueRangesAutomaticForcedAndEndEffector) {
  testing::internal::CaptureStderr();
  // All five parts go into chain 0 in this order, so the part numbers 0 to 4 checked below follow
  // these calls.
  ASSERT_EQ(add("chest", nullptr), 1);
  ASSERT_EQ(add("lefthand", nullptr), 1);
  ASSERT_EQ(add("leg", nullptr, 1, 1, 7, 9), 1);      // an end effector ignores the mIDs
  ASSERT_EQ(add("leg", nullptr, 0, 1, 4, 6), 1);      // forced
  ASSERT_EQ(add("leg", nullptr, 0, 1, 400, 900), 1);  // forced values are not checked
  const std::string err = testing::internal::GetCapturedStderr();
  // Chest, LeftHand and Leg have three values each, so none of these adds prints a warning, not
  // even the one forced to values far beyond the frame.
  EXPECT_EQ(err, "");
  const ikChain& chain = problem->chain[0];
  const auto expectRange = [&](unsigned int part, unsigned int start, unsigned int end) {
    EXPECT_EQ(chain.part[part].mIDStart, start) << "part " << part;
    EXPECT_EQ(chain.part[part].mIDEnd, end) << "part " << part;
  };
  // By the skeleton of this fixture this is 6 and the next one 9, so the automatic ranges are 6 to
  // 8 and 9 to 11. Both ends belong to the range.
  const unsigned int chest = joints[jointID("Chest")].firstValue;
  const unsigned int hand = joints[jointID("LeftHand")].firstValue;
  expectRange(0, chest, chest + 2);
  expectRange(1, hand, hand + 2);
  // Leg was given 7 to 9 with the force flag set, yet being an end effector it keeps 0 and 0.
  expectRange(2, 0, 0);
  EXPECT_EQ(chain.part[2].endEffector, 1);
  expectRange(3, 4, 6);
  expectRange(4, 400, 900);
  EXPECT_EQ(chain.numberOfParts, 5u);
  EXPECT_EQ(chain.status, BVH_IK_NOTSTARTED);
  // The transform computes the joints of every part and their ancestors, not
  // only those of the part added last.
  ASSERT_NE(chain.current2DProjectionTransform, nullptr);
  const BVH_Transform& t = *chain.current2DProjectionTransform;
  // Zero means the joint is computed. Hips is no part of the chain but the parent of Chest and
  // Leg, so it is needed as well.
  EXPECT_EQ(t.skipCalculationsForJoint[jointID("Hips")], 0);
  EXPECT_EQ(t.skipCalculationsForJoint[jointID("Chest")], 0);
  EXPECT_EQ(t.skipCalculationsForJoint[jointID("LeftHand")], 0);
  EXPECT_EQ(t.skipCalculationsForJoint[jointID("Leg")], 0);
  // The end sites hang below the parts and are neither parts nor ancestors of one, so they are
  // skipped.
  EXPECT_EQ(t.skipCalculationsForJoint[jointID("EndSite_LeftHand")], 1);
  EXPECT_EQ(t.skipCalculationsForJoint[jointID("EndSite_Leg")], 1);
}

TEST_F(IKModel, ASixChannelJointIsAddedWithAWarning) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(add("hips", nullptr), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // The message repeats the name as the caller wrote it, "hips", not the skeleton's "Hips". It is
  // a warning only: the add returns 1 and the part keeps all six values, 0 to 5.
  EXPECT_EQ(err,
            "\033[31mBug detected on joint hips (chain id 0 / part id 0), coordinates to regress "
            "are != 3 and not zero..\n\033[0m"
            "\033[31mAutomatically assigned mID Start: 0\n\033[0m"
            "\033[31mAutomatically assigned mID End: 5\n\033[0m");
  EXPECT_EQ(problem->chain[0].part[0].mIDStart, 0u);
  EXPECT_EQ(problem->chain[0].part[0].mIDEnd, 5u);
  EXPECT_EQ(partID, 1u);
}

TEST_F(IKModel, AutomaticRangeArgumentsBeyondTheFrameAreRefused) {
  // 15 values per frame: 15 itself is accepted, 16 is not.
  testing::internal::CaptureStderr();
  EXPECT_EQ(add("chest", nullptr, 0, 0, 15, 0), 1);
  // Without the force flag the range arguments are checked against the frame even though the range
  // itself is worked out from the joint. The refused part is reported as part 1, because the add
  // before it took slot 0.
  EXPECT_EQ(add("chest", nullptr, 0, 0, 0, 16), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "\033[31mBug detected on joint chest (chain id 0 / part id 1), coordinates out of mID "
            "limits..\n\033[0m");
  EXPECT_EQ(partID, 1u);
}

TEST_F(IKModel, SixteenChainsOfSixteenPartsAndNoMore) {
  // The chains copy the problem's initial solution when their parts are added.
  problem->initialSolution = mallocNewMotionBuffer(&mc);
  problem->currentSolution = mallocNewMotionBuffer(&mc);
  // The fixture's own counters drive both loops, since `add` passes their addresses on. The inner
  // loop has no step because each successful add raises partID.
  for (chainID = 0; chainID < 16; chainID++) {
    for (partID = 0; partID < 16;) ASSERT_EQ(add("chest", nullptr), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(add("chest", nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kPartLimit);
    EXPECT_EQ(partID, 16u);
    // A full chain does not lead on to the next one, so the part counter is put back by hand
    // before chainID moves.
    partID = 0;
  }
  testing::internal::CaptureStderr();
  // The loop ended with chainID 16 and partID 0, so only the chain limit can be the reason for
  // this refusal.
  EXPECT_EQ(add("chest", nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kChainLimit);
  // The broadcast below visits numberOfChains chains, so the count has to cover all sixteen.
  problem->numberOfChains = 16;
  EXPECT_EQ(problem->chain[16].numberOfParts, 0u);

  MotionBuffer solution;
  // Gives 1, 4, 7 and so on up to 43 for the fifteen values. No two are alike, so a shifted or
  // partial copy would show.
  for (unsigned int m = 0; m < mc.numberOfValuesPerFrame; m++)
    solution.motion.push_back(3.0f * static_cast<float>(m) + 1);
  solution.bufferSize = mc.numberOfValuesPerFrame;
  ASSERT_EQ(updateProblemSolutionToAllChains(problem.get(), &solution), 1);
  EXPECT_EQ(problem->currentSolution->motion, solution.motion);
  // The broadcast replaces the problem's initial solution too, not only the current one.
  EXPECT_EQ(problem->initialSolution->motion, solution.motion);
  for (unsigned int c = 0; c < 16; c++) {
    ASSERT_NE(problem->chain[c].currentSolution, nullptr) << c;
    EXPECT_EQ(problem->chain[c].currentSolution->motion, solution.motion) << c;
  }

  ASSERT_EQ(cleanProblem(problem.get()), 1);
  EXPECT_EQ(problem->currentSolution, nullptr);
  EXPECT_EQ(problem->initialSolution, nullptr);
  EXPECT_EQ(problem->previousSolution, nullptr);
  // Cleaning drops the solution copy of each chain and leaves the chain marked as terminated with
  // no thread running.
  for (unsigned int c = 0; c < 16; c++) {
    EXPECT_EQ(problem->chain[c].currentSolution, nullptr);
    EXPECT_EQ(problem->chain[c].terminate, 1);
    EXPECT_EQ(problem->chain[c].threadIsSpawned, 0);
  }
}

TEST_F(IKModel, LimitsAndMAEAreStoredInZXYOrder) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(add("chest", nullptr), 1);
  testing::internal::GetCapturedStderr();
  // X [1,2], Y [3,4], Z [5,6]; MAE X 7, Y 8, Z 9.
  ASSERT_EQ(addLimitsToPartOfChain(problem.get(), &mc, 0, 0, 1, 2, 3, 4, 5, 6), 1);
  ASSERT_EQ(addEstimatedMAEToPartOfChain(problem.get(), &mc, 0, 0, 7, 8, 9), 1);
  const ikChainParts& part = problem->chain[0].part[0];
  EXPECT_EQ(part.limits, 1);
  EXPECT_EQ(part.maeDeclared, 1);
  // The nine numbers passed in are all different, so a swapped axis or a minimum stored as a
  // maximum cannot go unnoticed.
  const float expectedMinimum[3] = {5, 1, 3};
  const float expectedMaximum[3] = {6, 2, 4};
  const float expectedMAE[3] = {9, 7, 8};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(part.minimumLimitMID[i], expectedMinimum[i]) << i;
    EXPECT_EQ(part.maximumLimitMID[i], expectedMaximum[i]) << i;
    EXPECT_EQ(part.mAE[i], expectedMAE[i]) << i;
  }

  // Chain 16 gives the chain message, part 16 the part message.
  struct Refusal {
    unsigned int chain, part;
    // A reference is enough here because the messages live at namespace scope and outlast the
    // loop.
    const std::string& message;
  };
  // The middle case breaks both limits and must give the chain message, which shows that the chain
  // index is checked before the part index.
  for (const Refusal& r :
       {Refusal{16, 0, kChainLimit}, Refusal{16, 16, kChainLimit}, Refusal{0, 16, kPartLimit}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(addLimitsToPartOfChain(problem.get(), &mc, r.chain, r.part, 0, 1, 0, 1, 0, 1), 0);
    EXPECT_EQ(addEstimatedMAEToPartOfChain(problem.get(), &mc, r.chain, r.part, 1, 1, 1), 0);
    // Both calls are refused in one capture, so the same message is expected twice.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.message + r.message);
  }
}

TEST_F(IKModel, ALaterAddClearsTheParallelFlagAndResetsTheChainHeader) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(add("chest", nullptr), 1);
  // Set by hand between two adds. Since the second add clears it again, code that builds a
  // parallel chain must set the flag after the chain's last part.
  problem->chain[0].parallel = 1;
  problem->chain[0].status = BVH_IK_FINISHED_ITERATION;
  // The new group and job reach the chain through the addresses given to the add and replace those
  // stored with the first part.
  group = 4;
  job = 9;
  ASSERT_EQ(add("leg", nullptr, 1), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(problem->chain[0].parallel, 0);
  EXPECT_EQ(problem->chain[0].status, BVH_IK_NOTSTARTED);
  EXPECT_EQ(problem->chain[0].groupID, 4u);
  EXPECT_EQ(problem->chain[0].jobID, 9u);
}

TEST_F(IKModel, BroadcastFailuresInTheirOrder) {
  MotionBuffer solution;
  solution.motion.assign(mc.numberOfValuesPerFrame, 2.0f);
  solution.bufferSize = mc.numberOfValuesPerFrame;
  const auto broadcast = [&](ikProblem* p, MotionBuffer* s) {
    testing::internal::CaptureStderr();
    const int result = updateProblemSolutionToAllChains(p, s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    return err;
  };
  // Each step supplies just what the step before it lacked, so the next check in the function is
  // the one that fails.
  EXPECT_EQ(broadcast(nullptr, &solution), "updateProblemSolutionToAllChains: No Problem\n");
  EXPECT_EQ(broadcast(problem.get(), nullptr),
            "updateProblemSolutionToAllChains: No updated solution\n");
  EXPECT_EQ(broadcast(problem.get(), &solution),
            "updateProblemSolutionToAllChains: No currentSolution\n");
  problem->currentSolution = mallocNewMotionBuffer(&mc);
  EXPECT_EQ(broadcast(problem.get(), &solution),
            "updateProblemSolutionToAllChains: No initialSolution\n");
  problem->initialSolution = mallocNewMotionBuffer(&mc);

  // Chain 0 has a copy, chain 1 none: chain 0 is updated, chain 1 fails.
  testing::internal::CaptureStderr();
  // Must follow the line that sets the initial solution, because the chain makes its copy when the
  // part is added.
  ASSERT_EQ(add("chest", nullptr), 1);
  testing::internal::GetCapturedStderr();
  problem->numberOfChains = 2;
  const std::string err = broadcast(problem.get(), &solution);
  EXPECT_TRUE(contains(
      err, "updateProblemSolutionToAllChains: Failed updating currentSolution for chain 1\n"))
      << err;
  // The failure at chain 1 does not undo the work on chain 0, so a refused broadcast can leave
  // some chains updated.
  EXPECT_EQ(problem->chain[0].currentSolution->motion, solution.motion);

  problem->numberOfChains = 17;
  EXPECT_EQ(broadcast(problem.get(), &solution),
            "updateProblemSolutionToAllChains: Too many chains.. 17/16 \n");

  // A solution of another size.
  problem->numberOfChains = 1;
  MotionBuffer shorter;
  shorter.motion.assign(3, 1.0f);
  shorter.bufferSize = 3;
  EXPECT_TRUE(contains(broadcast(problem.get(), &shorter),
                       "updateProblemSolutionToAllChains: Failed updating currentSolution\n"));
}

TEST_F(IKModel, ViewCleanAndConfigurationTexts) {
  std::snprintf(problem->problemDescription, sizeof(problem->problemDescription), "%s", "Tiny");
  // Adding a part receives the capture as an argument of its own, so the problem's pointer is set
  // here by hand before the view.
  problem->mc = &mc;
  testing::internal::CaptureStderr();
  // Forced to the three positions, so the view shows "mID(0 to 2)" instead of the joint's full
  // range 0 to 5.
  ASSERT_EQ(add("hips", nullptr, 0, 1, 0, 2), 1);
  ASSERT_EQ(add("leg", nullptr, 1), 1);
  // Chain and part counters are moved by hand to begin the second chain.
  chainID = 1;
  partID = 0;
  ASSERT_EQ(add("lefthand", nullptr), 1);
  testing::internal::GetCapturedStderr();
  problem->numberOfChains = 2;

  const std::string hand = std::to_string(jointID("LeftHand"));
  const std::string handStart = std::to_string(joints[jointID("LeftHand")].firstValue);
  const std::string handEnd = std::to_string(joints[jointID("LeftHand")].firstValue + 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(viewProblem(problem.get()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n\n\n\nThe IK problem \033[32m\"Tiny\"\033[0m we want to solve \n"
            "is ultimately divided into 2 kinematic chains\n"
            "\033[32mChain 0 has 2 parts : \033[0mjID(Hips/0)->mID(0 to 2) jID(Leg/" +
                std::to_string(jointID("Leg")) + ")->EndEffector \n" +
                "\033[32mChain 1 has 1 parts : \033[0mjID(LeftHand/" + hand + ")->mID(" +
                handStart + " to " + handEnd + ") \n");

  testing::internal::CaptureStderr();
  EXPECT_EQ(cleanProblem(nullptr), 0);
  // A count above 16 is refused instead of being used to walk the chains. Both refusals are
  // captured together and compared as one text.
  problem->numberOfChains = 40;
  EXPECT_EQ(cleanProblem(problem.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot clean null problem\nCannot clean problem with overflowing number of chains "
            "40/16 \n");
  // Back to the real number of chains, otherwise TearDown's cleanProblem would refuse this record
  // too.
  problem->numberOfChains = 2;

  ikConfiguration config;
  config.learningRate = 0.5f;
  config.maximumAcceptableStartingLoss = 100;
  config.iterations = 5;
  config.epochs = 30;
  config.considerPreviousSolution = 1;
  config.tryMaintainingLocalOptima = 1;
  config.spring = 20;
  config.gradientExplosionThreshold = 25;
  config.dumpScreenshots = 0;
  config.verbose = 1;
  config.dontUseSolutionHistory = 1;
  // Only the first version number in the expected text comes from this field. The one after "bin"
  // does not depend on the configuration.
  config.ikVersion = 0.25f;
  testing::internal::CaptureStderr();
  printIkConfiguration(&config);
  // A null configuration prints the header and the closing line with nothing between them.
  printIkConfiguration(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ikConfig ---------------\nlearningRate = 0.500000 \n"
            "maximumAcceptableStartingLoss = 100.000000 \niterations = 5 \nepochs = 30 \n"
            "considerPreviousSolution = 1 \ntryMaintainingLocalOptima = 1 \nspring = 20.000000 \n"
            "gradientExplosionThreshold = 25.000000 \ndumpScreenshots = 0 \nverbose = 1 \n"
            "dontUseSolutionHistory = 1 \nikVersion = 0.250000 ( bin 0.380000 ) \n"
            "------------------------\n"
            "ikConfig ---------------\n------------------------\n");
}

TEST_F(IKModel, CleaningStopsTheWorkerPoolOfTheProblem) {
  struct Worker {
    static void* run(void* argument) {
      threadContext* ctx = static_cast<threadContext*>(argument);
      // A worker checks in once, then repeats the loop until the pool tells it to stop. It does no
      // work of its own, so only the starting and stopping is tested.
      threadpoolWorkerInitialWait(ctx);
      while (threadpoolWorkerLoopCondition(ctx)) threadpoolWorkerLoopEnd(ctx);
      return nullptr;
    }
  };
  testing::internal::CaptureStderr();
  ASSERT_EQ(threadpoolCreate(&problem->threadPool, 3, Worker::run, problem->workerContext), 1);
  // One full round of handing out work and waiting, so the workers have been through their loop
  // before the pool is stopped.
  ASSERT_EQ(threadpoolMainThreadPrepareWorkForWorkers(&problem->threadPool), 1);
  ASSERT_EQ(threadpoolMainThreadWaitForWorkersToFinish(&problem->threadPool), 1);
  // The worker contexts belong to the problem, so cleaning must end the threads before the fixture
  // frees the record.
  EXPECT_EQ(cleanProblem(problem.get()), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(problem->threadPool.workerPoolIDs, nullptr);
  EXPECT_EQ(problem->threadPool.workerPoolContext, nullptr);
}
