// The files of a dataset on disk: their header rows, written once by whichever
// run comes first, and the checks that keep the rows of the three files
// aligned when a run appends to a dataset that already exists.
#pragma once

#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/export/csvColumns.h"

// The files of a dataset, in the order they are always handled (and locked).
enum csvFile : unsigned int { CSV_2D = 0, CSV_3D = 1, CSV_BVH = 2 };

// 1 when `filename` can be opened for reading, else 0.
int fileExists(const char* filename);

// Writes the header row of every requested file that does not exist yet, and
// the "already exists" message for the others (also for those not
// requested: an absent or empty name). 0 when a header file could not be
// created (with a red message), else 1. `headerFailed`, when given, receives
// per file (2D, 3D, BVH) 1 when its header could not be created.
int dumpBVHToCSVHeader(const BVH_MotionCapture* mc, const char* filename2D, const char* filename3D,
                       const char* filenameBVH, int* headerFailed = nullptr);

// The header step of file k for `name`: the "already exists" message when
// `name` is empty or the file exists, else the header row is created (by one
// run only when several create it at the same moment). `failed` when the
// header could not be created or the existing file could not be read,
// `otherColumns` when the existing file's first line is not this run's
// header (each with a red message).
// With `hold` a missing file is made unnamed in the hold and an existing
// one is held locked (csvDatasetHold.h), with the same messages.
enum class csvHeaderStep { ready, failed, otherColumns };
struct csvDatasetHold;
csvHeaderStep csvWriteHeaderOf(unsigned int k, const char* name, const BVH_MotionCapture* mc,
                               const csvColumnLayout& layout, csvDatasetHold* hold = nullptr);

// Whether a run that appends to the files `requested` of the dataset whose
// files are `names` (2D, 3D, BVH; empty when the dataset has no such file)
// leaves row k of every file describing one pose: it must write every file
// the dataset has, and when any of them holds rows, each of the requested
// ones must too, and the files that exist must end with a line end and hold
// the same number of rows. Otherwise false, with a message naming the file
// and `datasetLabel` (for files that ended out of step, how to repair them).
// The files are read under the writers' locks.
bool csvDatasetStaysAligned(const std::string (&names)[3], const bool (&requested)[3],
                            const std::string& datasetLabel);

// Whether every requested file of the dataset can take rows (an existing
// file is open to appending, a missing one can be created in its directory).
// Otherwise false, with a message naming the file, the reason and
// `datasetLabel`: a run appends to all the files of a dataset or to none.
// A dataset of one requested file passes (its header step reports it).
bool csvDatasetFilesCanBeAppended(const std::string (&names)[3], const bool (&requested)[3],
                                  const std::string& datasetLabel);
