// A small pool of POSIX threads that run one fixed job each, in lock-step
// cycles driven by the main thread. There is no job queue: every worker runs
// the same worker function for the life of the pool and finds its input in its
// own slot of the argument array, indexed by its threadID.
//
// A cycle, on the main thread:
//   threadpoolMainThreadPrepareWorkForWorkers(pool);   // workers cannot start now
//   ... write the inputs, run work of the main thread itself ...
//   threadpoolMainThreadWaitForWorkersToFinish(pool);  // releases them, waits for all
//
// The worker function (its argument is its own threadContext):
//   ... per-worker setup ...
//   threadpoolWorkerInitialWait(ctx);
//   while (threadpoolWorkerLoopCondition(ctx)) { ... job ...; threadpoolWorkerLoopEnd(ctx); }
//   return nullptr;
//
// Every wait is a condition wait on a predicate under its mutex:
// - a worker waits until the pool's cycle counter differs from the last cycle it
//   ran. A worker that reaches its wait late still sees the cycle it missed the
//   broadcast of, and a spurious wake-up finds the counter unchanged and waits
//   again, so each worker runs its job exactly once per cycle;
// - the main thread waits until the completion counter reaches the number of
//   started workers; every worker adds one under the mutex, the one that
//   completes the count signals, and each then sleeps in its wait, so a
//   finished worker takes no processor time while the main thread is busy
//   elsewhere, and the main thread is woken once per cycle rather than once
//   per worker (on a few processors each early wake-up took one from a worker
//   still running).
// Lock order: the main thread takes completeWorkMutex while holding
// startWorkMutex; a worker never holds both.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <new>

struct workerPool;

// The function every worker runs; its argument is the worker's threadContext.
using threadpoolWorkerFunction = void* (*)(void*);

// One per worker, allocated and owned by the pool.
struct threadContext {
  void* argumentToPass = nullptr;  // the argument given at creation, the same for every worker
  workerPool* pool = nullptr;      // the pool that owns this worker
  unsigned int threadID = 0;       // worker number, 0 to n-1 in creation order
  char threadInitialized = 0;  // 1 once the worker entered its first wait (under completeWorkMutex)
  char threadStarted = 0;      // 1 when its thread was created (only these are joined)
  unsigned long cycleSeen = 0;  // the last cycle this worker ran (under startWorkMutex)
};

// Embedded by value in its owner, which hands it over value-initialised
// (zero-filled) before the first creation.
struct workerPool {
  char initialized = 0;         // 1 when every requested thread was started
  char work = 0;                // 1 while cycles run; 0 makes a waking worker exit
  char mainThreadWaiting = 0;   // 1 while the main thread waits for completions
  int completedWorkNumber = 0;  // threadID of the worker that completed last (informational)
  pthread_attr_t initializationAttribute{};  // joinable, used for every worker
  pthread_mutex_t startWorkMutex{};          // guards work, cycle and the start of a cycle
  pthread_cond_t startWorkCondition{};       // broadcast to start a cycle or to stop
  pthread_mutex_t completeWorkMutex{};       // guards the completion fields and ready flags
  pthread_cond_t completeWorkCondition{};    // signalled for every start-up and a cycle's last completion
  unsigned int numberOfThreads = 0;          // threads actually started
  unsigned long cycle = 0;                   // cycles released so far (and one more on stop)
  unsigned int completedWorkers = 0;         // completions counted in the running cycle
  std::unique_ptr<threadContext[]> workerPoolContext;  // one per requested worker
  std::unique_ptr<pthread_t[]> workerPoolIDs;          // one per requested worker
};

// Sleeps for the given nanoseconds (below one second); the result of the
// sleep, 0 when the whole time elapsed. An interrupted sleep is not resumed.
inline int nanoSleepT(long nanoseconds) {
  timespec request{};
  timespec remaining{};
  request.tv_sec = 0;
  request.tv_nsec = nanoseconds;
  return nanosleep(&request, &remaining);
}

// Asks for first-in-first-out real-time scheduling at the highest priority
// for the calling thread and reports the outcome; always 0.
inline int set_realtime_priority() {
  sched_param parameters{};
  parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
  std::fprintf(stderr, "Trying to set thread realtime prio = %u \n",
               static_cast<unsigned int>(parameters.sched_priority));
  pthread_t self = pthread_self();
  if (pthread_setschedparam(self, SCHED_FIFO, &parameters) != 0) {
    std::fprintf(stderr, "Failed setting thread realtime priority\n");
    return 0;
  }
  int policy = 0;
  if (pthread_getschedparam(self, &policy, &parameters) != 0) {
    std::fprintf(stderr, "Couldn't retrieve real-time scheduling paramers\n");
    return 0;
  }
  if (policy == SCHED_FIFO) {
    std::fprintf(stderr, "SCHED_FIFO OK\n");
  } else {
    std::fprintf(stderr, "Scheduling is NOT SCHED_FIFO!\n");
  }
  std::fprintf(stderr, "Thread priority is now %u\n",
               static_cast<unsigned int>(parameters.sched_priority));
  return 0;
}

