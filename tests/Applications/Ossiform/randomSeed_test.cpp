// Seeding of the random generator: a fixed seed and its numbered reseeds, and
// the time-and-process seed of runs without one.
#include "Ossiform/randomSeed.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// This reseeds the process-wide generator and leaves it three numbers into the sequence of the
// seed. The braces evaluate the calls from left to right, so the order of the draws is fixed.
std::vector<int> firstDraws(unsigned int seed) {
  srand(seed);
  return {rand(), rand(), rand()};
}
std::vector<int> nextDraws() { return {rand(), rand(), rand()}; }

// The generator's next numbers are the first ones of `seed`.
void expectGeneratorSeededWith(unsigned int seed) {
  // The draws must come first, because firstDraws reseeds the generator and would wipe out the
  // state under test.
  const std::vector<int> drawn = nextDraws();
  EXPECT_EQ(drawn, firstDraws(seed)) << "seed " << seed;
}

TEST(RandomSeed, AFixedSeedSeedsAtOnceAndEachReseedWithTheNextNumber) {
  RandomSeeding seeding;
  fixRandomSeed(seeding, 41);
  expectGeneratorSeededWith(41);
  EXPECT_EQ(reseedRandomGenerator(seeding), 42u);
  expectGeneratorSeededWith(42);
  EXPECT_EQ(reseedRandomGenerator(seeding), 43u);
  expectGeneratorSeededWith(43);
  // A second seed starts the count again.
  fixRandomSeed(seeding, 7);
  expectGeneratorSeededWith(7);
  EXPECT_EQ(reseedRandomGenerator(seeding), 8u);
  expectGeneratorSeededWith(8);
}

// Unsigned addition wraps, so 0xffffffff + 1 gives 0.
TEST(RandomSeed, TheLargestSeedWrapsAroundToZero) {
  RandomSeeding seeding;
  fixRandomSeed(seeding, 0xffffffffu);
  EXPECT_EQ(reseedRandomGenerator(seeding), 0u);
}

TEST(RandomSeed, WithoutAFixedSeedTheStartAndTheReseedsUseTheTimeAndProcessSeed) {
  RandomSeeding seeding;
  // A seed is fixed first so that the start has something to undo.
  fixRandomSeed(seeding, 5);
  const unsigned int start = seedRandomGeneratorAtStart(seeding);
  EXPECT_FALSE(seeding.fixed);
  expectGeneratorSeededWith(start);
  // The clock may tick around the reseed, so its seed may match the reading taken before it or the
  // one after.
  const unsigned int before = timeAndProcessSeed();
  const unsigned int reseed = reseedRandomGenerator(seeding);
  const unsigned int after = timeAndProcessSeed();
  expectGeneratorSeededWith(reseed);
  EXPECT_TRUE(reseed == before || reseed == after);
}

TEST(RandomSeed, ProcessesStartedInTheSameSecondGetDifferentSeeds) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const unsigned int mine = timeAndProcessSeed();
  // The child works out its own seed under its own process number and sends it back through the
  // pipe.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const unsigned int seed = timeAndProcessSeed();
    const bool written = write(channel[1], &seed, sizeof seed) == static_cast<ssize_t>(sizeof seed);
    // _exit leaves without running the parent's copied exit handlers or flushing its copied output
    // buffers.
    _exit(written ? 0 : 1);
  }
  unsigned int theirs = 0;
  ASSERT_EQ(read(channel[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
  int status = 0;
  waitpid(child, &status, 0);
  close(channel[0]);
  close(channel[1]);
  EXPECT_NE(mine, theirs);
}

}  // namespace
