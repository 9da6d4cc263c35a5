/*
 * Passes jobs between threads through one mutex and one condition variable: run() sets busy, the
 * worker clears it after the job, and both sides sleep on opposite states of that flag.
 */
#include "MotionCaptureLoader/export/backgroundJob.h"

#include <system_error>
#include <utility>

backgroundJob::~backgroundJob() {
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !busy; });
    quit = true;
  }
  changed.notify_all();
  if (worker.joinable()) worker.join();
}

void backgroundJob::run(std::function<void()> job) {
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !busy; });
    if (!worker.joinable()) {
      try {
        worker = std::thread(&backgroundJob::work, this);
      } catch (const std::system_error&) {
        // Unlocked first, so the job runs without the mutex, as it does on the worker.
        lock.unlock();
        job();
        return;
      }
    }
    pending = std::move(job);
    busy = true;
  }
  changed.notify_all();
}

void backgroundJob::wait() {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [this] { return !busy; });
}

void backgroundJob::work() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return busy || quit; });
    if (busy) {
      std::function<void()> job = std::move(pending);
      pending = nullptr;
      lock.unlock();
      job();
      lock.lock();
      busy = false;
      // Callers woken here get the mutex only when the worker waits again, by which time `job` and
      // its captures are destroyed.
      changed.notify_all();
      continue;
    }
    return;  // quit, nothing in flight
  }
}
