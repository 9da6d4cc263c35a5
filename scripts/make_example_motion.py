#!/usr/bin/env python3
"""Generate Motions/example.bvh, the default motion the tool loads.

The motion is a synthetic walk of a figure about 170 cm tall, on one armature
that holds every joint the rest of the tool looks up by name: the torso,
arm and leg joints under their normalized names, neck, neck1 and head, the
face joints (eyes, ears, eyelids, lips, jaw), five toe joints per foot and
fifteen finger joints per hand.  Every leaf joint ends in an End Site, so the
names "EndSite_<leaf>" exist once the file is loaded.

Conventions of the file:
  * centimetres, y up, the figure's rest pose is a T-pose facing +z, arms
    along -x (right) and +x (left) with the palms down;
  * the root "hip" has six channels, X/Y/Z position then Z, X, Y rotation;
    every other joint has three rotation channels, Z, X, Y;
  * a joint's rotation is Rz(z) * Rx(x) * Ry(y) (degrees, right-handed),
    applied after the translation by its OFFSET.

The camera of the tool sits at the origin and looks down -z, so the figure
walks one lap of a circle in front of it (nearest root depth -200 cm,
floor 92 cm below the camera).  The walk is built from gait curves of
hip, knee, ankle and toe flexion; the stance foot is kept planted, which sets
the root's progression and height.  The arms swing against the legs, the
thorax turns against the pelvis, the fingers curl and uncurl slowly, the eyes
wander and blink.

The output depends on nothing but this script: running it twice writes the
same bytes.  After writing, the script reads the file back and checks it
(joint and channel counts, values per frame line, frame count, names, camera
coverage, foot contact) and prints a summary.

Usage: make_example_motion.py [--list] [output.bvh]
The default output is Motions/example.bvh in the repository this script is
part of; --list also prints every joint with its parent.
"""

import math
import os
import sys

FRAMES = 300
FRAME_TIME_TEXT = "0.0333333"
FPS = 30.0
GAIT_CYCLE_FRAMES = 30          # one stride (two steps) per second
STANCE_END = 0.6                # toe-off, as a fraction of the stride
FLOOR_Y = -92.0                 # floor height relative to the camera
NEAREST_ROOT_DEPTH = -200.0     # z of the point of the lap nearest the camera

# Camera of the tool's default run, used by the self-check only.
IMAGE_WIDTH = 1920.0
IMAGE_HEIGHT = 1080.0
FOCAL_X = 582.18396
FOCAL_Y = 582.5292


# ---------------------------------------------------------------------------
# Small 3x3 rotation algebra (degrees at the interface)
# ---------------------------------------------------------------------------

