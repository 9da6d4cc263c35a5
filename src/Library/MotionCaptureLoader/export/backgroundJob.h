// One worker thread that runs jobs handed to it one at a time, in the order
// they come, while the thread that hands them on goes on with other work: the
// dataset dump formats the next batch of rows while the last one is being
// written. At most one job is in flight; handing on a new one waits for the
// last to end, so jobs never overlap and each sees what the ones before it
// left. The thread starts with the first job and ends with the object.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class backgroundJob {
 public:
  backgroundJob() = default;
  backgroundJob(const backgroundJob&) = delete;
  backgroundJob& operator=(const backgroundJob&) = delete;
  ~backgroundJob();

  // Waits for the job in flight, then hands on `job`. When no thread can be
  // started the job runs at once on the calling thread.
  void run(std::function<void()> job);
  // Returns once no job is in flight; what the jobs wrote is then visible to
  // the caller.
  void wait();

 private:
  void work();

  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> pending;
  bool busy = false;  // a job was handed on and has not ended
  bool quit = false;
  std::thread worker;
};
