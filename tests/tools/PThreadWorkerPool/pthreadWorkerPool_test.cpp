// The worker pool: creation and its refusals, lock-step cycles in which every
// worker runs its job exactly once and sees what the main thread prepared,
// robustness against spurious wake-ups, and destruction.
#include <gtest/gtest.h>

#include <semaphore>
#include <string>
#include <vector>

#include "PThreadWorkerPool/pthreadWorkerPool.h"

namespace {

constexpr unsigned int kMaximumWorkers = 8;

// What the workers of one test share with the main thread. The main thread
// writes `input` between the two cycle operations; each worker counts its
// jobs and records the input it saw in its own slots.
struct SharedWork {
  unsigned int input = 0;
  unsigned int jobs[kMaximumWorkers] = {};
  unsigned int lastInputSeen[kMaximumWorkers] = {};
  bool inputWasCurrentEveryTime[kMaximumWorkers] = {true, true, true, true, true, true, true, true};
  // Worker 0 wakes the main thread's completion wait before worker 1 may
  // finish, when set.
  bool fakeCompletionWakeUps = false;
  std::binary_semaphore releaseWorkerOne{0};
};

void* countingWorker(void* argument) {
  threadContext* ctx = static_cast<threadContext*>(argument);
  SharedWork* shared = static_cast<SharedWork*>(ctx->argumentToPass);
  const unsigned int id = ctx->threadID;
  threadpoolWorkerInitialWait(ctx);
  while (threadpoolWorkerLoopCondition(ctx)) {
    shared->jobs[id]++;
    // The main thread numbers its cycles 1, 2, ... in `input`: a job that ran
    // twice in a cycle, or before the main thread's work, sees a wrong number.
    if (shared->input != shared->jobs[id]) shared->inputWasCurrentEveryTime[id] = false;
    shared->lastInputSeen[id] = shared->input;
    if (shared->fakeCompletionWakeUps) {
      if (id == 0) {
        pthread_mutex_lock(&ctx->pool->completeWorkMutex);
        pthread_cond_broadcast(&ctx->pool->completeWorkCondition);
        pthread_mutex_unlock(&ctx->pool->completeWorkMutex);
        shared->releaseWorkerOne.release();
      } else if (id == 1) {
        shared->releaseWorkerOne.acquire();
      }
    }
    threadpoolWorkerLoopEnd(ctx);
  }
  return nullptr;
}

// Some work of the main thread inside a cycle, before the workers start.
unsigned int mainThreadWork(unsigned int cycle) {
  unsigned int value = cycle;
  for (unsigned int i = 0; i < 2000; i++) value = value * 1664525u + 1013904223u;
  return value;
}

int createQuietly(workerPool* pool, unsigned int workers, SharedWork* shared, std::string* err) {
  testing::internal::CaptureStderr();
  const int created = threadpoolCreate(pool, workers, countingWorker, shared);
  *err = testing::internal::GetCapturedStderr();
  return created;
}

// One cycle numbered `cycle`, with the main thread's work before the release.
int runCycle(workerPool* pool, SharedWork* shared, unsigned int cycle) {
  if (!threadpoolMainThreadPrepareWorkForWorkers(pool)) return 0;
  volatile unsigned int sink = mainThreadWork(cycle);
  (void)sink;
  shared->input = cycle;
  return threadpoolMainThreadWaitForWorkersToFinish(pool);
}

}  // namespace

TEST(WorkerPool, ZeroWorkersCreateRunAndDestroy) {
  workerPool pool{};
  SharedWork shared;
  std::string err;
  ASSERT_EQ(createQuietly(&pool, 0, &shared, &err), 1);
  EXPECT_EQ(err, "Waiting for threads to start : . done \n");
  EXPECT_EQ(pool.initialized, 1);
  EXPECT_EQ(pool.numberOfThreads, 0u);
  for (unsigned int cycle = 1; cycle <= 3; cycle++) EXPECT_EQ(runCycle(&pool, &shared, cycle), 1);
  EXPECT_EQ(threadpoolDestroy(&pool), 1);
  EXPECT_EQ(pool.workerPoolContext, nullptr);
  EXPECT_EQ(pool.workerPoolIDs, nullptr);
}

TEST(WorkerPool, SecondCreationAndNullPoolAreRefused) {
  SharedWork shared;
  std::string err;
  EXPECT_EQ(threadpoolCreate(nullptr, 2, countingWorker, &shared), 0);

  workerPool pool{};
  ASSERT_EQ(createQuietly(&pool, 2, &shared, &err), 1);
  const threadContext* contexts = pool.workerPoolContext.get();
  const pthread_t* ids = pool.workerPoolIDs.get();
  EXPECT_EQ(threadpoolCreate(&pool, 5, countingWorker, &shared), 0);
  EXPECT_EQ(pool.workerPoolContext.get(), contexts);
  EXPECT_EQ(pool.workerPoolIDs.get(), ids);
  EXPECT_EQ(pool.numberOfThreads, 2u);
  EXPECT_EQ(pool.initialized, 1);
  EXPECT_EQ(runCycle(&pool, &shared, 1), 1);
  EXPECT_EQ(shared.jobs[0], 1u);
  EXPECT_EQ(shared.jobs[1], 1u);
  EXPECT_EQ(threadpoolDestroy(&pool), 1);
}

