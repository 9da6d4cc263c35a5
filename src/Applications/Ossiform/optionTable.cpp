// Every option of the command line, in the order the walk tests them.
#include <array>

#include "Ossiform/options.h"

namespace {

const DriverOption optionTable[] = {
    {"--mt", 0, "", "run the inverse-kinematics tests on worker threads", optionMultiThreaded},
    {"--printparams", 0, "", "echo the command line on standard error", optionPrintParameters},
    {"--debug", 0, "", "trace the BVH reader's work on standard error", optionDebug},
    {"--haltonerror", 0, "", "end the run with status 1 at the first failed operation",
     optionHaltOnError},
    {"--print", 0, "", "print the loaded hierarchy and motion summary on standard output",
     optionPrint},
    {"--printc", 0, "", "print C declarations of the skeleton's outputs on standard output",
     optionPrintC},
    {"--testmultiple", 1, "LIST", "load and release every BVH file named in LIST, then end",
     optionTestMultiple},
    {"--renderingConfiguration", 17,
     "rX rY rZ T0 T1 T2 fX fY cX cY k1 k2 k3 p1 p2 WIDTH HEIGHT",
     "set the camera (rotation in radians, translation, intrinsics, distortion, image size) and end",
     optionRenderingConfiguration},
    {"--scale", 1, "S", "record scale S for the files loaded after it", optionScale},
    {"--maxFrames", 1, "N", "keep only the first N frames (0 keeps all)", optionMaxFrames},
    {"--from", 1, "FILE", "load the BVH file FILE and normalise its joint names", optionFrom},
    {"--bvh", 1, "FILE", "write the capture as the BVH file FILE (created or replaced)",
     optionBVH},
    {"--help", 0, "", "print this text and end", optionHelp},
    {"-h", 0, "", "print this text and end", optionHelp},
    {"--version", 0, "", "print the version and end", optionVersion},
};

}  // namespace

std::span<const DriverOption> driverOptions() { return optionTable; }
