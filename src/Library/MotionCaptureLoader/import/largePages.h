// Advice to the system that a large buffer about to be written page after
// page (a file's text, a motion's values) be backed by its large pages where
// it offers them: a few faults per 2 MiB instead of one per 4 KiB. It is
// only advice; the buffer holds and reads the same without it.
#pragma once

#include <cstddef>

// Advises the whole large pages that lie within [data, data + bytes);
// buffers below 4 MiB are left alone.
void bvh_adviseLargePages(void* data, std::size_t bytes);