def rot_x(deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return ((1.0, 0.0, 0.0), (0.0, c, -s), (0.0, s, c))


def rot_y(deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return ((c, 0.0, s), (0.0, 1.0, 0.0), (-s, 0.0, c))


def rot_z(deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return ((c, -s, 0.0), (s, c, 0.0), (0.0, 0.0, 1.0))


def mat_mul(a, b):
    return tuple(
        tuple(a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c]
              for c in range(3))
        for r in range(3))


def mat_vec(m, v):
    return (m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2])


def vec_add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def vec_sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def zxy_matrix(z, x, y):
    """Rotation of a joint whose channels are Zrotation Xrotation Yrotation."""
    return mat_mul(mat_mul(rot_z(z), rot_x(x)), rot_y(y))


def zxy_angles(m):
    """Inverse of zxy_matrix: (z, x, y) in degrees, x within [-90, 90]."""
    sx = max(-1.0, min(1.0, m[2][1]))
    x = math.degrees(math.asin(sx))
    z = math.degrees(math.atan2(-m[0][1], m[1][1]))
    y = math.degrees(math.atan2(-m[2][0], m[2][2]))
    return z, x, y


def same_rotation(a, b, tolerance=1e-9):
    return all(abs(a[r][c] - b[r][c]) <= tolerance
               for r in range(3) for c in range(3))


def unwrap_near(value, reference):
    """value + k*360 closest to reference."""
    return value + 360.0 * round((reference - value) / 360.0)


# ---------------------------------------------------------------------------
# Armature
# ---------------------------------------------------------------------------

class Joint:
    def __init__(self, name, parent, offset):
        self.name = name
        self.parent = parent          # index into the joint list, -1 for root
        self.offset = offset
        self.children = []
        self.end_site = None          # offset of the End Site of a leaf


def build_armature():
    """Joints in file order.  Right-side parts are described once and
    mirrored (x -> -x) for the left side."""
    joints = []
    index = {}

    def add(name, parent, offset, end_site=None):
        j = Joint(name, index[parent] if parent is not None else -1, offset)
        j.end_site = end_site
        index[name] = len(joints)
        if parent is not None:
            joints[index[parent]].children.append(len(joints))
        joints.append(j)

    def mirrored(v):
        return (-v[0], v[1], v[2])

    def side_name(name, left):
        if not left:
            return name
        if name.endswith(".r"):
            return name[:-2] + ".l"
        assert name.startswith("r")
        return "l" + name[1:]

    add("hip", None, (0.0, 0.0, 0.0))

    # Legs first, so that both leg groups (and both arm groups below) are
    # followed by further joints in the file.
    def leg(left):
        m = mirrored if left else (lambda v: v)

        def n(name):
            return side_name(name, left)

        add(n("rhip"), "hip", m((-9.0, -4.0, 0.0)))
        add(n("rknee"), n("rhip"), m((0.0, -42.5, 0.5)))
        add(n("rfoot"), n("rknee"), m((0.0, -40.0, -1.5)))
        add(n("toe1-1.r"), n("rfoot"), m((2.0, -6.5, 14.0)))
        add(n("toe1-2.r"), n("toe1-1.r"), m((0.3, -0.3, 3.5)),
            m((0.0, -0.2, 2.5)))
        add(n("toe5-1.r"), n("rfoot"), m((-3.5, -6.0, 11.0)))
        add(n("toe5-2.r"), n("toe5-1.r"), m((-0.3, -0.2, 1.8)))
        add(n("toe5-3.r"), n("toe5-2.r"), m((-0.2, -0.2, 1.2)),
            m((0.0, -0.1, 1.0)))

    leg(False)
    leg(True)

    add("abdomen", "hip", (0.0, 9.0, -1.0))
    add("chest", "abdomen", (0.0, 16.0, 0.0))

    def arm(left):
        m = mirrored if left else (lambda v: v)

        def n(name):
            return side_name(name, left)

        add(n("rcollar"), "chest", m((-2.5, 19.5, 1.5)))
        add(n("rshoulder"), n("rcollar"), m((-15.0, 0.0, -2.0)))
        add(n("relbow"), n("rshoulder"), m((-29.0, 0.0, 0.0)))
        add(n("rhand"), n("relbow"), m((-25.0, 0.0, 0.0)))
        # Palm down: the index finger is on the front (+z) side.
        fingers = (
            # base offset, two segment lengths, tip length
            ("finger2", (-9.5, 0.0, 3.0), 4.0, 2.4, 2.0),
            ("finger3", (-10.0, 0.0, 1.0), 4.4, 2.7, 2.1),
            ("finger4", (-9.5, 0.0, -1.0), 4.1, 2.5, 2.0),
            ("finger5", (-8.7, 0.0, -3.0), 3.2, 2.0, 1.8),
        )
        for stem, base, l2, l3, tip in fingers:
            add(n(stem + "-1.r"), n("rhand"), m(base))
            add(n(stem + "-2.r"), n(stem + "-1.r"), m((-l2, 0.0, 0.0)))
            add(n(stem + "-3.r"), n(stem + "-2.r"), m((-l3, 0.0, 0.0)),
                m((-tip, 0.0, 0.0)))
        add(n("rthumbBase"), n("rhand"), m((-2.0, -0.8, 2.2)))
        add(n("rthumb"), n("rthumbBase"), m((-2.8, -0.5, 2.2)))
        add(n("finger1-2.r"), n("rthumb"), m((-2.8, -0.3, 1.6)))
        add(n("finger1-3.r"), n("finger1-2.r"), m((-2.6, 0.0, 1.0)),
            m((-2.0, 0.0, 0.6)))

    arm(False)
    arm(True)

    add("neck", "chest", (0.0, 24.0, -1.0))
    add("neck1", "neck", (0.0, 5.0, 0.5))
    add("head", "neck1", (0.0, 5.0, 0.5))

    def face_side(left):
        m = mirrored if left else (lambda v: v)

        def n(name):
            return side_name(name, left)

        add(n("eye.r"), "head", m((-3.2, 6.5, 8.5)), (0.0, 0.0, 1.5))
        add(n("ear.r"), "head", m((-7.5, 4.0, 0.0)), m((-1.0, 0.0, 0.0)))
        add(n("orbicularis03.r"), "head", m((-3.2, 8.2, 9.0)),
            (0.0, 0.0, 1.2))
        add(n("orbicularis04.r"), "head", m((-3.2, 4.8, 9.0)),
            (0.0, 0.0, 1.0))
        add(n("risorius03.r"), "head", m((-4.5, -1.0, 7.0)),
            m((0.8, 0.0, 0.6)))
        add(n("levator05.r"), "head", m((-2.0, 2.0, 9.5)),
            (0.0, -1.5, 0.3))

    face_side(False)
    face_side(True)
    add("special04", "head", (0.0, 1.5, 9.0))
    add("oris01", "special04", (0.0, -1.5, 2.0), (0.0, 0.0, 0.8))
    add("oris07.r", "special04", (-2.0, -2.0, 1.2), (0.0, 0.0, 0.6))
    add("oris07.l", "special04", (2.0, -2.0, 1.2), (0.0, 0.0, 0.6))
    # The jaw group closes the file: no left/right twin ends at the last joint.
    add("jaw", "head", (0.0, -1.5, 2.0))
    add("oris03.r", "jaw", (-2.0, -4.5, 6.5), (0.0, 0.0, 0.6))
    add("oris03.l", "jaw", (2.0, -4.5, 6.5), (0.0, 0.0, 0.6))
    add("oris05", "jaw", (0.0, -5.0, 7.5), (0.0, 0.0, 0.8))

    for j in joints:
        assert (j.end_site is None) == bool(j.children), j.name
    return joints, index


# ---------------------------------------------------------------------------
# Motion curves
# ---------------------------------------------------------------------------

def periodic_curve(keys):
    """Smooth periodic function of phase in [0, 1) through (phase, value)
    keys: cubic Hermite segments with finite-difference tangents."""
    ps = [k[0] for k in keys]
    vs = [k[1] for k in keys]
    count = len(keys)
    tangents = []
    for i in range(count):
        p_prev, v_prev = ps[i - 1] - (1.0 if i == 0 else 0.0), vs[i - 1]
        nxt = (i + 1) % count
        p_next = ps[nxt] + (1.0 if nxt == 0 else 0.0)
        tangents.append((vs[nxt] - v_prev) / (p_next - p_prev))

    def evaluate(phase):
        phase -= math.floor(phase)
        i = count - 1
        for k in range(count - 1):
            if ps[k] <= phase < ps[k + 1]:
                i = k
                break
        nxt = (i + 1) % count
        p0 = ps[i]
        p1 = ps[nxt] + (1.0 if nxt == 0 else 0.0)
        if phase < p0:
            phase += 1.0
        h = p1 - p0
        t = (phase - p0) / h
        t2, t3 = t * t, t * t * t
        return ((2 * t3 - 3 * t2 + 1) * vs[i] + (t3 - 2 * t2 + t) * h * tangents[i]
                + (-2 * t3 + 3 * t2) * vs[nxt] + (t3 - t2) * h * tangents[nxt])

    return evaluate


# Sagittal gait curves over one stride, heel strike of the leg at phase 0
# (degrees; positive = flexion for hip and knee, dorsiflexion for the ankle,
# toes bent up for the toes).
HIP_FLEXION = periodic_curve([
    (0.00, 20.0), (0.10, 18.0), (0.30, 3.0), (0.50, -8.0), (0.60, -3.0),
    (0.70, 13.0), (0.80, 22.0), (0.90, 22.5)])
KNEE_FLEXION = periodic_curve([
    (0.00, 4.0), (0.12, 16.0), (0.30, 8.0), (0.42, 8.0), (0.50, 20.0),
    (0.56, 30.0),
    (0.62, 44.0), (0.70, 60.0), (0.80, 50.0), (0.90, 20.0)])
ANKLE_DORSIFLEXION = periodic_curve([
    (0.00, 0.0), (0.06, -5.0), (0.25, 5.0), (0.45, 9.0), (0.50, 6.0),
    (0.55, 0.0), (0.62, -14.0), (0.70, 0.0), (0.78, 8.0), (0.88, 4.0), (0.95, 0.0)])
# Between foot flat and heel-off the ankle keeps the sole level with the
# floor instead of following the curve above.
FOOT_FLAT_START, FOOT_FLAT_END, FOOT_FLAT_BLEND = 0.12, 0.32, 0.12
TOE_EXTENSION = periodic_curve([
    (0.00, 6.0), (0.10, 0.0), (0.35, 0.0), (0.50, 12.0), (0.60, 25.0),
    (0.68, 14.0), (0.80, 6.0), (0.92, 6.0)])


def smoothstep(edge0, edge1, x):
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3.0 - 2.0 * t)


