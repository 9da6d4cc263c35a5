// Splits arbitrary bytes with the delimiter sets the BVH reader uses and reads
// every word with every accessor. The sanitizers catch any read or write
// outside the text, the word list or the caller's buffers.
#include <cstddef>
#include <cstdint>

#include "tokenizer_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (tokenizer_exercise::exercise(data, size) != nullptr) {
    __builtin_trap();
  }
  return 0;
}
