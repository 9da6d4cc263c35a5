// The block pool: every block runs exactly once per run, no two calls at the
// same time share a thread number, what the owner wrote is seen by the calls
// and what they wrote by the owner, failures come back to the owner, a run
// inside a block runs there, and the core count follows the affinity mask.
#include "PThreadWorkerPool/blockWorkerPool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(BlockWorkerPool, EveryBlockRunsOnceOnAThreadOfItsOwnNumber) {
  for (const unsigned int threads : {1u, 2u, 7u}) {
    blockWorkerPool pool(threads);
    ASSERT_GE(pool.threadCount(), 1u);
    ASSERT_LE(pool.threadCount(), threads);
    for (const std::size_t blocks : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{3000}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(blocks) + " blocks");
      std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[blocks + 1]());
      std::unique_ptr<std::atomic<int>[]> busy(new std::atomic<int>[pool.threadCount()]());
      std::atomic<bool> shared{false};
      std::atomic<bool> outOfRange{false};
      pool.run(blocks, [&](std::size_t block, unsigned int thread) {
        if (thread >= pool.threadCount()) {
          outOfRange = true;
          return;
        }
        if (busy[thread].exchange(1) != 0) shared = true;
        runs[block]++;
        busy[thread].store(0);
      });
      EXPECT_FALSE(outOfRange);
      EXPECT_FALSE(shared);
      for (std::size_t b = 0; b < blocks; b++) ASSERT_EQ(runs[b].load(), 1) << "block " << b;
    }
  }
}

// The owner writes the input of every run before it, the blocks write their
// own slots, and the owner reads them after it: the plain (not atomic) data
// needs the run's ordering, which the thread sanitizer checks.
TEST(BlockWorkerPool, TheOwnersDataReachesTheBlocksAndTheirsTheOwner) {
  blockWorkerPool pool(7);
  constexpr std::size_t kBlocks = 64;
  std::vector<unsigned long long> input(kBlocks);
  std::vector<unsigned long long> output(kBlocks);
  for (unsigned long long round = 1; round <= 200; round++) {
    for (std::size_t b = 0; b < kBlocks; b++) input[b] = round * 1000 + b;
    pool.run(kBlocks, [&](std::size_t block, unsigned int) { output[block] = input[block] * 3; });
    unsigned long long sum = 0;
    for (const unsigned long long value : output) sum += value;
    // 3 * (64 * 1000 * round + 0 + 1 + ... + 63)
    ASSERT_EQ(sum, 3 * (kBlocks * 1000 * round + kBlocks * (kBlocks - 1) / 2)) << "round " << round;
  }
}

TEST(BlockWorkerPool, AFailingBlockStopsTheRunAndReachesTheOwner) {
  blockWorkerPool pool(4);
  constexpr int kBlocks = 2000;
  std::atomic<int> ran{0};
  // The blocks after the failing one take a millisecond each: all of them
  // would take half a second on four threads.
  EXPECT_THROW(pool.run(kBlocks,
                        [&](std::size_t block, unsigned int) {
                          ran++;
                          if (block == 10) throw std::runtime_error("block 10");
                          if (block > 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }),
               std::runtime_error);
  // The blocks after the failure are not handed out (those in flight end).
  EXPECT_LT(ran.load(), kBlocks / 2);
  // The pool runs on afterwards.
  std::atomic<int> again{0};
  pool.run(50, [&](std::size_t, unsigned int) { again++; });
  EXPECT_EQ(again.load(), 50);
}

TEST(BlockWorkerPool, ARunInsideABlockRunsItsBlocksThere) {
  blockWorkerPool pool(3);
  std::vector<int> inner(8 * 5, 0);
  pool.run(8, [&](std::size_t outer, unsigned int thread) {
    pool.run(5, [&](std::size_t block, unsigned int innerThread) {
      // On the same thread: the outer block's number stays valid.
      EXPECT_EQ(innerThread, 0u);
      inner[outer * 5 + block]++;
    });
    (void)thread;
  });
  for (const int runs : inner) EXPECT_EQ(runs, 1);
}

TEST(BlockWorkerPool, TheAvailableCoresAreThoseOfTheAffinityMask) {
  cpu_set_t saved;
  CPU_ZERO(&saved);
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  const int allowed = CPU_COUNT(&saved);
  EXPECT_EQ(blockWorkerPoolAvailableCores(),
            static_cast<unsigned int>(allowed) < kMostPoolThreads ? static_cast<unsigned int>(allowed)
                                                                   : kMostPoolThreads);
  // One processor of those allowed, as `taskset -c` would give.
  int first = 0;
  while (!CPU_ISSET(first, &saved)) first++;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(blockWorkerPoolAvailableCores(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
}

TEST(BlockWorkerPool, ACountOutsideTheBoundsIsBroughtWithinThem) {
  blockWorkerPool none(0);
  EXPECT_EQ(none.threadCount(), 1u);
  std::vector<std::size_t> order;
  none.run(4, [&](std::size_t block, unsigned int) { order.push_back(block); });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