def ankle_dorsiflexion(leg_phase, pelvis_tilt, hip_flexion, knee_flexion):
    """Ankle angle of one leg: the gait curve, except while the foot is flat
    on the floor, where the pitch of pelvis, thigh and shank is cancelled."""
    leg_phase -= math.floor(leg_phase)
    curve = ANKLE_DORSIFLEXION(leg_phase)
    level = pelvis_tilt - hip_flexion + knee_flexion
    weight = (smoothstep(FOOT_FLAT_START - FOOT_FLAT_BLEND, FOOT_FLAT_START,
                         leg_phase)
              * (1.0 - smoothstep(FOOT_FLAT_END, FOOT_FLAT_END
                                  + FOOT_FLAT_BLEND, leg_phase)))
    return curve + weight * (level - curve)


def wave(t, period, phase=0.0):
    return math.sin(2.0 * math.pi * (t / period + phase))


def slow_variation(t, seed):
    """Deterministic smooth wandering in about [-1, 1]: a sum of sines with
    incommensurate periods; seed picks periods and phases."""
    return (0.55 * wave(t, 3.7 + 0.31 * seed, 0.137 * seed)
            + 0.30 * wave(t, 5.3 + 0.17 * seed, 0.291 * seed + 0.2)
            + 0.15 * wave(t, 1.9 + 0.07 * seed, 0.533 * seed + 0.4))


def blink(t):
    """0 with eyes open, up to 1 during a blink (about every 3.4 s)."""
    period = 3.4
    local = (t + 0.9) % period
    if local > 0.2:
        return 0.0
    return math.sin(math.pi * local / 0.2) ** 2


