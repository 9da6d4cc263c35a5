#include "Ossiform/randomSeed.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

unsigned int timeAndProcessSeed() {
  const auto seconds = static_cast<unsigned int>(time(nullptr));
  // The multiplier spreads neighbouring process ids over all bits, so that
  // neighbouring seconds and neighbouring ids do not cancel out.
  const auto process = static_cast<unsigned int>(getpid()) * 2654435761u;
  return seconds ^ process;
}

unsigned int seedRandomGeneratorAtStart(RandomSeeding& seeding) {
  seeding = RandomSeeding{};
  const unsigned int seed = timeAndProcessSeed();
  srand(seed);
  return seed;
}

void fixRandomSeed(RandomSeeding& seeding, unsigned int seed) {
  seeding.fixed = true;
  seeding.seed = seed;
  seeding.reseeds = 0;
  srand(seed);
}

unsigned int reseedRandomGenerator(RandomSeeding& seeding) {
  unsigned int seed = 0;
  if (seeding.fixed) {
    seeding.reseeds++;
    seed = seeding.seed + seeding.reseeds;  // wraps around, as unsigned numbers do
  } else {
    seed = timeAndProcessSeed();
  }
  srand(seed);
  return seed;
}
