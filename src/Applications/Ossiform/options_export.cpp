// Options that write the capture to files.
#include <cstdio>
#include <string>

#include "MotionCaptureLoader/export/bvh_to_bvh.h"
#include "MotionCaptureLoader/export/bvh_to_c.h"
#include "Ossiform/options.h"

OptionOutcome optionBVH(OptionCall& call) {
  // After a failed load the capture would replace a good file with an empty one.
  const std::string nothing = nothingToWrite(call.state, false);
  if (!nothing.empty()) {
    std::fprintf(stderr, "\033[31mNothing written to %s: %s\n\033[0m", call.word(1),
                 nothing.c_str());
    return optionFailed(call.state, "Error while outputing a BVH file..");
  }
  if (!dumpBVHToBVH(call.word(1), &call.state.bvhMotion))
    return optionFailed(call.state, "Error while outputing a BVH file..");
  return std::nullopt;
}

OptionOutcome optionPrintC(OptionCall& call) {
  bvh_print_C_Header(&call.state.bvhMotion);
  return std::nullopt;
}
