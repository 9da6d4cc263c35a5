// Files of a dataset that a run writes whole, once, instead of appending to
// them (a JSON document, a zip archive). Several runs may feed one dataset,
// even at the same time, so each run writes a file of its own, a shard, and a
// merge joins the shards afterwards.
//
// The content goes into a hidden temporary file in the target's folder. Only
// when it is complete is it given its name, the first free one among
// D/NAME.EXT, D/NAME.1.EXT, D/NAME.2.EXT, ... Names are claimed with a hard
// link, which fails on a name that exists: two runs finishing at the same
// moment never take the same name, and no existing file is ever replaced or
// left half-written. An output named explicitly (a merge's) replaces its
// target with a rename instead, so the target is the old file or the whole
// new one, never a part.
#pragma once

#include <cstdio>
#include <string>

struct shardFile {
  std::string temporaryPath;  // the hidden file being written; empty when there is none
  std::string committedPath;  // the name the file took

  shardFile() = default;
  shardFile(const shardFile&) = delete;
  shardFile& operator=(const shardFile&) = delete;
  ~shardFile();
};

// The name of shard n: "D/NAME.EXT" for n = 0, "D/NAME.n.EXT" after (EXT
// given with its leading dot).
std::string shardFileName(const std::string& directory, const std::string& baseName,
                          const std::string& extension, unsigned int n);

// The base name of a dataset whose CSV files are named after `csvFilename`:
// the name without a final ".csv" ("data.csv" gives "data").
std::string datasetBaseName(const std::string& csvFilename);

// Creates the hidden temporary file beside `targetPath` (permissions as for
// any new file), replacing a temporary file `file` had. 1, else 0 with errno
// set (a missing or unwritable folder).
int shardFileCreate(shardFile& file, const std::string& targetPath);

// Gives the temporary file the first free shard name (at most `maxShards`
// are tried). 1 with committedPath set; else 0 with errno set, and the
// temporary file is removed.
int shardFileCommitUnderFreeName(shardFile& file, const std::string& directory,
                                 const std::string& baseName, const std::string& extension,
                                 unsigned int maxShards = 100000);

// Renames the temporary file over `targetPath`. 1, else 0 with errno set, and
// the temporary file is removed; the target is then untouched.
int shardFileCommitReplacing(shardFile& file, const std::string& targetPath);

// Removes the temporary file, if any.
void shardFileDiscard(shardFile& file);

// A temporary file in `directory` that has no name (it is removed at once and
// disappears with its stream, also when the process is killed), open for
// reading and writing. nullptr with errno set when none can be made.
std::FILE* anonymousTemporaryFile(const std::string& directory);

// The folder part of `path` ("." for a bare name).
std::string folderOf(const std::string& path);
