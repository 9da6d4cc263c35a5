// Every option of the command line, in the order the walk tests them.
#include <array>

#include "Ossiform/options.h"

namespace {

const DriverOption optionTable[] = {
    {"--headrobot", 4, "NEUTRAL PARENT LIST DIRECTORY",
     "give the joints below PARENT of every face file listed in LIST (relative to DIRECTORY) "
     "positional channels and the offsets of NEUTRAL, and write DIRECTORY/merged_NAME",
     optionHeadRobot},
    {"--mt", 0, "", "run the inverse-kinematics tests on worker threads", optionMultiThreaded},
    {"--printparams", 0, "", "echo the command line on standard error", optionPrintParameters},
    {"--debug", 0, "", "trace the BVH reader's work on standard error", optionDebug},
    {"--haltonerror", 0, "", "end the run with status 1 at the first failed operation",
     optionHaltOnError},
    {"--print", 0, "", "print the loaded hierarchy and motion summary on standard output",
     optionPrint},
    {"--testmultiple", 1, "LIST", "load and release every BVH file named in LIST, then end",
     optionTestMultiple},
    {"--renderingConfiguration", 17,
     "rX rY rZ T0 T1 T2 fX fY cX cY k1 k2 k3 p1 p2 WIDTH HEIGHT",
     "set the camera (rotation in radians, translation, intrinsics, distortion, image size) and end",
     optionRenderingConfiguration},
    {"--scale", 1, "S", "record scale S for the files loaded after it", optionScale},
    {"--maxFrames", 1, "N", "keep only the first N frames (0 keeps all)", optionMaxFrames},
    {"--from", 1, "FILE", "load the BVH file FILE and normalise its joint names", optionFrom},
    {"--addpositionalchannels", 0, "",
     "give every joint without positional channels three holding its offset", optionAddPositionalChannels},
    {"--merge", 2, "FILE RULES",
     "replace the motion by that of FILE, joint by joint where the names agree (RULES: a joint "
     "association file that must be readable)",
     optionMerge},
    {"--to", 2, "ASSOCIATIONS SCENE",
     "write the mesh scene script Scenes/bvhTRI.conf through the joint association file and the "
     "primitives scene script SCENE",
     optionTo},
    {"--help", 0, "", "print this text and end", optionHelp},
    {"-h", 0, "", "print this text and end", optionHelp},
    {"--version", 0, "", "print the version and end", optionVersion},
};

}  // namespace

std::span<const DriverOption> driverOptions() { return optionTable; }