TEST(WorkerPool, CycleOperationsOnAPoolNeverCreatedAreRefused) {
  workerPool pool{};
  EXPECT_EQ(threadpoolMainThreadPrepareWorkForWorkers(&pool), 0);
  EXPECT_EQ(threadpoolMainThreadWaitForWorkersToFinish(&pool), 0);
  EXPECT_EQ(threadpoolMainThreadPrepareWorkForWorkers(nullptr), 0);
  EXPECT_EQ(threadpoolMainThreadWaitForWorkersToFinish(nullptr), 0);
  // Destroying it changes nothing and touches no lock.
  EXPECT_EQ(threadpoolDestroy(&pool), 1);
  EXPECT_EQ(pool.workerPoolContext, nullptr);
}

TEST(WorkerPool, EveryWorkerRunsOncePerCycleAfterTheMainThreadsWork) {
  for (unsigned int workers : {1u, 3u, 7u}) {
    SCOPED_TRACE(workers);
    workerPool pool{};
    SharedWork shared;
    std::string err;
    ASSERT_EQ(createQuietly(&pool, workers, &shared, &err), 1);
    // One dot per round of waiting: never more rounds than workers plus one.
    ASSERT_EQ(err.rfind("Waiting for threads to start : ", 0), 0u) << err;
    const std::string dots = err.substr(31, err.size() - 31 - 7);
    EXPECT_EQ(dots.find_first_not_of('.'), std::string::npos) << err;
    EXPECT_GE(dots.size(), 1u);
    EXPECT_LE(dots.size(), workers + 1);
    EXPECT_EQ(err.substr(err.size() - 7), " done \n");
    for (unsigned int i = 0; i < workers; i++) EXPECT_EQ(pool.workerPoolContext[i].threadID, i);

    constexpr unsigned int kCycles = 300;
    for (unsigned int cycle = 1; cycle <= kCycles; cycle++) {
      ASSERT_EQ(runCycle(&pool, &shared, cycle), 1);
      // The call returns only once every job of this cycle ran, once.
      for (unsigned int i = 0; i < workers; i++) {
        ASSERT_EQ(shared.jobs[i], cycle) << "worker " << i;
        ASSERT_EQ(shared.lastInputSeen[i], cycle) << "worker " << i;
      }
    }
    for (unsigned int i = 0; i < workers; i++) EXPECT_TRUE(shared.inputWasCurrentEveryTime[i]);
    EXPECT_EQ(threadpoolDestroy(&pool), 1);
    EXPECT_EQ(pool.workerPoolContext, nullptr);
    EXPECT_EQ(pool.workerPoolIDs, nullptr);
    // Destruction keeps the counts it found.
    EXPECT_EQ(pool.numberOfThreads, workers);
  }
}

TEST(WorkerPool, TheFirstCycleRightAfterCreationReachesEveryWorker) {
  // No pause after creation: a broadcast that comes before a worker reached
  // its wait must not be lost.
  for (unsigned int round = 0; round < 50; round++) {
    workerPool pool{};
    SharedWork shared;
    std::string err;
    ASSERT_EQ(createQuietly(&pool, 4, &shared, &err), 1);
    ASSERT_EQ(runCycle(&pool, &shared, 1), 1);
    for (unsigned int i = 0; i < 4; i++) ASSERT_EQ(shared.jobs[i], 1u);
    EXPECT_EQ(threadpoolDestroy(&pool), 1);
  }
}

TEST(WorkerPool, SpuriousWakeUpsNeitherRepeatAJobNorEndACycleEarly) {
  workerPool pool{};
  SharedWork shared;
  shared.fakeCompletionWakeUps = true;
  std::string err;
  ASSERT_EQ(createQuietly(&pool, 3, &shared, &err), 1);
  for (unsigned int cycle = 1; cycle <= 100; cycle++) {
    // Wake-ups of the waiting workers that start no cycle.
    for (int k = 0; k < 3; k++) {
      pthread_mutex_lock(&pool.startWorkMutex);
      pthread_cond_broadcast(&pool.startWorkCondition);
      pthread_mutex_unlock(&pool.startWorkMutex);
    }
    ASSERT_EQ(runCycle(&pool, &shared, cycle), 1);
    for (unsigned int i = 0; i < 3; i++) ASSERT_EQ(shared.jobs[i], cycle) << "worker " << i;
  }
  for (unsigned int i = 0; i < 3; i++) EXPECT_TRUE(shared.inputWasCurrentEveryTime[i]);
  EXPECT_EQ(threadpoolDestroy(&pool), 1);
}

TEST(WorkerPool, DestroyWithoutAnyCycleEndsEveryWorker) {
  workerPool pool{};
  SharedWork shared;
  std::string err;
  ASSERT_EQ(createQuietly(&pool, 5, &shared, &err), 1);
  EXPECT_EQ(threadpoolDestroy(&pool), 1);
  for (unsigned int i = 0; i < 5; i++) EXPECT_EQ(shared.jobs[i], 0u);
  EXPECT_EQ(pool.workerPoolContext, nullptr);
  EXPECT_EQ(pool.workerPoolIDs, nullptr);
  // A destroyed pool is not initialised again: a second destroy is harmless.
  EXPECT_EQ(threadpoolDestroy(&pool), 1);
}

TEST(WorkerPool, NanoSleepReturnsZeroWhenTheTimeElapsed) { EXPECT_EQ(nanoSleepT(1000), 0); }