def local_pose(frame):
    """Local rotations of every joint except the root's heading, as a dict
    name -> (z, x, y) in channel order, plus the root's body-frame matrix."""
    t = frame / FPS
    phase = frame / GAIT_CYCLE_FRAMES
    cyc = 2.0 * math.pi * phase
    pose = {}

    # Pelvis: turns forward with the swinging leg, drops on the swing side,
    # a little anterior tilt; a small lean into the left-hand turn.
    pelvis_yaw = 4.0 * math.cos(cyc)
    pelvis_roll = -2.5 * math.sin(cyc + 0.3) - 0.8
    pelvis_tilt = 3.0 + 1.2 * math.sin(2.0 * cyc)
    pelvis = mat_mul(mat_mul(rot_y(pelvis_yaw), rot_z(pelvis_roll)),
                     rot_x(pelvis_tilt))

    # Legs.  Right-side angles; the left side uses the same x and negated y
    # and z (mirror across the x = 0 plane).
    for left, leg_phase in ((False, phase), (True, phase + 0.5)):
        sign = -1.0 if left else 1.0
        pre = "l" if left else "r"
        suf = ".l" if left else ".r"
        c = 2.0 * math.pi * leg_phase
        hip_flexion = HIP_FLEXION(leg_phase)
        knee_flexion = KNEE_FLEXION(leg_phase)
        hip_x = -hip_flexion
        # slight adduction in stance, abduction in swing; a little rotation
        hip_z = 2.5 * math.sin(c + 0.4)
        hip_y = -3.0 * math.cos(c)
        pose[pre + "hip"] = (sign * hip_z, hip_x, sign * hip_y)
        pose[pre + "knee"] = (0.0, knee_flexion, 0.0)
        foot_z = 2.0 * math.sin(c)
        dorsiflexion = ankle_dorsiflexion(leg_phase, pelvis_tilt, hip_flexion,
                                          knee_flexion)
        pose[pre + "foot"] = (sign * foot_z, -dorsiflexion, 0.0)
        toe = -TOE_EXTENSION(leg_phase)
        pose["toe1-1" + suf] = (0.0, toe, 0.0)
        pose["toe1-2" + suf] = (0.0, 0.3 * toe, 0.0)
        pose["toe5-1" + suf] = (0.0, 0.9 * toe, 0.0)
        pose["toe5-2" + suf] = (0.0, 0.2 * toe + 4.0, 0.0)
        pose["toe5-3" + suf] = (0.0, 6.0, 0.0)

    # Spine: counter-rotation of the thorax, compensation of the pelvic roll,
    # a slight forward lean.
    pose["abdomen"] = (2.0 * math.sin(cyc + 0.3) + 0.8, 1.0,
                       -4.0 * math.cos(cyc - 0.2))
    pose["chest"] = (1.5 * math.sin(cyc + 0.3) + 0.5,
                     0.5 + 0.8 * math.sin(2.0 * cyc),
                     -4.0 * math.cos(cyc - 0.2))
    # Head keeps the gaze steady, looks a little into the turn and around.
    gaze_yaw = 5.0 + 14.0 * slow_variation(t, 1.0)
    gaze_pitch = 2.0 * slow_variation(t, 2.0)
    pose["neck"] = (0.8 * math.sin(cyc), 3.0, 2.0 * math.cos(cyc) + 0.3 * gaze_yaw)
    pose["neck1"] = (0.5 * math.sin(cyc), 1.0, 2.0 * math.cos(cyc) + 0.2 * gaze_yaw)
    pose["head"] = (-1.5 * math.sin(cyc + 0.3) + 0.8,
                    -4.0 + 1.0 * math.sin(2.0 * cyc + 0.5) + 0.75 * gaze_pitch,
                    2.0 * math.cos(cyc) + 0.5 * gaze_yaw)

    # Arms swing against the legs: the right arm is forward when the left
    # leg is (phase 0.5).  The shoulder lowers the T-pose arm about the
    # forward axis and swings it about the sideways axis of the chest.
    for left in (False, True):
        sign = -1.0 if left else 1.0
        pre = "l" if left else "r"
        suf = ".l" if left else ".r"
        arm_phase = phase + (0.0 if left else 0.5)
        c = 2.0 * math.pi * arm_phase
        swing = 3.0 + 13.0 * math.cos(c - 0.35)        # degrees forward
        pose[pre + "collar"] = (sign * 8.0, 0.0, sign * (1.5 * math.cos(c)))
        shoulder = mat_mul(rot_x(-swing), rot_z(sign * 72.0))
        sz, sx, sy = zxy_angles(shoulder)
        assert same_rotation(zxy_matrix(sz, sx, sy), shoulder)
        pose[pre + "shoulder"] = (sz, sx, sy)
        elbow_flexion = 20.0 + 8.0 * math.cos(c - 0.6)
        pose[pre + "elbow"] = (-sign * 2.0, 0.0, sign * elbow_flexion)
        wrist = 8.0 + 3.0 * math.sin(c)
        pose[pre + "hand"] = (sign * wrist, 2.0 * math.sin(c + 1.0),
                              sign * 2.0)

        # Fingers: a relaxed curl that tightens and loosens slowly, more on
        # the little finger; only the z rotation bends a finger.
        seed = 3.0 if left else 7.0
        grip = 0.5 + 0.5 * slow_variation(t, seed)      # 0 .. 1
        for k, stem in enumerate(("finger2", "finger3", "finger4", "finger5")):
            own = 0.15 * slow_variation(t, seed + 1.0 + k)
            curl = max(0.0, min(1.0, grip + own + 0.08 * k))
            spread = (-3.0, -1.0, 1.5, 4.0)[k] * (1.0 - 0.5 * curl)
            pose[stem + "-1" + suf] = (sign * (8.0 + 22.0 * curl), 0.0,
                                       sign * spread)
            pose[stem + "-2" + suf] = (sign * (12.0 + 30.0 * curl), 0.0, 0.0)
            pose[stem + "-3" + suf] = (sign * (6.0 + 20.0 * curl), 0.0, 0.0)
        # The left thumb negates all three angles of the right one, which
        # keeps both inside the joint limits of the hand-fitting problems.
        thumb = 0.5 + 0.5 * slow_variation(t, seed + 5.0)
        pose[pre + "thumbBase"] = (sign * (-6.0 - 4.0 * thumb),
                                   sign * (10.0 + 4.0 * thumb),
                                   sign * (-8.0 - 3.0 * thumb))
        pose[pre + "thumb"] = (sign * (5.0 + 8.0 * thumb), sign * 2.0,
                               sign * -10.0)
        pose["finger1-2" + suf] = (sign * (5.0 + 12.0 * thumb), 0.0,
                                   sign * 5.0)
        pose["finger1-3" + suf] = (sign * (5.0 + 18.0 * thumb),
                                   sign * -5.0, 0.0)

    # Face: eyes follow the gaze a little ahead of the head, lids blink,
    # the mouth rests slightly open.
    b = blink(t)
    eye_yaw = 4.0 * slow_variation(t + 0.4, 1.0) + 3.0 * slow_variation(t, 9.0)
    eye_pitch = 2.0 * slow_variation(t, 11.0)
    for left in (False, True):
        sign = -1.0 if left else 1.0
        suf = ".l" if left else ".r"
        pose["eye" + suf] = (0.0, -eye_pitch, eye_yaw)
        pose["ear" + suf] = (0.0, 0.0, 0.0)
        pose["orbicularis03" + suf] = (0.0, 5.0 + 30.0 * b - 0.5 * eye_pitch, 0.0)
        pose["orbicularis04" + suf] = (0.0, -3.0 - 6.0 * b, 0.0)
        smile = 2.0 + 1.5 * slow_variation(t, 13.0)
        pose["risorius03" + suf] = (0.0, 0.0, sign * smile)
        pose["levator05" + suf] = (0.0, 0.5 * smile, 0.0)
        pose["oris07" + suf] = (0.0, 0.0, sign * 0.6 * smile)
        pose["oris03" + suf] = (0.0, 0.0, -sign * 0.6 * smile)
    pose["special04"] = (0.0, 0.0, 0.0)
    pose["oris01"] = (0.0, -1.0, 0.0)
    pose["jaw"] = (0.0, 3.0 + 1.0 * slow_variation(t, 15.0), 0.0)
    pose["oris05"] = (0.0, 1.5, 0.0)
    return pose, pelvis


