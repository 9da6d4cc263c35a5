// Options that write the capture to files.
#include "MotionCaptureLoader/export/bvh_to_bvh.h"
#include "MotionCaptureLoader/export/bvh_to_c.h"
#include "Ossiform/options.h"

OptionOutcome optionBVH(OptionCall& call) {
  if (!dumpBVHToBVH(call.word(1), &call.state.bvhMotion))
    return optionFailed(call.state, "Error while outputing a BVH file..");
  return std::nullopt;
}

OptionOutcome optionPrintC(OptionCall& call) {
  bvh_print_C_Header(&call.state.bvhMotion);
  return std::nullopt;
}
