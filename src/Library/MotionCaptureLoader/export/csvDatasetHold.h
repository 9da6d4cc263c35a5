// The files of a dataset held by a run whose rows may still have to be taken
// back: the dump that runs while its capture is being loaded appends rows
// before the load is known to succeed, and when it fails, every file must be
// as it was before the run.
//
// A requested file that exists is opened and locked (the writers' exclusive
// lock, in the order 2D, 3D, BVH in which every run takes them) at its header
// step, before any row of the run, and its size then is kept: it stays
// locked until the end, so no other run appends in between, and taking the
// rows back cuts it to that size. A file that does not exist is made without
// a name (an unnamed file of its directory) holding its header; the rows go
// there, and only a run that succeeds gives it its name, once the names of
// all such files are still free; the camera file of a new dataset is made
// then too. Taking back closes the unnamed files: nothing of them is seen.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "MotionCaptureLoader/export/datasetCameraFile.h"

struct csvDatasetHold {
  struct heldFile {
    std::string name;
    int descriptor = -1;
    bool unnamed = false;    // a new file, named at the commit
    bool named = false;      // named by the commit
    off_t sizeAtStart = -1;  // an existing file's size once locked; a new one's header
  };
  heldFile files[3];  // 2D, 3D, BVH
  // The camera file a new dataset gets at the commit.
  bool makeCameraFile = false;
  std::string cameraFileName;
  datasetDescription cameraDescription;
  std::string datasetLabel;
  // A file could not be held as asked: the run's rows must not be kept.
  bool failed = false;

  csvDatasetHold() = default;
  csvDatasetHold(const csvDatasetHold&) = delete;
  csvDatasetHold& operator=(const csvDatasetHold&) = delete;
  ~csvDatasetHold();  // takes back what was neither committed nor taken back
};

// Makes the unnamed file k holding `header` for `name` (which does not
// exist): `created`, or `failed` (the hold then fails too).
bool csvDatasetHoldCreate(csvDatasetHold& hold, unsigned int k, const std::string& name,
                          std::string_view header);
// Opens and locks the existing file k; false (the hold then fails) when it
// cannot be.
bool csvDatasetHoldExisting(csvDatasetHold& hold, unsigned int k, const std::string& name);
// The descriptor of held file k, -1 when it is not held.
int csvDatasetHoldDescriptor(const csvDatasetHold& hold, unsigned int k);
// Keeps the run's rows: makes the camera file when one is to be made (it
// must then agree), names the new files (each name must still be free) and
// releases everything. False, with everything taken back as
// csvDatasetHoldTakeBack does (the new files that were named already cut back
// to their header, under their lock), when that cannot be done.
bool csvDatasetHoldCommit(csvDatasetHold& hold);
// Takes the run's rows back: the existing files cut back to their size at
// the start, the new files closed unnamed; everything released.
void csvDatasetHoldTakeBack(csvDatasetHold& hold);