// Allocates the per-worker arrays, creates the synchronisation objects,
// starts the threads and waits until each started one is ready. 1 only when
// every requested thread started. 0 for a null pool or a pool that already
// has its arrays (nothing changed), or when the arrays cannot be allocated
// (no thread started).
inline int threadpoolCreate(workerPool* pool, unsigned int numberOfThreadsToSpawn,
                            threadpoolWorkerFunction workerFunction, void* argument);
// Stops and joins the workers, destroys the synchronisation objects and frees
// the arrays (both null afterwards); always 1. A pool that was never created
// is left as it is.
inline int threadpoolDestroy(workerPool* pool);
// Start of a cycle: 0 when the pool is not initialized (no lock touched),
// otherwise takes startWorkMutex and returns 1.
inline int threadpoolMainThreadPrepareWorkForWorkers(workerPool* pool);
// End of a cycle: 0 when the pool is not initialized; otherwise releases all
// workers and returns 1 once every started worker has reported its completion.
inline int threadpoolMainThreadWaitForWorkersToFinish(workerPool* pool);
// Worker, once before its loop: marks it as started and waits for the first
// cycle; returns 1 holding startWorkMutex (the loop condition releases it).
inline int threadpoolWorkerInitialWait(threadContext* ctx);
// Worker, at the top of its loop: 1 when a cycle is to be worked; when the pool
// stops, the calling thread ends here and the call does not return.
inline int threadpoolWorkerLoopCondition(threadContext* ctx);
// Worker, after its job: reports its completion and waits for the next cycle;
// returns 1 holding startWorkMutex.
inline int threadpoolWorkerLoopEnd(threadContext* ctx);

// ---------------------------------------------------------------------------

namespace pthreadWorkerPoolDetail {
// Waits, holding startWorkMutex, until a cycle newer than the worker's last
// one was released; spurious wake-ups find the counter unchanged.
inline void waitForNextCycle(threadContext* ctx) {
  workerPool* pool = ctx->pool;
  while (pool->cycle == ctx->cycleSeen) {
    pthread_cond_wait(&pool->startWorkCondition, &pool->startWorkMutex);
  }
  ctx->cycleSeen = pool->cycle;
}
}  // namespace pthreadWorkerPoolDetail

inline int threadpoolCreate(workerPool* pool, unsigned int numberOfThreadsToSpawn,
                            threadpoolWorkerFunction workerFunction, void* argument) {
  if (pool == nullptr || workerFunction == nullptr) {
    return 0;
  }
  if (pool->workerPoolIDs != nullptr || pool->workerPoolContext != nullptr) {
    return 0;
  }
  pool->work = 0;
  pool->mainThreadWaiting = 0;
  pool->numberOfThreads = 0;
  pool->initialized = 0;
  pool->cycle = 0;
  pool->completedWorkers = 0;

  pool->workerPoolIDs.reset(new (std::nothrow) pthread_t[numberOfThreadsToSpawn]());
  pool->workerPoolContext.reset(new (std::nothrow) threadContext[numberOfThreadsToSpawn]());
  if (pool->workerPoolIDs == nullptr || pool->workerPoolContext == nullptr) {
    pool->workerPoolIDs.reset();
    pool->workerPoolContext.reset();
    return 0;
  }

  pthread_cond_init(&pool->startWorkCondition, nullptr);
  pthread_mutex_init(&pool->startWorkMutex, nullptr);
  pthread_cond_init(&pool->completeWorkCondition, nullptr);
  pthread_mutex_init(&pool->completeWorkMutex, nullptr);
  pthread_attr_init(&pool->initializationAttribute);
  pthread_attr_setdetachstate(&pool->initializationAttribute, PTHREAD_CREATE_JOINABLE);

  unsigned int started = 0;
  for (unsigned int i = 0; i < numberOfThreadsToSpawn; i++) {
    threadContext& ctx = pool->workerPoolContext[i];
    ctx.threadID = i;
    ctx.threadInitialized = 0;
    ctx.threadStarted = 0;
    ctx.cycleSeen = 0;  // the cycle count at creation: a later cycle is never missed
    ctx.argumentToPass = argument;
    ctx.pool = pool;
    if (pthread_create(&pool->workerPoolIDs[i], &pool->initializationAttribute, workerFunction,
                       &ctx) == 0) {
      ctx.threadStarted = 1;
      started++;
    }
  }

  // Each worker signals completeWorkCondition once it is ready: one dot per
  // round of waiting, never one per poll.
  std::fprintf(stderr, "Waiting for threads to start : ");
  pthread_mutex_lock(&pool->completeWorkMutex);
  for (;;) {
    std::fprintf(stderr, ".");
    unsigned int ready = 0;
    for (unsigned int i = 0; i < numberOfThreadsToSpawn; i++) {
      if (pool->workerPoolContext[i].threadStarted &&
          pool->workerPoolContext[i].threadInitialized) {
        ready++;
      }
    }
    if (ready == started) {
      break;
    }
    pthread_cond_wait(&pool->completeWorkCondition, &pool->completeWorkMutex);
  }
  pthread_mutex_unlock(&pool->completeWorkMutex);
  std::fprintf(stderr, " done \n");

  pool->numberOfThreads = started;
  pool->initialized = (started == numberOfThreadsToSpawn) ? 1 : 0;
  return pool->initialized;
}

