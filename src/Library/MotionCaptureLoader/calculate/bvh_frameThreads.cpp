/*
 * Counts the processors open to this process, trying the affinity mask, then the hardware count,
 * then 1, and caps the result at kMostFrameThreads.
 */
#include "MotionCaptureLoader/calculate/bvh_frameThreads.h"

#include <sched.h>

#include <thread>

unsigned int bvh_availableCores() {
  unsigned int cores = 0;
#if defined(CPU_COUNT)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) cores = static_cast<unsigned int>(CPU_COUNT(&allowed));
#endif
  if (cores == 0) cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown.
  if (cores == 0) cores = 1;
  return cores < kMostFrameThreads ? cores : kMostFrameThreads;
}
