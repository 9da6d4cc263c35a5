// The frames of a motion handed from the load, as they are read, to a user on
// other threads: the dataset dump works out and writes the first frames while
// the reader is still on the later ones.
//
// The reader starts the handing over once the motion's frame count and its
// storage are fixed, and then publishes how many leading frames hold their
// final values. Before it would change anything a user may read (a frame,
// the storage, the count), it revokes the handing over: that waits until no
// user reads a frame any more, and refuses every later request. When the
// motion pass ends, `complete` says whether every declared frame was
// published and nothing was revoked; only then is what a user made of the
// frames that of the finished load.
#pragma once

#include <condition_variable>
#include <mutex>

class bvhFramesArriving {
 public:
  // The reader's side: start with the count of the frames to come.
  void start(unsigned int frames);
  void publish(unsigned int frames);
  void revoke();
  void finish();

  // The user's side. waitForStart: true once started (the caller may then
  // read the motion's frame count and storage, and calls release() when it
  // no longer does: a revocation waits for it), false when the motion pass
  // ended (or was revoked) without starting.
  bool waitForStart();
  // Waits until frames [0, end) are published; true (the caller then reads
  // them, and calls release() when done), false when they never will be.
  bool acquire(unsigned int end);
  void release();
  // Whether every frame was published and nothing revoked, once finished.
  bool complete();

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool revoked = false;
  bool finished = false;
  unsigned int published = 0;
  unsigned int readers = 0;
  unsigned int declared = 0;  // the frames to come
};