inline int threadpoolDestroy(workerPool* pool) {
  if (pool == nullptr || pool->workerPoolIDs == nullptr || pool->workerPoolContext == nullptr) {
    return 1;
  }
  pthread_mutex_lock(&pool->startWorkMutex);
  pool->work = 0;
  pool->cycle++;  // wakes every waiting worker, which then finds work = 0 and ends
  pthread_cond_broadcast(&pool->startWorkCondition);
  pthread_mutex_unlock(&pool->startWorkMutex);

  // The threads started are joined, wherever a failed start left a gap.
  unsigned int joined = 0;
  for (unsigned int i = 0; joined < pool->numberOfThreads; i++) {
    if (pool->workerPoolContext[i].threadStarted) {
      pthread_join(pool->workerPoolIDs[i], nullptr);
      pool->workerPoolContext[i].threadStarted = 0;
      joined++;
    }
  }

  pthread_attr_destroy(&pool->initializationAttribute);
  pthread_mutex_destroy(&pool->completeWorkMutex);
  pthread_cond_destroy(&pool->completeWorkCondition);
  pthread_mutex_destroy(&pool->startWorkMutex);
  pthread_cond_destroy(&pool->startWorkCondition);

  pool->workerPoolContext.reset();
  pool->workerPoolIDs.reset();
  return 1;
}

inline int threadpoolMainThreadPrepareWorkForWorkers(workerPool* pool) {
  if (pool == nullptr || !pool->initialized) {
    return 0;
  }
  pthread_mutex_lock(&pool->startWorkMutex);
  return 1;
}

inline int threadpoolMainThreadWaitForWorkersToFinish(workerPool* pool) {
  if (pool == nullptr || !pool->initialized) {
    return 0;
  }
  // Still holding startWorkMutex from the preparation.
  pool->work = 1;
  pool->cycle++;
  pthread_mutex_lock(&pool->completeWorkMutex);
  pool->completedWorkers = 0;
  pool->mainThreadWaiting = 1;
  pthread_cond_broadcast(&pool->startWorkCondition);
  pthread_mutex_unlock(&pool->startWorkMutex);
  while (pool->completedWorkers < pool->numberOfThreads) {
    pthread_cond_wait(&pool->completeWorkCondition, &pool->completeWorkMutex);
  }
  pool->mainThreadWaiting = 0;
  pthread_mutex_unlock(&pool->completeWorkMutex);
  return 1;
}

inline int threadpoolWorkerInitialWait(threadContext* ctx) {
  workerPool* pool = ctx->pool;
  pthread_mutex_lock(&pool->completeWorkMutex);
  ctx->threadInitialized = 1;
  pthread_cond_signal(&pool->completeWorkCondition);
  pthread_mutex_unlock(&pool->completeWorkMutex);

  pthread_mutex_lock(&pool->startWorkMutex);
  pthreadWorkerPoolDetail::waitForNextCycle(ctx);
  return 1;
}

inline int threadpoolWorkerLoopCondition(threadContext* ctx) {
  workerPool* pool = ctx->pool;
  // Entered holding startWorkMutex (from the initial wait or the loop end).
  const char work = pool->work;
  pthread_mutex_unlock(&pool->startWorkMutex);
  if (!work) {
    pthread_exit(nullptr);
  }
  return 1;
}

inline int threadpoolWorkerLoopEnd(threadContext* ctx) {
  workerPool* pool = ctx->pool;
  pthread_mutex_lock(&pool->completeWorkMutex);
  pool->completedWorkNumber = static_cast<int>(ctx->threadID);
  pool->completedWorkers++;
  // Only the count's last step can end the main thread's wait.
  if (pool->completedWorkers >= pool->numberOfThreads) {
    pthread_cond_signal(&pool->completeWorkCondition);
  }
  pthread_mutex_unlock(&pool->completeWorkMutex);

  pthread_mutex_lock(&pool->startWorkMutex);
  pthreadWorkerPoolDetail::waitForNextCycle(ctx);
  return 1;
}
