// The load of --from with the dataset dump beside it. When nothing but the
// dump's settings follows --from on the command line (--nofilter, --csv), the
// dump that ends the run can be made while the file is still being read: it
// works out and appends the frames the reader has, its files held by the run
// (csvDatasetHold.h), its messages held back (heldStandardError.h). When the
// load succeeds whole, the hold is committed and the messages come out where
// they come when the load and the dump run one after the other; otherwise
// everything of the dump is taken back (the dataset's files are as they were
// before the run) and the run goes on as without it: the dump comes at the
// end of the run, after a load that succeeded.
#pragma once

#include "MotionCaptureLoader/bvh_loader.h"
#include "Ossiform/driver.h"

// Whether --from at `call` may load with the dump beside it: several
// threads, nothing loaded before, no --haltonerror or --debug, a file (not
// standard input), standard error not a terminal (where the dump shows its
// progress), and only the dump's settings after it.
bool fromCanDumpBesideLoad(const OptionCall& call);

// The load of --from at `call` (as bvh_loadBVH with the run's scale and
// threads) with the dump beside it. 1 when the file loaded. When the dump
// beside it was kept, state.dumpBesideLoad says so, and `renameMessages`
// holds what the renaming of the joints, made before the dump, wrote;
// otherwise the joints have their names as loaded.
int fromLoadWithDumpBeside(OptionCall& call, BVH_LoadStatus* status, std::string& renameMessages);
