// A pool of threads for work that splits into independent blocks: blocks of
// frames of a capture, files of a list, problems of a grid. The owner asks
// for `threads` threads in all; the calling thread is one of them, so a pool
// of one thread starts none and runs every block itself, in order.
//
//   blockWorkerPool pool(threads);
//   pool.run(blocks, [&](std::size_t block, unsigned int thread) { ... });
//
// run() calls the work once for every block of [0, blocks) and returns when
// every call has returned. The blocks are handed out in increasing order to
// whichever thread is free, so which thread runs which block differs from run
// to run: a block must write only what belongs to it (its own slot of an
// output, or the slot of `thread`, a number below threadCount() that no other
// call running at the same time has), and the owner combines the slots in
// block order afterwards, which makes the result that of one thread. What the
// owner wrote before run() is visible to every call; what the calls wrote is
// visible to the owner once run() returns.
//
// A call that throws stops the handing out of further blocks; run() rethrows
// the first exception once the calls in flight have returned. run() is for
// the owner's thread; called from inside a block, it runs its blocks on that
// thread, in order. The workers wait on a condition variable between runs and
// take no processor time there; they end with the pool.
#pragma once

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

// The most threads a pool is given, whatever it is asked for.
inline constexpr unsigned int kMostPoolThreads = 256;

// The processors this process may run on (its affinity mask, as a batch
// system's CPU allocation or taskset sets it), at least 1 and at most
// kMostPoolThreads.
inline unsigned int blockWorkerPoolAvailableCores() {
  unsigned int cores = 0;
#if defined(CPU_COUNT)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
    cores = static_cast<unsigned int>(CPU_COUNT(&allowed));
#endif
  if (cores == 0) cores = std::thread::hardware_concurrency();
  if (cores == 0) cores = 1;
  return cores < kMostPoolThreads ? cores : kMostPoolThreads;
}

class blockWorkerPool {
 public:
  // Starts threads - 1 workers (threads is taken as at least 1 and at most
  // kMostPoolThreads). When the system gives fewer, the pool works with those
  // it got; threadCount() says how many threads run blocks.
  explicit blockWorkerPool(unsigned int threads) {
    if (threads < 1) threads = 1;
    if (threads > kMostPoolThreads) threads = kMostPoolThreads;
    workers.reserve(threads - 1);
    for (unsigned int i = 1; i < threads; i++) {
      try {
        workers.emplace_back([this, i] { workerLoop(i); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  blockWorkerPool(const blockWorkerPool&) = delete;
  blockWorkerPool& operator=(const blockWorkerPool&) = delete;
  ~blockWorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
    }
    started.notify_all();
    for (std::thread& worker : workers) worker.join();
  }

  // The threads that run blocks: the caller and the workers.
  unsigned int threadCount() const { return static_cast<unsigned int>(workers.size()) + 1; }

  template <class Work>
  void run(std::size_t blocks, Work&& work) {
    if (blocks == 0) return;
    if (workers.empty() || blocks == 1 || insideBlock()) {
      for (std::size_t block = 0; block < blocks; block++) work(block, 0u);
      return;
    }
    Job job;
    job.context = &work;
    job.call = [](void* context, std::size_t block, unsigned int thread) {
      (*static_cast<std::remove_reference_t<Work>*>(context))(block, thread);
    };
    job.blocks = blocks;
    {
      std::lock_guard<std::mutex> lock(mutex);
      current = &job;
      workersInRun = static_cast<unsigned int>(workers.size());
      generation++;
    }
    started.notify_all();
    takeBlocks(job, 0);
    // The job lives on this stack: every worker must be done with it.
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return workersInRun == 0; });
    current = nullptr;
    if (job.failure) std::rethrow_exception(job.failure);
  }

 private:
  struct Job {
    void* context = nullptr;
    void (*call)(void* context, std::size_t block, unsigned int thread) = nullptr;
    std::size_t blocks = 0;
    std::atomic<std::size_t> next{0};  // the next block to hand out
    std::mutex failureMutex;
    std::exception_ptr failure;  // the first exception of a call
  };

  static bool& insideBlock() {
    static thread_local bool inside = false;
    return inside;
  }

  // Runs blocks of the job until none is left (or a call failed).
  static void takeBlocks(Job& job, unsigned int thread) {
    insideBlock() = true;
    for (;;) {
      const std::size_t block = job.next.fetch_add(1, std::memory_order_relaxed);
      if (block >= job.blocks) break;
      try {
        job.call(job.context, block, thread);
      } catch (...) {
        std::lock_guard<std::mutex> lock(job.failureMutex);
        if (!job.failure) job.failure = std::current_exception();
        job.next.store(job.blocks, std::memory_order_relaxed);
      }
    }
    insideBlock() = false;
  }

  void workerLoop(unsigned int thread) {
    unsigned long long seen = 0;
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        started.wait(lock, [&] { return quit || generation != seen; });
        if (quit) return;
        seen = generation;
        job = current;
      }
      takeBlocks(*job, thread);
      std::lock_guard<std::mutex> lock(mutex);
      if (--workersInRun == 0) finished.notify_one();
    }
  }

  std::mutex mutex;
  std::condition_variable started;   // a run began, or the pool ends
  std::condition_variable finished;  // the last worker is done with the run
  Job* current = nullptr;            // the job of the run in progress
  unsigned long long generation = 0;  // runs begun so far
  unsigned int workersInRun = 0;      // workers not yet done with the current run
  bool quit = false;
  std::vector<std::thread> workers;
};
