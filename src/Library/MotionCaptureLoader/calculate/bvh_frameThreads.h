// How many threads the frame work of a run may use.
#pragma once

// The processors this process may run on (its affinity mask, as a batch
// system's CPU allocation or taskset sets it), at least 1.
unsigned int bvh_availableCores();

// The most threads a run is given, whatever it asks for.
inline constexpr unsigned int kMostFrameThreads = 256;
