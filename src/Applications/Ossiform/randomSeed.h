// Seeding of the process-wide random generator (rand), from which every
// randomizing option draws.
//
// A run starts seeded with the current time mixed with the process id, so that
// runs started in the same second (datasets generated in parallel) draw
// different numbers. The options that reseed do so with the same mix.
// After --seed N the run is reproducible: the generator is seeded with N at
// once, and the k-th reseed after it (k = 1, 2, ...) seeds with N + k.
#pragma once

struct RandomSeeding {
  bool fixed = false;        // --seed was given
  unsigned int seed = 0;     // its N
  unsigned int reseeds = 0;  // reseeds made since it
};

// The seed of a run without --seed: the time in seconds mixed with the process id.
unsigned int timeAndProcessSeed();

// Seeds the generator for the start of a run; returns the seed used.
unsigned int seedRandomGeneratorAtStart(RandomSeeding& seeding);
// --seed N: seeds with N now and makes the later reseeds N + 1, N + 2, ...
void fixRandomSeed(RandomSeeding& seeding, unsigned int seed);
// What an option that reseeds calls right before its draws; returns the seed used.
unsigned int reseedRandomGenerator(RandomSeeding& seeding);
