// Every option of the command line, in the order the walk tests them. A row
// is: the option word; its group in --help; the fixed words the walk checks
// (-1: none); its counted list of names as {word holding the count N, word the
// N names follow}, or kNoList; the words for --help; what the option does;
// the function that runs it. --help and docs/options.md are written from these
// rows: after a change, rewrite the reference with
// OSSIFORM_WRITE_OPTION_REFERENCE=1 build/tests/optionReference_test.
#include "Ossiform/options.h"

namespace {

// Groups may be mixed freely, since the help texts collect them, but rows of one group are listed
// in this order. A counted list is checked on top of the fixed words: --onlyAnimateGivenJoints
// with {1, 1} and N = 3 needs 4 words, --perturbJointAngles with {1, 2} needs 5. A row with -1 has
// its words unchecked by the walk, so its function has to cope with too few. The word counts of
// --nofilter and --csv are repeated in kDumpSettings of fromBesideDataset.cpp and have to change
// together with these. --help and -h are separate rows sharing one function, so both are listed.
const DriverOption optionTable[] = {
    {"--headrobot", OptionGroup::merge, 4, kNoList, "NEUTRAL PARENT LIST DIRECTORY",
     "give the joints below PARENT of every face file listed in LIST (relative to DIRECTORY) "
     "positional channels and the offsets of NEUTRAL, and write DIRECTORY/merged_NAME",
     optionHeadRobot},
    {"--mt", OptionGroup::inverseKinematics, 0, kNoList, "",
     "run the inverse-kinematics tests on worker threads", optionMultiThreaded},
    {"--threads", OptionGroup::runControl, 1, kNoList, "N",
     "work on N threads (at most 256): the frame lines of the files loaded after it, and the "
     "dataset dump when it writes CSV files alone; every output is the same for any N; default: "
     "the processors the process may run on",
     optionThreads},
    {"--printparams", OptionGroup::runControl, 0, kNoList, "",
     "echo the command line on standard error", optionPrintParameters},
    {"--debug", OptionGroup::runControl, 0, kNoList, "",
     "trace the BVH reader's work on standard error for the files loaded after it", optionDebug},
    {"--filtergimballocks", OptionGroup::filter, 1, kNoList, "THRESHOLD",
     "remove the frames in which a value after the root's first six is above 45 and within "
     "THRESHOLD degrees of a multiple of 90",
     optionFilterGimbalLocks},
    {"--haltonerror", OptionGroup::runControl, 0, kNoList, "",
     "end the run with status 1 at the first later operation that fails with an error block",
     optionHaltOnError},
    {"--occlusions", OptionGroup::datasetOutput, 0, kNoList, "",
     "mark joints hidden by the torso or by a nearer joint as not visible", optionOcclusions},
    {"--print", OptionGroup::loadSave, 0, kNoList, "",
     "print the loaded hierarchy and motion summary on standard output", optionPrint},
    {"--printc", OptionGroup::loadSave, 0, kNoList, "",
     "print C declarations on standard output: the label of every motion value and index "
     "enumerations of the values, the 3D and 2D point coordinates and the joints",
     optionPrintC},
    {"--extractmotionrangeforlistoffiles", OptionGroup::loadSave, 1, kNoList, "LIST",
     "print C tables of the minimum and maximum of every value over all frames of the BVH files "
     "named in LIST, then end",
     optionExtractMotionRange},
    {"--testmultiple", OptionGroup::loadSave, 1, kNoList, "LIST",
     "load and release every BVH file named in LIST, then end", optionTestMultiple},
    {"--tuneIterations", OptionGroup::inverseKinematics, 7, kNoList,
     "PREVIOUS SOURCE TARGET LEARNING_RATE ITERATIONS EPOCHS SPRING",
     "solve the body problem with 1 to 24 iterations over a grid of frames (targets from 60 in "
     "steps of 30, sources 5, 40, 60 and 80 before; SOURCE, TARGET and ITERATIONS are not used) "
     "and print \"iterations error_mm fps test\" per solve, then end",
     optionTuneIterations},
    {"--testIK", OptionGroup::inverseKinematics, -1, kNoList,
     "PREVIOUS SOURCE TARGET LEARNING_RATE ITERATIONS EPOCHS SPRING",
     "fit frame SOURCE to the projection of frame TARGET with the body problem (PREVIOUS as the "
     "previous solution), report the errors before and after, write initial.svg, target.svg, "
     "solution.svg and report.html, then end",
     optionTestIK},
    {"--fit2D", OptionGroup::inverseKinematics, 1, kNoList, "KEYPOINTS",
     "fit the skeleton, from its first frame on, to the 2D keypoints of KEYPOINTS (a 2D CSV "
     "file of the dataset dump, a COCO keypoints .json file or a folder of OpenPose .json "
     "frames, BODY_25 unless --layout names another layout), one frame per keypoint frame, "
     "before the next option other than --minConfidence, --fitReport, --smooth, --layout and "
     "--camera; keypoints are the joints they are named after, or with --layout the layout's; "
     "the fitted motion replaces the capture's",
     optionFit2D},
    {"--minConfidence", OptionGroup::inverseKinematics, 1, kNoList, "C",
     "leave keypoints with a confidence below C (default 0.1) out of the fit",
     optionMinConfidence},
    {"--fitReport", OptionGroup::inverseKinematics, 1, kNoList, "FILE",
     "write a CSV row per fitted frame to FILE: keypoints used, the mean pixel error before and "
     "after, passes over the chains and milliseconds",
     optionFitReport},
    {"--smooth", OptionGroup::inverseKinematics, 3, kNoList, "FILTER A B",
     "filter every channel of the fitted motion over time: oneeuro MIN_CUTOFF BETA, or "
     "butterworth CUTOFF ORDER (zero-phase; order 2, 4, 6 or 8; frequencies in Hz)",
     optionSmooth},
    {"--probefilter", OptionGroup::filter, -1, kNoList,
     "X Y Z RX RY RZ WIDTH HEIGHT FX FY N [JOINT_A JOINT_B MIN MAX]...",
     "print the words, then, with the root placed at X Y Z turned by RX RY RZ in front of a "
     "camera of WIDTH x HEIGHT pixels and focal lengths FX FY, print the pixel distance of every "
     "rule's joint pair in every frame and the frames where all N rules hold; nothing changes",
     optionProbeFilter},
    {"--filterout", OptionGroup::filter, -1, kNoList,
     "X Y Z RX RY RZ WIDTH HEIGHT FX FY N [JOINT_A JOINT_B MIN MAX]...",
     "remove the frames where, with the root placed and the camera set as for --probefilter, "
     "every one of the N joint pairs lies strictly between MIN and MAX pixels apart (the stored "
     "root placement is kept)",
     optionFilterOut},
    {"--nofilter", OptionGroup::filter, 0, kNoList, "",
     "keep every pose in the CSV files (no behind-camera, out-of-image or collapsed filter)",
     optionNoFilter},
    {"--renderingConfiguration", OptionGroup::camera, 17, kNoList,
     "rX rY rZ T0 T1 T2 fX fY cX cY k1 k2 k3 p1 p2 WIDTH HEIGHT",
     "fill a camera record (rotation in radians, translation, intrinsics, distortion, image "
     "size) and end the run at once with status 0, so it reaches no later option and no "
     "dataset, which use the default camera (1920 x 1080 pixels) or that of --camera",
     optionRenderingConfiguration},
    {"--camera", OptionGroup::camera, 6, kNoList, "WIDTH HEIGHT FX FY CX CY",
     "set the camera of the run without ending it: an image of WIDTH x HEIGHT pixels, focal "
     "lengths FX FY and principal point CX CY in pixels, for the later 2D randomizers and the "
     "dataset (default 1920 1080 582.18396 582.5292 960 540); a malformed word ends the run with "
     "status 1",
     optionCamera},
    {"--changeJointDimensions", OptionGroup::selectEdit, 4, kNoList, "JOINT X Y Z",
     "scale the offset of JOINT by X, Y and Z (axes taken from its rotation channels)",
     optionChangeJointDimensions},
    {"--onlyAnimateGivenJoints",
     OptionGroup::selectEdit,
     1,
     {1, 1},
     "N JOINT...",
     "print the hierarchy on standard output, then keep the motion of the N joints named; "
     "every other joint takes its frame-0 values in every frame",
     optionOnlyAnimateGivenJoints},
    {"--scale", OptionGroup::loadSave, 1, kNoList, "S",
     "record scale S in the captures loaded after it (--from, --merge); no computation applies "
     "it",
     optionScale},
    {"--scaleOffsets", OptionGroup::selectEdit, 1, kNoList, "RATIO",
     "multiply every joint offset by RATIO", optionScaleOffsets},
    {"--units", OptionGroup::selectEdit, 2, kNoList, "FROM TO",
     "convert the loaded capture's offsets and position channels from unit FROM to unit TO "
     "(mm, cm, m or in; FROM auto takes the unit in which the skeleton stands 1.4 to 2.0 m "
     "tall, and says which)",
     optionUnits},
    {"--onlyFirstFrame", OptionGroup::selectEdit, 0, kNoList, "",
     "copy frame 1 over frame 0 and keep only the first two frames", optionOnlyFirstFrame},
    {"--maxFrames", OptionGroup::selectEdit, 1, kNoList, "N",
     "keep only the first N frames (0 keeps all)", optionMaxFrames},
    {"--from", OptionGroup::loadSave, 1, kNoList, "FILE",
     "load the BVH file FILE and normalise its joint names", optionFrom},
    {"--addpositionalchannels", OptionGroup::merge, 0, kNoList, "",
     "give every joint without positional channels three holding its offset",
     optionAddPositionalChannels},
    {"--merge", OptionGroup::merge, 2, kNoList, "FILE RULES",
     "replace the motion by that of FILE, copying the values of every joint whose normalised "
     "name both skeletons share; the other channels become 0 (RULES: a joint association file "
     "that must be readable; its associations are not used)",
     optionMerge},
    {"--swap", OptionGroup::selectEdit, 2, kNoList, "JOINT_A JOINT_B",
     "exchange the motion of the groups of JOINT_A and JOINT_B (same shape) in every frame",
     optionSwap},
    {"--360", OptionGroup::augment, 1, kNoList, "POSE",
     "replace the motion by 360 copies of frame POSE (0 = first) with its first two values set "
     "to 0 and its fifth set to 0 to 359 degrees: for a root of X, Y, Z position and three "
     "rotations, the X and Y position and the second rotation (a turn about the vertical only "
     "when that is Yrotation)",
     optionAllViewingAngles},
    {"--interpolate", OptionGroup::augment, 0, kNoList, "",
     "double the frame rate: a mean frame between every two frames, half the frame time",
     optionInterpolate},
    {"--repeat", OptionGroup::augment, 1, kNoList, "TIMES",
     "append TIMES copies of the motion to itself", optionRepeat},
    {"--set", OptionGroup::selectEdit, 2, kNoList, "MID VALUE",
     "set value MID of every frame to VALUE", optionSet},
    {"--setPositionRotation", OptionGroup::selectEdit, 6, kNoList, "X Y Z RX RY RZ",
     "set the root position (position words) and rotation of every frame",
     optionSetPositionRotation},
    {"--offsetPositionRotation", OptionGroup::selectEdit, 6, kNoList, "X Y Z RX RY RZ",
     "add X Y Z (position words) and RX RY RZ to the root position and rotation of every "
     "frame",
     optionOffsetPositionRotation},
    {"--seed", OptionGroup::runControl, 1, kNoList, "N",
     "make the run reproducible: seed the random generator with N now and every later reseed "
     "with N+1, N+2, ... (without --seed the run starts from the time mixed with the process id)",
     optionSeed},
    {"--perturbJointAngles",
     OptionGroup::augment,
     2,
     {1, 2},
     "N DEVIATION JOINT...",
     "reseed, then add a random value in [-DEVIATION/2, DEVIATION/2] to every channel (positional "
     "ones included) of the N joints named, independently per value and frame",
     optionPerturbJointAngles},
    {"--randomizeMID", OptionGroup::augment, 3, kNoList, "MID START END",
     "set value MID of every frame to a random value between START and END", optionRandomizeMID},
    {"--randomizeJointAngles",
     OptionGroup::augment,
     2,
     {1, 4},
     "N START END CHANNEL JOINT...",
     "reseed, then add a random value between START and END to channel CHANNEL (1 = first, 0 = "
     "all) of the N joints named, independently per value and frame",
     optionRandomizeJointAngles},
    {"--randomizeBasedOnIKConstrains", OptionGroup::augment, 1, kNoList, "PROBLEM",
     "reseed, then set every value of the hand that the IK problem PROBLEM (lhand or rhand) "
     "limits to a random value inside its limits, in every frame",
     optionRandomizeBasedOnIKConstrains},
    {"--selectJoints",
     OptionGroup::selectEdit,
     2,
     {2, 2},
     "ENDSITES N JOINT...",
     "output only the N joints named (and their End Sites when ENDSITES is 1); a later "
     "--selectJoints adds to the selection",
     optionSelectJoints},
    {"--hide2DLocationOfJoints",
     OptionGroup::selectEdit,
     2,
     {2, 2},
     "ENDSITES N JOINT...",
     "after --selectJoints, hide the 2D positions of the N joints named (their End Sites too "
     "when ENDSITES is 1, else the End Sites stay shown)",
     optionHide2DLocationOfJoints},
    {"--eraseJoints",
     OptionGroup::selectEdit,
     1,
     {1, 1},
     "N JOINT...",
     "zero every channel of the N joints named in every frame and write their 2D positions "
     "(and their End Sites') as 0,0,0",
     optionEraseJoints},
    {"--randomize2D", OptionGroup::augment, 8, kNoList,
     "MIN_DEPTH MAX_DEPTH MIN_RZ MIN_RY MIN_RX MAX_RZ MAX_RY MAX_RX",
     "per frame, put the root at a random depth between MIN_DEPTH and MAX_DEPTH (depth words: "
     "1500 is 150 units in front of the camera) behind a random pixel of the middle 5/7 of the "
     "camera image's width and middle half of its height (the default camera or that of "
     "--camera), then give every frame a random root rotation",
     optionRandomize2D},
    {"--randomize", OptionGroup::augment, 12, kNoList,
     "MIN_X MIN_Y MIN_Z MIN_RZ MIN_RY MIN_RX MAX_X MAX_Y MAX_Z MAX_RZ MAX_RY MAX_RX",
     "reseed, then give the root of every frame a random position (position words) and rotation "
     "in the ranges; refused when the root has no positional channels",
     optionRandomize},
    {"--randomize2Dranges", OptionGroup::augment, 14, kNoList,
     "MIN_DEPTH MAX_DEPTH A_MIN_R(3) A_MAX_R(3) B_MIN_R(3) B_MAX_R(3)",
     "as --randomize2D with rotation range A, then per frame a random rotation from range A or B",
     optionRandomize2DRanges},
    {"--randomizeranges", OptionGroup::augment, 24, kNoList,
     "A: MIN_POS(3) MIN_ROT(3) MAX_POS(3) MAX_ROT(3) B: the same",
     "reseed, then per frame pick range A or B and give the root a random rotation and position "
     "(position words) from it",
     optionRandomizeRanges},
    {"--to", OptionGroup::loadSave, 2, kNoList, "ASSOCIATIONS SCENE",
     "write the mesh scene script Scenes/bvhTRI.conf through the joint association file and the "
     "primitives scene script SCENE",
     optionTo},
    {"--bvh", OptionGroup::loadSave, 1, kNoList, "FILE",
     "write the capture as the BVH file FILE (created or replaced)", optionBVH},
    {"--provenance", OptionGroup::datasetOutput, 0, kNoList, "",
     "start every row of the CSV files with the fields source (the file given to the last "
     "--from) and frame (the frame's index in the motion dumped)",
     optionProvenance},
    {"--csv", OptionGroup::datasetOutput, 3, kNoList, "DIR FILE KIND",
     "after the last option, append one row per frame to DIR/2d_FILE, DIR/3d_FILE and "
     "DIR/bvh_FILE (KIND 2d, 3d, bvh, 2d+bvh or 2d+3d; any other word all three); DIR is also the "
     "folder of --svg",
     optionCSV},
    {"--layout", OptionGroup::datasetOutput, 1, kNoList, "LAYOUT",
     "write the keypoints of LAYOUT (a preset: coco17, h36m17, body25, mpii16; or a layout "
     "file), found on the skeleton by its structure, in the 2D and 3D files instead of the "
     "joints; a keypoint the skeleton lacks is 0,0,0 in 2D and empty in 3D",
     optionLayout},
    {"--printLayout", OptionGroup::datasetOutput, 1, kNoList, "LAYOUT",
     "print which joint of the loaded capture every keypoint of LAYOUT (a preset: coco17, "
     "h36m17, body25, mpii16; or a layout file) stands for, or \"missing\", then end",
     optionPrintLayout},
    {"--svg", OptionGroup::datasetOutput, 1, kNoList, "DIR",
     "remove DIR/*.svg now and, after the last option, draw every frame as DIR/NNNNNN.svg; DIR "
     "is also the folder of --csv",
     optionSVG},
    {"--coco", OptionGroup::datasetOutput, 0, kNoList, "",
     "also write the frames of the --csv dataset as COCO keypoints, DIR/NAME.coco.json (NAME "
     "is FILE without .csv; NAME.1.coco.json, ... when it exists)",
     optionCOCO},
    {"--npz", OptionGroup::datasetOutput, 0, kNoList, "",
     "also write the frames of the --csv dataset as NumPy arrays, DIR/NAME.npz (NAME is FILE "
     "without .csv; NAME.1.npz, ... when it exists)",
     optionNPZ},
    {"--help", OptionGroup::runControl, 0, kNoList, "", "print this text and end", optionHelp},
    {"-h", OptionGroup::runControl, 0, kNoList, "", "print this text and end", optionHelp},
    {"--version", OptionGroup::runControl, 0, kNoList, "", "print the version and end",
     optionVersion},
};

}  // namespace

// Gives the other files their access to the table, which is local to this one. The span refers to
// the array itself, which lives as long as the program, so nothing is copied and the result may be
// kept. Its length comes from the array, so a new row needs no count updated, and the rows come in
// table order, on which the order within each group of the help texts rests.
std::span<const DriverOption> driverOptions() { return optionTable; }
