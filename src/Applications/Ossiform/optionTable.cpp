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
    {"--filtergimballocks", 1, "THRESHOLD",
     "remove the frames with a joint angle above 45 degrees within THRESHOLD of a multiple of 90",
     optionFilterGimbalLocks},
    {"--haltonerror", 0, "", "end the run with status 1 at the first failed operation",
     optionHaltOnError},
    {"--occlusions", 0, "", "mark joints hidden by the torso or by a nearer joint as not visible",
     optionOcclusions},
    {"--print", 0, "", "print the loaded hierarchy and motion summary on standard output",
     optionPrint},
    {"--printc", 0, "", "print C declarations of the skeleton's outputs on standard output",
     optionPrintC},
    {"--extractmotionrangeforlistoffiles", 1, "LIST",
     "print C tables of the minimum and maximum of every value over all frames of the BVH files "
     "named in LIST, then end",
     optionExtractMotionRange},
    {"--testmultiple", 1, "LIST", "load and release every BVH file named in LIST, then end",
     optionTestMultiple},
    {"--tuneIterations", 7, "PREVIOUS SOURCE TARGET LEARNING_RATE ITERATIONS EPOCHS SPRING",
     "solve the body problem with 1 to 24 iterations over a grid of frames (targets from 60 in "
     "steps of 30, sources 5, 40, 60 and 80 before; SOURCE, TARGET and ITERATIONS are not used) "
     "and print \"iterations error_mm fps test\" per solve, then end",
     optionTuneIterations},
    {"--testIK", -1, "PREVIOUS SOURCE TARGET LEARNING_RATE ITERATIONS EPOCHS SPRING",
     "fit frame SOURCE to the projection of frame TARGET with the body problem (PREVIOUS as the "
     "previous solution), report the errors before and after, write initial.svg, target.svg, "
     "solution.svg and report.html, then end",
     optionTestIK},
    {"--probefilter", -1, "X Y Z RX RY RZ WIDTH HEIGHT FX FY N [JOINT_A JOINT_B MIN MAX]...",
     "with the root forced to X Y Z, RX RY RZ, print the pixel distances of the N joint pairs "
     "in every frame and the frames where all lie inside their bands",
     optionProbeFilter},
    {"--filterout", -1, "X Y Z RX RY RZ WIDTH HEIGHT FX FY N [JOINT_A JOINT_B MIN MAX]...",
     "remove the frames where, with the root forced as for --probefilter, every one of the N "
     "joint pairs lies strictly between MIN and MAX pixels apart",
     optionFilterOut},
    {"--nofilter", 0, "",
     "keep every pose in the CSV files (no behind-camera, out-of-image or collapsed filter)",
     optionNoFilter},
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
    {"--addpositionalchannels", 0, "",
     "give every joint without positional channels three holding its offset", optionAddPositionalChannels},
    {"--merge", 2, "FILE RULES",
     "replace the motion by that of FILE, joint by joint where the names agree (RULES: a joint "
     "association file that must be readable)",
     optionMerge},
    {"--swap", 2, "JOINT_A JOINT_B",
     "exchange the motion of the groups of JOINT_A and JOINT_B (same shape) in every frame",
     optionSwap},
    {"--360", 1, "POSE",
     "replace the motion by 360 copies of frame POSE (0 = first) with its first two values set "
     "to 0 and its fifth set to 0 to 359 degrees: for a root of X, Y, Z position and three "
     "rotations, the X and Y position and the second rotation (a turn about the vertical only "
     "when that is Yrotation)",
     optionAllViewingAngles},
    {"--interpolate", 0, "",
     "double the frame rate: a mean frame between every two frames, half the frame time",
     optionInterpolate},
    {"--repeat", 1, "TIMES", "append TIMES copies of the motion to itself", optionRepeat},
    {"--set", 2, "MID VALUE", "set value MID of every frame to VALUE", optionSet},
    {"--setPositionRotation", 6, "X Y Z RX RY RZ",
     "set the root position and rotation of every frame", optionSetPositionRotation},
    {"--offsetPositionRotation", 6, "X Y Z RX RY RZ",
     "add to the root position and rotation of every frame",
     optionOffsetPositionRotation},
    {"--seed", 1, "N",
     "make the run reproducible: seed the random generator with N now and every later reseed "
     "with N+1, N+2, ... (without --seed the run starts from the time mixed with the process id)",
     optionSeed},
    {"--perturbJointAngles", -1, "N DEVIATION JOINT...",
     "reseed, then add a random value in [-DEVIATION/2, DEVIATION/2] to every channel of the N "
     "joints named, independently per frame",
     optionPerturbJointAngles},
    {"--randomizeMID", 3, "MID START END",
     "set value MID of every frame to a random value between START and END",
     optionRandomizeMID},
    {"--randomizeJointAngles", -1, "N START END CHANNEL JOINT...",
     "reseed, then add a random value between START and END to channel CHANNEL (1 = first, 0 = "
     "all) of the N joints named, independently per frame",
     optionRandomizeJointAngles},
    {"--randomizeBasedOnIKConstrains", 1, "PROBLEM",
     "reseed, then set every value of the hand that the IK problem PROBLEM (lhand or rhand) "
     "limits to a random value inside its limits, in every frame",
     optionRandomizeBasedOnIKConstrains},
    {"--selectJoints", -1, "ENDSITES N JOINT...",
     "output only the N joints named (and their End Sites when ENDSITES is 1)",
     optionSelectJoints},
    {"--hide2DLocationOfJoints", -1, "ENDSITES N JOINT...",
     "hide the 2D positions of the N selected joints named (their End Sites too when ENDSITES is 1)",
     optionHide2DLocationOfJoints},
    {"--eraseJoints", -1, "N JOINT...",
     "zero every channel of the N joints named and write their 2D positions (and their End "
     "Sites') as 0,0,0",
     optionEraseJoints},
    {"--randomize2D", 8, "MIN_DEPTH MAX_DEPTH MIN_RZ MIN_RY MIN_RX MAX_RZ MAX_RY MAX_RX",
     "per frame, put the root at a random depth behind a random pixel of the central region of "
     "the camera image, with a random rotation",
     optionRandomize2D},
    {"--randomize", 12,
     "MIN_X MIN_Y MIN_Z MIN_RZ MIN_RY MIN_RX MAX_X MAX_Y MAX_Z MAX_RZ MAX_RY MAX_RX",
     "reseed, then give the root of every frame a random position and rotation in the ranges",
     optionRandomize},
    {"--randomize2Dranges", 14,
     "MIN_DEPTH MAX_DEPTH A_MIN_R(3) A_MAX_R(3) B_MIN_R(3) B_MAX_R(3)",
     "as --randomize2D with rotation range A, then per frame a random rotation from range A or B",
     optionRandomize2DRanges},
    {"--randomizeranges", 24, "A: MIN_POS(3) MIN_ROT(3) MAX_POS(3) MAX_ROT(3) B: the same",
     "reseed, then per frame pick range A or B and give the root a random rotation and position "
     "from it",
     optionRandomizeRanges},
    {"--to", 2, "ASSOCIATIONS SCENE",
     "write the mesh scene script Scenes/bvhTRI.conf through the joint association file and the "
     "primitives scene script SCENE",
     optionTo},
    {"--bvh", 1, "FILE", "write the capture as the BVH file FILE (created or replaced)",
     optionBVH},
    {"--csv", 3, "DIR FILE KIND",
     "append rows to DIR/2d_FILE, DIR/3d_FILE, DIR/bvh_FILE (KIND 2d, 3d, bvh, 2d+bvh, else all)",
     optionCSV},
    {"--svg", 1, "DIR", "remove DIR/*.svg and draw every frame as DIR/NNNNNN.svg", optionSVG},
    {"--help", 0, "", "print this text and end", optionHelp},
    {"-h", 0, "", "print this text and end", optionHelp},
    {"--version", 0, "", "print the version and end", optionVersion},
};

}  // namespace

std::span<const DriverOption> driverOptions() { return optionTable; }
