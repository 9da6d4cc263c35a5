/*
 * Hands over a growing run of frames between threads. One mutex guards the state and one condition
 * variable signals its changes, so each waiter rechecks its own condition. Successful waits count
 * a reader in; release counts it out.
 */
#include "MotionCaptureLoader/import/bvhFramesArriving.h"

void bvhFramesArriving::start(unsigned int frames) {
  std::lock_guard<std::mutex> lock(mutex);
  if (revoked || finished || started) return;
  declared = frames;
  started = true;
  changed.notify_all();
}

void bvhFramesArriving::publish(unsigned int frames) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!started || revoked || frames <= published) return;
  published = frames;
  changed.notify_all();
}

void bvhFramesArriving::revoke() {
  std::unique_lock<std::mutex> lock(mutex);
  // Set before the wait, so no new reader gets in while the count drains; a caller still holding a
  // read would wait for itself.
  revoked = true;
  changed.notify_all();
  changed.wait(lock, [&] { return readers == 0; });
}

void bvhFramesArriving::finish() {
  std::lock_guard<std::mutex> lock(mutex);
  finished = true;
  changed.notify_all();
}

bool bvhFramesArriving::waitForStart() {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [&] { return started || revoked || finished; });
  if (!started || revoked) return false;
  readers++;
  return true;
}

bool bvhFramesArriving::acquire(unsigned int end) {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [&] { return revoked || finished || (started && published >= end); });
  // Finishing alone refuses nothing: with 100 published, 100 is still granted, 101 is not.
  if (revoked || !started || published < end) return false;
  readers++;
  return true;
}

void bvhFramesArriving::release() {
  std::lock_guard<std::mutex> lock(mutex);
  if (readers > 0) readers--;
  if (readers == 0) changed.notify_all();
}

bool bvhFramesArriving::complete() {
  std::lock_guard<std::mutex> lock(mutex);
  // A motion of 0 frames needs no publish.
  return finished && started && !revoked && published == declared;
}
