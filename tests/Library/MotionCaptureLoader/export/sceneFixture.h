// A small skeleton shared by the scene-script tests: after name
// normalization the joints are 0 hip (root), 1 rhip, 2 tail, 3 EndSite_tail,
// 4 lhip, 5 EndSite_LeftUpLeg, 6 abdomen, 7 EndSite_Spine; every rotation
// order is ZXY.
#pragma once

inline const char* const sceneFixtureBVH =
    "HIERARCHY\n"
    "ROOT Hips\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT RightUpLeg\n  {\n    OFFSET -5 0 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    JOINT tail\n    {\n      OFFSET 0 -10 0\n      CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "      End Site\n      {\n        OFFSET 0 -2 0\n      }\n    }\n  }\n"
    "  JOINT LeftUpLeg\n  {\n    OFFSET 5 0 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 -10 0\n    }\n  }\n"
    "  JOINT Spine\n  {\n    OFFSET 0 8 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 6 0\n    }\n  }\n"
    "}\n"
    "MOTION\nFrames: 2\nFrame Time: 0.04\n"
    "1 2 3 10 20 30 1 2 3 4 5 6 7 8 9 11 12 13\n"
    "-1.5 0.25 -3 40 50 60 14 15 16 17 18 19 21 22 23 24 25 26\n";
