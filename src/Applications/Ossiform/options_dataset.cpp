// Options that choose what the dataset dump at the end of the run writes.
#include <cstdio>
#include <cstring>

#include "MotionCaptureLoader/export/bvh_to_svg.h"
#include "Ossiform/options.h"

OptionOutcome optionOcclusions(OptionCall& call) {
  call.state.occlusions = 1;
  return std::nullopt;
}

OptionOutcome optionNoFilter(OptionCall& call) {
  call.state.filterBehindCamera = 0;
  call.state.filterIfAnyJointOutsideof2DFrame = 0;
  call.state.filterTopWeirdRandomSkeletons = 0;
  return std::nullopt;
}

OptionOutcome optionProvenance(OptionCall& call) {
  call.state.datasetFormats.provenance = true;
  return std::nullopt;
}

OptionOutcome optionCSV(OptionCall& call) {
  DriverState& state = call.state;
  state.toSVGDirectory = call.word(1);
  state.toCSVFilename = call.word(2);
  state.convertToCSV = 1;
  const char* kind = call.word(3);
  // Any word but the five listed asks for all three files.
  state.useCSV_2D_Output = 1;
  state.useCSV_3D_Output = 1;
  state.useCSV_BVH_Output = 1;
  if (strcmp(kind, "2d+bvh") == 0) {
    state.useCSV_3D_Output = 0;
  } else if (strcmp(kind, "2d+3d") == 0) {
    // The keypoints of captures of different skeletons share one dataset,
    // their BVH channels cannot.
    state.useCSV_BVH_Output = 0;
  } else if (strcmp(kind, "2d") == 0) {
    state.useCSV_3D_Output = 0;
    state.useCSV_BVH_Output = 0;
  } else if (strcmp(kind, "3d") == 0) {
    state.useCSV_2D_Output = 0;
    state.useCSV_BVH_Output = 0;
  } else if (strcmp(kind, "bvh") == 0) {
    state.useCSV_2D_Output = 0;
    state.useCSV_3D_Output = 0;
  } else if (strcmp(kind, "all") != 0) {
    // Kept as all three files, but said, as it is mostly a misspelt kind.
    fprintf(stderr,
            "\033[33m--csv kind %s is none of 2d, 3d, bvh, 2d+bvh, 2d+3d and all: all three "
            "files are written\n\033[0m",
            kind);
  }
  return std::nullopt;
}

OptionOutcome optionSVG(OptionCall& call) {
  DriverState& state = call.state;
  state.toSVGDirectory = call.word(1);
  // Old drawings go by listing the directory; its name never reaches a shell.
  bvh_removeSVGFilesInDirectory(call.word(1));
  state.convertToSVG = 1;
  return std::nullopt;
}

OptionOutcome optionCOCO(OptionCall& call) {
  call.state.datasetFormats.coco = true;
  return std::nullopt;
}

OptionOutcome optionNPZ(OptionCall& call) {
  call.state.datasetFormats.npz = true;
  return std::nullopt;
}