# ---------------------------------------------------------------------------
# Forward kinematics (used to place the root and by the self-check)
# ---------------------------------------------------------------------------

def forward_kinematics(joints, root_position, root_rotation, rotations):
    """World rotation and position of every joint; rotations[i] is the local
    3x3 rotation of joint i (the root's is root_rotation)."""
    world_rot = [None] * len(joints)
    world_pos = [None] * len(joints)
    for i, j in enumerate(joints):
        if j.parent < 0:
            world_pos[i] = vec_add(root_position, j.offset)
            world_rot[i] = root_rotation
        else:
            pr = world_rot[j.parent]
            world_pos[i] = vec_add(world_pos[j.parent], mat_vec(pr, j.offset))
            world_rot[i] = mat_mul(pr, rotations[i])
    return world_rot, world_pos


def foot_contact_points(joints, index, world_rot, world_pos, side):
    """Points of one foot's sole: heel, the two balls, the two toe tips."""
    suf = "." + side

    def at(name, local):
        i = index[name]
        return vec_add(world_pos[i], mat_vec(world_rot[i], local))

    tip1 = index["toe1-2" + suf]
    tip5 = index["toe5-3" + suf]
    return [
        at(side + "foot", (0.0, -7.5, -5.5)),
        at("toe1-1" + suf, (0.0, -1.0, 0.0)),
        at("toe5-1" + suf, (0.0, -1.0, 0.0)),
        vec_add(at("toe1-2" + suf, joints[tip1].end_site),
                (0.0, -0.5, 0.0)),
        vec_add(at("toe5-3" + suf, joints[tip5].end_site),
                (0.0, -0.5, 0.0)),
    ]


