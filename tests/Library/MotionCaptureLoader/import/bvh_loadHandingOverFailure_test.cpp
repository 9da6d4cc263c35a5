// A load that hands its frames over while the motion is read on a thread of
// its own, whose motion pass fails with an exception: the failure reaches the
// caller of the load, as it does when the motion is read on the caller's own
// thread, and the frames are revoked, so that their user does not wait for
// them. This program replaces the allocation functions to make the motion
// pass fail, which the sanitizers' own replacements rule out there.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvhFramesArriving.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OSSIFORM_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSSIFORM_TEST_SANITIZED 1
#endif

#if !defined(OSSIFORM_TEST_SANITIZED)
namespace {

// While armed, the first allocation of less than kSmallest bytes made on any
// thread but `calling` fails. The motion values (more than kSmallest bytes)
// are still had, so that it is the motion pass after them that fails.
constexpr std::size_t kSmallest = std::size_t{1} << 20;
std::atomic<bool> armed{false};
std::atomic<pthread_t> calling{};

bool failsHere(std::size_t size) {
  if (size >= kSmallest || !armed.load()) return false;
  if (pthread_equal(pthread_self(), calling.load()) != 0) return false;
  bool expected = true;
  return armed.compare_exchange_strong(expected, false);
}

}  // namespace

// The replacements take their memory from malloc and give it back to free,
// which the compiler's check of matching allocations does not know.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (failsHere(size)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

TEST(HandingOverFrames, AFailureOfTheMotionPassReachesTheCallerOfTheLoad) {
#if defined(OSSIFORM_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers replace the allocation functions themselves";
#else
  // 60000 frames of 6 values: 1.4 MB of values, 1.3 MB of text.
  std::string text =
      "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 6 Xposition Yposition Zposition "
      "Zrotation Yrotation Xrotation\n  End Site\n  {\n    OFFSET 0 5 0\n  }\n}\nMOTION\n"
      "Frames: 60000\nFrame Time: 0.04\n";
  for (unsigned int f = 0; f < 60000; f++) text += "1.5 2.25 -3 " + std::to_string(f % 90) + " 4 5\n";
  const std::filesystem::path folder = ossiform_test::makeScratchDirectory("handing-failure");
  const std::filesystem::path file = folder / "motion.bvh";
  ossiform_test::writeFile(file, text);

  BVH_MotionCapture motion;
  bvhFramesArriving arriving;
  bool started = true;
  bool thrown = false;
  testing::internal::CaptureStderr();
  try {
    bvh_loadBVHHandingOverFrames(
        file.c_str(), &motion, 1.0f, nullptr, 4, arriving,
        [&] {
          calling.store(pthread_self());
          armed.store(true);
        },
        [&] {
          started = arriving.waitForStart();
          if (started) arriving.release();
        });
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  armed.store(false);
  testing::internal::GetCapturedStderr();
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(started);
  EXPECT_FALSE(arriving.complete());
#endif
}
