// Advice to the system that a large buffer about to be written page after
// page (a file's text, a motion's values) be backed by its large pages where
// it offers them: a few faults per 2 MiB instead of one per 4 KiB; and the
// backing of such a buffer made at once on several threads, so that the
// system clears its fresh pages side by side rather than on the one thread
// that writes them first. Both are only advice; the buffer holds and reads the
// same without them.
#pragma once

#include <cstddef>

// Advises the whole large pages that lie within [data, data + bytes);
// buffers below 4 MiB are left alone.
void bvh_adviseLargePages(void* data, std::size_t bytes);

class blockWorkerPool;

// Has the system back [data, data + bytes) with written-to pages now, in
// pieces of 2 MiB on the threads of `pool`; buffers below 4 MiB, a pool of
// one thread, and systems without the request are left alone.
void bvh_populatePagesOnThreads(void* data, std::size_t bytes, blockWorkerPool& pool);


// Gives the pages of [data, data + bytes) of a read-only mapping back to the
// system now, in pieces of 2 MiB on the threads of `pool`, so that unmapping
// it afterwards has little left to do on one thread. The mapping stays valid;
// reading it again would read the file's pages in again.
void bvh_releaseMappedPagesOnThreads(const void* data, std::size_t bytes, blockWorkerPool& pool);