def generate(joints, index):
    """Per frame: root position, root (z, x, y) and the local (z, x, y) of
    every other joint."""
    locals_per_frame = []
    pelvis_per_frame = []
    for f in range(FRAMES + 1):
        pose, pelvis = local_pose(f)
        missing = [j.name for j in joints[1:] if j.name not in pose]
        assert not missing, missing
        locals_per_frame.append(pose)
        pelvis_per_frame.append(pelvis)

    def local_matrices(pose):
        return [None] + [zxy_matrix(*pose[j.name]) for j in joints[1:]]

    # Body-frame kinematics: root at the origin, no heading.
    body = []
    for f in range(FRAMES + 1):
        rots = local_matrices(locals_per_frame[f])
        wr, wp = forward_kinematics(joints, (0.0, 0.0, 0.0),
                                    pelvis_per_frame[f], rots)
        body.append((rots, [foot_contact_points(joints, index, wr, wp, s)
                            for s in ("r", "l")]))

    # The stance foot's lowest sole point stays planted: its backward motion
    # relative to the body is the body's forward progression.
    # Feet in stance by gait phase (heel strike to toe-off, 60 % of the
    # stride); in double support the lower one carries the body.
    def stance_point(f):
        best = None
        for foot, offset in ((0, 0.0), (1, 0.5)):
            leg_phase = (f / GAIT_CYCLE_FRAMES + offset) % 1.0
            if leg_phase > STANCE_END:
                continue
            for k, p in enumerate(body[f][1][foot]):
                if best is None or p[1] < best[2]:
                    best = (foot, k, p[1])
        return best[0], best[1]

    forward = [0.0]
    for f in range(FRAMES):
        foot, k = stance_point(f)
        now = body[f][1][foot][k]
        nxt = body[f + 1][1][foot][k]
        forward.append(forward[-1] + max(0.0, now[2] - nxt[2]))
    lap = forward[FRAMES]
    radius = lap / (2.0 * math.pi)
    heading = [360.0 * s / lap for s in forward]

    # Walk the lap, keeping the planted point fixed in the world.
    positions = [(0.0, 0.0, 0.0)]
    for f in range(FRAMES):
        foot, k = stance_point(f)
        ry0, ry1 = rot_y(heading[f]), rot_y(heading[f + 1])
        planted = vec_add(positions[f], mat_vec(ry0, body[f][1][foot][k]))
        positions.append(vec_sub(planted, mat_vec(ry1, body[f + 1][1][foot][k])))

    # Centre the lap in front of the camera, the stance foot on the floor.
    xs = [p[0] for p in positions[:FRAMES]]
    zs = [p[2] for p in positions[:FRAMES]]
    shift_x = -(min(xs) + max(xs)) / 2.0
    shift_z = NEAREST_ROOT_DEPTH - max(zs)
    frames = []
    previous_yaw = 0.0
    for f in range(FRAMES):
        foot, k = stance_point(f)
        lowest = body[f][1][foot][k][1]
        root_pos = (positions[f][0] + shift_x, FLOOR_Y - lowest,
                    positions[f][2] + shift_z)
        root_rot = mat_mul(rot_y(heading[f]), pelvis_per_frame[f])
        rz, rx, ry = zxy_angles(root_rot)
        assert same_rotation(zxy_matrix(rz, rx, ry), root_rot)
        ry = unwrap_near(ry, previous_yaw)
        previous_yaw = ry
        frames.append((root_pos, (rz, rx, ry), locals_per_frame[f]))
    return frames, radius


# ---------------------------------------------------------------------------
# Writing
# ---------------------------------------------------------------------------

def fmt(value, decimals):
    text = "%.*f" % (decimals, value)
    if text.startswith("-") and float(text) == 0.0:
        text = text[1:]
    return text


