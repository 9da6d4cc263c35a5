/*
 * Reads the monotonic clock in microseconds and returns the time since its own first successful
 * reading.
 */
#include "MotionCaptureLoader/ik/ikClock.h"

#include <ctime>

unsigned long GetTickCountMicrosecondsIK() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  // For example, 2 s and 5000 ns make 2000005.
  const unsigned long microseconds = static_cast<unsigned long>(now.tv_sec) * 1000000UL +
                                     static_cast<unsigned long>(now.tv_nsec) / 1000UL;
  // The first call fixes the time base (thread-safe initialisation).
  static const unsigned long base = microseconds;
  return microseconds - base;
}
