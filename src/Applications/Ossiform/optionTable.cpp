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
    {"--testmultiple", 1, "LIST", "load and release every BVH file named in LIST, then end",
     optionTestMultiple},
    {"--renderingConfiguration", 17,
     "rX rY rZ T0 T1 T2 fX fY cX cY k1 k2 k3 p1 p2 WIDTH HEIGHT",
     "set the camera (rotation in radians, translation, intrinsics, distortion, image size) and end",
     optionRenderingConfiguration},
    {"--changeJointDimensions", 4, "JOINT X Y Z",
     "scale the offset of JOINT by X, Y and Z (axes taken from its rotation channels)",
     optionChangeJointDimensions},
    {"--onlyAnimateGivenJoints", -1, "N JOINT...",
     "keep the motion of the N joints named; every other joint holds its first-frame pose",
     optionOnlyAnimateGivenJoints},
    {"--scale", 1, "S", "record scale S for the files loaded after it", optionScale},
    {"--scaleOffsets", 1, "RATIO", "multiply every joint offset by RATIO", optionScaleOffsets},
    {"--onlyFirstFrame", 0, "", "copy frame 1 over frame 0 and keep only the first two frames",
     optionOnlyFirstFrame},
    {"--maxFrames", 1, "N", "keep only the first N frames (0 keeps all)", optionMaxFrames},
    {"--from", 1, "FILE", "load the BVH file FILE and normalise its joint names", optionFrom},
    {"--set", 2, "MID VALUE", "set value MID of every frame to VALUE", optionSet},
    {"--setPositionRotation", 6, "X Y Z RX RY RZ",
     "set the root position and rotation of every frame", optionSetPositionRotation},
    {"--offsetPositionRotation", 6, "X Y Z RX RY RZ",
     "add to the root position and rotation of every frame",
     optionOffsetPositionRotation},
    {"--selectJoints", -1, "ENDSITES N JOINT...",
     "output only the N joints named (and their End Sites when ENDSITES is 1)",
     optionSelectJoints},
    {"--hide2DLocationOfJoints", -1, "ENDSITES N JOINT...",
     "hide the 2D positions of the N selected joints named (their End Sites too when ENDSITES is 1)",
     optionHide2DLocationOfJoints},
    {"--help", 0, "", "print this text and end", optionHelp},
    {"-h", 0, "", "print this text and end", optionHelp},
    {"--version", 0, "", "print the version and end", optionVersion},
};

}  // namespace

std::span<const DriverOption> driverOptions() { return optionTable; }