def write_bvh(path, joints, frames):
    lines = ["HIERARCHY"]

    def offset_line(indent, v):
        return indent + "OFFSET " + " ".join(fmt(c, 6) for c in v)

    def emit(i, depth):
        j = joints[i]
        pad = "  " * depth
        lines.append(pad + ("ROOT " if j.parent < 0 else "JOINT ") + j.name)
        lines.append(pad + "{")
        lines.append(offset_line(pad + "  ", j.offset))
        if j.parent < 0:
            lines.append(pad + "  CHANNELS 6 Xposition Yposition Zposition "
                         "Zrotation Xrotation Yrotation")
        else:
            lines.append(pad + "  CHANNELS 3 Zrotation Xrotation Yrotation")
        for c in j.children:
            emit(c, depth + 1)
        if j.end_site is not None:
            lines.append(pad + "  End Site")
            lines.append(pad + "  {")
            lines.append(offset_line(pad + "    ", j.end_site))
            lines.append(pad + "  }")
        lines.append(pad + "}")

    emit(0, 0)
    lines.append("MOTION")
    lines.append("Frames: %d" % len(frames))
    lines.append("Frame Time: " + FRAME_TIME_TEXT)
    for root_pos, root_rot, pose in frames:
        values = list(root_pos) + list(root_rot)
        for j in joints[1:]:
            values.extend(pose[j.name])
        lines.append(" ".join(fmt(v, 4) for v in values))
    data = ("\n".join(lines) + "\n").encode("ascii")
    directory = os.path.dirname(path)
    if directory:
        os.makedirs(directory, exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    return len(data)


# ---------------------------------------------------------------------------
# Self-check: read the file back with an independent little reader
# ---------------------------------------------------------------------------

# Joint-name normalization of the tool: canonical name -> names mapped to it.
NORMALIZATION = [
    ("hip", ["hip", "hips"]),
    ("abdomen", ["abdomen", "spine", "torso", "waist"]),
    ("chest", ["chest", "chest2", "spine1", "spine2", "torso2"]),
    ("lhip", ["lefthip", "leftupleg", "lthigh", "leftupperleg"]),
    ("lknee", ["leftknee", "leftlowleg", "leftleg", "lshin", "leftlowerleg"]),
    ("lfoot", ["leftankle", "leftfoot"]),
    ("rhip", ["righthip", "rightupleg", "rthigh", "rightupperleg"]),
    ("rknee", ["rightknee", "rightlowleg", "rightleg", "rshin",
               "rightlowerleg"]),
    ("rfoot", ["rightankle", "rightfoot", "rfoot"]),
    ("lcollar", ["leftcollar", "lcollar", "leftshoulder", "lcolr"]),
    ("lshoulder", ["leftuparm", "leftarm", "lshldr", "leftupperarm"]),
    ("lelbow", ["leftelbow", "leftlowarm", "leftforearm", "lforearm",
                "leftlowerarm"]),
    ("lhand", ["leftwrist", "lefthand", "lhand"]),
    ("rcollar", ["rightcollar", "rcollar", "rightshoulder", "rcolr"]),
    ("rshoulder", ["rightuparm", "rightarm", "rshldr", "rightupperarm"]),
    ("relbow", ["rightelbow", "rightlowarm", "rightforearm", "rforearm",
                "rightlowerarm"]),
    ("rhand", ["rightwrist", "righthand", "rhand"]),
]


def required_names():
    """Names that the built-in torso, body, hand and face tables look up
    (lower case; end sites as the reader names them)."""
    names = ["hip", "abdomen", "chest", "neck", "neck1", "head",
             "eye.l", "eye.r", "ear.l", "ear.r", "special04", "jaw",
             "oris01", "oris05", "endsite_eye.l", "endsite_eye.r"]
    for s in ("l", "r"):
        names += [s + "collar", s + "shoulder", s + "elbow", s + "hand",
                  s + "hip", s + "knee", s + "foot", s + "thumbbase",
                  s + "thumb"]
        d = "." + s
        names += ["endsite_toe1-2" + d, "endsite_toe5-3" + d,
                  "finger1-2" + d, "finger1-3" + d, "endsite_finger1-3" + d,
                  "orbicularis03" + d, "orbicularis04" + d,
                  "endsite_orbicularis03" + d, "endsite_orbicularis04" + d,
                  "oris07" + d, "oris03" + d, "risorius03" + d,
                  "levator05" + d]
        for finger in range(2, 6):
            for seg in range(1, 4):
                names.append("finger%d-%d%s" % (finger, seg, d))
            names.append("endsite_finger%d-3%s" % (finger, d))
    return names


def read_back(path):
    with open(path, "rb") as f:
        data = f.read()
    if b"\r" in data:
        raise SystemExit("self-check: file has carriage returns")
    lines = data.decode("ascii").split("\n")
    if lines[-1] != "":
        raise SystemExit("self-check: file does not end with a line feed")
    lines = lines[:-1]
    assert lines[0] == "HIERARCHY"
    joints = []          # dicts: name, parent, offset, channels, end
    stack = []
    depth = 0
    pending = None
    row = 1
    while True:
        words = lines[row].split()
        row += 1
        if words[0] in ("ROOT", "JOINT"):
            assert len(words) == 2 and (words[0] == "ROOT") == (not joints)
            pending = {"name": words[1], "end": False, "channels": []}
        elif words[:2] == ["End", "Site"]:
            assert len(words) == 2
            pending = {"name": "EndSite_" + joints[-1]["name"], "end": True,
                       "channels": []}
        elif words == ["{"]:
            assert pending is not None, "brace without joint"
            pending["parent"] = stack[-1] if stack else -1
            pending["depth"] = depth
            joints.append(pending)
            stack.append(len(joints) - 1)
            pending = None
            depth += 1
        elif words == ["}"]:
            stack.pop()
            depth -= 1
            if depth == 0:
                break
        elif words[0] == "OFFSET":
            assert len(words) == 4
            joints[stack[-1]]["offset"] = tuple(float(w) for w in words[1:])
        elif words[0] == "CHANNELS":
            j = joints[stack[-1]]
            assert not j["end"]
            count = int(words[1])
            assert count == len(words) - 2
            j["channels"] = words[2:]
        else:
            raise SystemExit("self-check: unexpected header line %r" % lines[row - 1])
    assert lines[row] == "MOTION"
    assert lines[row + 1].startswith("Frames: ")
    frame_count = int(lines[row + 1].split()[1])
    assert lines[row + 2] == "Frame Time: " + FRAME_TIME_TEXT
    values_per_frame = sum(len(j["channels"]) for j in joints)
    frames = []
    for text in lines[row + 3:]:
        numbers = [float(w) for w in text.split(" ")]
        if len(numbers) != values_per_frame:
            raise SystemExit("self-check: frame %d has %d values, expected %d"
                             % (len(frames), len(numbers), values_per_frame))
        frames.append(numbers)
    if len(frames) != frame_count:
        raise SystemExit("self-check: %d frame lines, header says %d"
                         % (len(frames), frame_count))
    return joints, frames, values_per_frame, len(data)


def self_check(path):
    joints, frames, values_per_frame, size = read_back(path)
    problems = []
    if len(frames) < 300:
        problems.append("only %d frames" % len(frames))

    # Channel layout.
    root = joints[0]
    if root["name"] != "hip" or root["channels"] != [
            "Xposition", "Yposition", "Zposition",
            "Zrotation", "Xrotation", "Yrotation"]:
        problems.append("root is not hip with six ZXY channels")
    for j in joints[1:]:
        if j["end"]:
            continue
        if j["channels"] != ["Zrotation", "Xrotation", "Yrotation"]:
            problems.append("%s channels %s" % (j["name"], j["channels"]))
    leaves = [j for j in joints if not j["end"]
              and not any(k["parent"] == joints.index(j) for k in joints)]
    if leaves:
        problems.append("leaf joints without End Site: %s"
                        % [j["name"] for j in leaves])

    # Names: already canonical (normalization changes nothing), all present.
    lower = [j["name"].lower() for j in joints]
    if len(set(lower)) != len(lower):
        problems.append("duplicate joint names")
    for name in lower:
        for canonical, aliases in NORMALIZATION:
            if name in aliases and name != canonical:
                problems.append("%s would be renamed to %s" % (name, canonical))
        if len(name) > 31:
            problems.append("%s longer than 31 characters" % name)
    for name in required_names():
        if name not in lower:
            problems.append("missing joint %s" % name)

    # Forward kinematics from the values read back, through the default
    # camera: count frames whose every joint (end sites included) is in front
    # of the camera and inside the image.
    inside = 0
    lowest = []
    max_angle_near_90 = 0.0
    min_depth, max_depth = float("inf"), -float("inf")
    for values in frames:
        world_rot, world_pos = [], []
        cursor = 0
        for j in joints:
            if j["end"]:
                rot = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))
                pos = (0.0, 0.0, 0.0)
            else:
                vals = dict(zip(j["channels"],
                                values[cursor:cursor + len(j["channels"])]))
                cursor += len(j["channels"])
                rot = zxy_matrix(vals["Zrotation"], vals["Xrotation"],
                                 vals["Yrotation"])
                pos = (vals.get("Xposition", 0.0), vals.get("Yposition", 0.0),
                       vals.get("Zposition", 0.0))
            if j["parent"] < 0:
                world_pos.append(vec_add(pos, j["offset"]))
                world_rot.append(rot)
            else:
                pr = world_rot[j["parent"]]
                world_pos.append(vec_add(world_pos[j["parent"]],
                                         mat_vec(pr, j["offset"])))
                world_rot.append(mat_mul(pr, rot))
        ok = True
        for p in world_pos:
            if p[2] >= 0.0:
                ok = False
                break
            x = IMAGE_WIDTH / 2.0 + FOCAL_X * p[0] / -p[2]
            y = IMAGE_HEIGHT / 2.0 - FOCAL_Y * p[1] / -p[2]
            if x < 0.0 or y < 0.0 or x > IMAGE_WIDTH or y > IMAGE_HEIGHT:
                ok = False
                break
        inside += ok
        min_depth = min(min_depth, world_pos[0][2])
        max_depth = max(max_depth, world_pos[0][2])
        lowest.append(min(p[1] for p in world_pos))
        for v in values[6:]:
            if v > 45.0:
                max_angle_near_90 = max(max_angle_near_90, v)
    if inside * 10 < len(frames) * 9:
        problems.append("only %d of %d frames fully inside the default camera"
                        % (inside, len(frames)))
    if size >= 2 * 1024 * 1024:
        problems.append("file is %d bytes" % size)
    return {
        "joints": joints, "frames": len(frames), "size": size,
        "values_per_frame": values_per_frame, "inside": inside,
        "problems": problems, "depth_range": (min_depth, max_depth),
        "max_angle_above_45": max_angle_near_90,
        "lowest_point_range": (min(lowest), max(lowest)),
    }


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(os.path.dirname(here), "Motions", "example.bvh")
    args = argv[1:]
    list_joints = "--list" in args
    args = [a for a in args if a != "--list"]
    if len(args) > 1:
        sys.stderr.write("usage: make_example_motion.py [--list] [output.bvh]\n")
        return 2
    path = args[0] if args else default

    joints, index = build_armature()
    frames, radius = generate(joints, index)
    write_bvh(path, joints, frames)

    report = self_check(path)
    parsed = report["joints"]
    with_channels = sum(1 for j in parsed if not j["end"])
    print("wrote %s: %d bytes" % (path, report["size"]))
    print("joints: %d (%d with channels, %d End Sites)"
          % (len(parsed), with_channels, len(parsed) - with_channels))
    print("values per frame: %d, frames: %d, frame time %s"
          % (report["values_per_frame"], report["frames"], FRAME_TIME_TEXT))
    print("lap radius %.1f cm, root depth from %.1f to %.1f cm"
          % (radius, report["depth_range"][0], report["depth_range"][1]))
    print("frames with every joint inside the default 1920x1080 camera: %d/%d"
          % (report["inside"], report["frames"]))
    print("largest joint angle above 45 degrees: %.2f"
          % report["max_angle_above_45"])
    print("lowest joint of a frame (floor at %.1f): from %.2f to %.2f cm"
          % ((FLOOR_Y,) + report["lowest_point_range"]))
    if list_joints:
        for i, j in enumerate(parsed):
            parent = parsed[j["parent"]]["name"] if j["parent"] >= 0 else "-"
            print("  %3d %-26s parent %s" % (i, j["name"], parent))
    if report["problems"]:
        for p in report["problems"]:
            sys.stderr.write("self-check failed: %s\n" % p)
        return 1
    print("self-check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
