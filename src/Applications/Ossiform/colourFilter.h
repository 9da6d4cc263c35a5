// NO_COLOR: when the environment variable NO_COLOR holds any non-empty value,
// the colour codes ("\033[" parameters "m") are taken out of everything the
// program writes on standard output and standard error; every other byte,
// the line-erasing code of the progress line among them, passes unchanged.
#pragma once

#include <span>
#include <string>

// Removes colour codes from a stream of bytes that may arrive in pieces: a
// code cut between two pieces is recognised all the same.
struct ColourFilter {
  std::string pending;  // the start of an escape sequence, not yet decided
};

// Appends to `out` the bytes of `in` without colour codes; bytes that may
// begin a colour code stay in the filter until the next piece decides.
void filterColourCodes(ColourFilter& filter, std::span<const char> in, std::string& out);
// Hands over what the filter still holds (an escape sequence that never
// ended), as it came.
void flushColourFilter(ColourFilter& filter, std::string& out);

// When NO_COLOR is set and not empty, replaces stdout and stderr by streams
// that filter colour codes and write to file descriptors 1 and 2, buffered as
// before (standard error unbuffered, standard output by line on a terminal
// and in blocks elsewhere), so both keep their order. True when installed;
// a second call installs nothing.
// The streams are flushed at exit like any other; only an escape sequence
// left unfinished by the very last write would be lost.
bool installColourFilterWhenAsked();
