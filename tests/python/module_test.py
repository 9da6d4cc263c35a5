"""Tests of the Python module against the program built beside it: the arrays
must hold the values the program writes into its datasets, the edits must
leave what the program's options leave, and failures must raise the ordinary
Python exceptions.

Run by CTest as: python3 module_test.py SOURCE_DIR OSSIFORM_BINARY MODULE_DIR
"""
import gc
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import warnings

import numpy as np

SOURCE_DIR, OSSIFORM, MODULE_DIR = sys.argv[1:4]
del sys.argv[1:4]
sys.path.insert(0, MODULE_DIR)
import ossiform  # noqa: E402

EXAMPLE = os.path.join(SOURCE_DIR, "Motions", "example.bvh")
# Half a unit of the sixth decimal: a value the datasets print with six
# decimals lies this close to its float (plus the double rounding of the
# difference taken here).
SIX_DECIMALS = 5e-7 + 1e-12


def real_files():
    folder = os.environ.get("OSSIFORM_BVH_DATA")
    if not folder or not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".bvh"))


class Scratch:
    """A folder removed when the test ends, passed or failed."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="ossiform_module_")
        return self.path

    def __exit__(self, *exception):
        shutil.rmtree(self.path, ignore_errors=True)


def run_program(*words, cwd=None):
    # Under the address sanitizer the interpreter runs with the sanitizer's
    # runtime preloaded for the module; the program carries its own.
    environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    result = subprocess.run([OSSIFORM, *words], capture_output=True, text=True, cwd=cwd, env=environment)
    if result.returncode != 0:
        raise AssertionError(f"{words} ended with {result.returncode}\n{result.stderr}")
    return result


def dataset(path, folder, *options):
    """The header and the rows of the 2D and 3D files the program writes for
    `path`, every frame kept."""
    run_program("--from", path, *options, "--nofilter", "--csv", folder, "set.csv", "all")
    files = {}
    for kind in ("2d", "3d"):
        with open(os.path.join(folder, f"{kind}_set.csv")) as file:
            header = file.readline().rstrip("\n").split(",")
            rows = np.array([[float(v) for v in line.split(",")] for line in file if line.strip()])
        files[kind] = (header, rows)
    return files


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float32).view(np.uint32)


class AgainstTheDataset(unittest.TestCase):
    """positions_3d and project give the values of the 3D and 2D files."""

    def check_capture(self, path, frames=None, depth=None):
        """Frames: the frames kept; depth: how far the root is moved in front of
        the camera (the program's word is the negated tenth)."""
        options = []
        if depth:
            options += ["--offsetPositionRotation", "0", "0", str(10 * depth), "0", "0", "0"]
        if frames:
            options += ["--maxFrames", str(frames)]
        with Scratch() as folder:
            files = dataset(path, folder, *options)
        capture = ossiform.load(path)
        if depth:
            capture.offset_position_rotation((0, 0, -depth))
        if frames:
            capture.max_frames(frames)
        names = capture.names

        header3d, rows3d = files["3d"]
        self.assertEqual(header3d, [f"3D{axis}_{name}" for name in names for axis in "XYZ"])
        positions = ossiform.positions_3d(capture)
        self.assertEqual(positions.dtype, np.float32)
        self.assertEqual(positions.shape, (len(capture), len(names), 3))
        self.assertEqual(rows3d.shape[0], len(capture))
        difference = np.abs(rows3d - positions.reshape(len(capture), -1).astype(np.float64))
        self.assertLessEqual(difference.max(), SIX_DECIMALS, path)

        header2d, rows2d = files["2d"]
        # Nothing is hidden: the 2D file lists every joint, in index order.
        self.assertEqual(header2d, [f"{label}_{name}" for name in names for label in ("2DX", "2DY", "visible")])
        columns = list(range(len(names)))
        camera = ossiform.Camera()
        pixels, visible = ossiform.project(capture, camera)
        self.assertEqual(pixels.shape, (len(capture), len(names), 2))
        self.assertEqual(visible.dtype, np.bool_)
        chosen = pixels[:, columns, :]
        # The file holds the pixel divided by the image size, in single precision.
        normalised = np.stack(
            [chosen[..., 0] / np.float32(camera.width), chosen[..., 1] / np.float32(camera.height)],
            axis=-1,
        ).astype(np.float32)
        written = rows2d.reshape(len(capture), len(columns), 3)
        shown = visible[:, columns]
        # A joint the file marks as not visible is written at (0, 0) or where it
        # projects; compare the visible ones, whose pixels are meaningful.
        np.testing.assert_array_equal(written[..., 2] == 1, shown)
        self.assertLessEqual(
            np.abs(written[..., :2][shown] - normalised[shown].astype(np.float64)).max(), SIX_DECIMALS
        )

    def test_example_motion(self):
        self.check_capture(EXAMPLE)

    def test_real_captures(self):
        files = real_files()
        if not files:
            self.skipTest("real BVH data skipped: set OSSIFORM_BVH_DATA to the folder of files")
        for path in files:
            with self.subTest(path=os.path.basename(path)):
                self.check_capture(path, frames=120, depth=400)

    def test_threads_change_no_bit(self):
        capture = ossiform.load(EXAMPLE)
        one = ossiform.positions_3d(capture, threads=1)
        for threads in (2, 7):
            np.testing.assert_array_equal(bits(ossiform.positions_3d(capture, threads=threads)), bits(one))
            pixels, visible = ossiform.project(capture, threads=threads)
            alone, seen = ossiform.project(capture, threads=1)
            np.testing.assert_array_equal(bits(pixels), bits(alone))
            np.testing.assert_array_equal(visible, seen)

    def test_load_threads_change_no_bit(self):
        # The example's frame text is large enough to be read in pieces on
        # several threads; a frame line cut short near its end is passed over
        # whichever thread reads it.
        with open(EXAMPLE, "rb") as file:
            lines = file.read().split(b"\n")
        short = len(lines) - 50
        lines[short] = b" ".join(lines[short].split()[:-3])
        cut = b"\n".join(lines)
        one = ossiform.load(EXAMPLE, threads=1)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", UserWarning)
            cut_one = ossiform.loads(cut, threads=1)
            for threads in (2, 7):
                with self.subTest(threads=threads):
                    many = ossiform.load(EXAMPLE, threads=threads)
                    np.testing.assert_array_equal(bits(many.motion), bits(one.motion))
                    cut_many = ossiform.loads(cut, threads=threads)
                    self.assertEqual(len(cut_many), len(cut_one))
                    np.testing.assert_array_equal(bits(cut_many.motion), bits(cut_one.motion))
        # The short line is passed over: the capture holds the other frames,
        # in order (the frames start after the MOTION, Frames and Frame Time
        # lines).
        dropped = short - lines.index(b"MOTION") - 3
        np.testing.assert_array_equal(bits(cut_one.motion), bits(np.delete(one.motion, dropped, axis=0)))

    def test_frames_select_rows_of_the_whole(self):
        capture = ossiform.load(EXAMPLE)
        whole = ossiform.positions_3d(capture)
        np.testing.assert_array_equal(ossiform.positions_3d(capture, 7)[0], whole[7])
        np.testing.assert_array_equal(ossiform.positions_3d(capture, -1)[0], whole[-1])
        np.testing.assert_array_equal(ossiform.positions_3d(capture, slice(10, 40, 3)), whole[10:40:3])
        np.testing.assert_array_equal(ossiform.positions_3d(capture, [5, 2, 5]), whole[[5, 2, 5]])
        with self.assertRaises(IndexError):
            ossiform.positions_3d(capture, len(capture))
        with self.assertRaises(TypeError):
            ossiform.positions_3d(capture, [1.5])


class Layouts(unittest.TestCase):
    """With a layout the arrays hold the keypoints the program's --layout
    files hold, resolved by the same resolver."""

    def captures(self):
        yield EXAMPLE, None
        for path in real_files():
            yield path, 400

    def test_keypoints_equal_the_layout_dataset(self):
        for path, depth in self.captures():
            for name in ("coco17", "body25"):
                with self.subTest(path=os.path.basename(path), layout=name):
                    self.check(path, name, depth)

    def check(self, path, name, depth):
        frames = 40
        options = ["--layout", name, "--maxFrames", str(frames)]
        if depth:
            options += ["--offsetPositionRotation", "0", "0", str(10 * depth), "0", "0", "0"]
        with Scratch() as folder:
            run_program("--from", path, *options, "--nofilter", "--csv", folder, "set.csv", "2d,3d")
            with open(os.path.join(folder, "3d_set.csv")) as file:
                header3d = file.readline().rstrip("\n").split(",")
                rows3d = np.array([[float(v) if v else np.nan for v in line.rstrip("\n").split(",")]
                                   for line in file])
            with open(os.path.join(folder, "2d_set.csv")) as file:
                file.readline()
                rows2d = np.array([[float(v) for v in line.split(",")] for line in file])
            printed = run_program("--from", path, "--printLayout", name).stdout
        capture = ossiform.load(path)
        if depth:
            capture.offset_position_rotation((0, 0, -depth))
        capture.max_frames(frames)
        frames = len(capture)
        description = ossiform.layout(capture, name)
        keypoints = description["keypoints"]
        self.assertEqual(header3d, [f"3D{axis}_{k}" for k in keypoints for axis in "XYZ"])

        # The resolution --printLayout reports, keypoint by keypoint.
        lines = [line.split(" ", 1) for line in printed.splitlines() if not line.startswith("#")]
        self.assertEqual([k for k, _ in lines], keypoints)
        for (keypoint, joints), resolved in zip(lines, description["joints"]):
            self.assertEqual(joints == "missing", not resolved, keypoint)
            if resolved:
                self.assertEqual(joints.split("+"), resolved, keypoint)
        self.assertEqual(description["missing"], [k for k, j in lines if j == "missing"])
        index = {k: i for i, k in enumerate(keypoints)}
        for a, b in description["edges"] + description["mirrors"]:
            self.assertIn(a, index)
            self.assertIn(b, index)

        positions = ossiform.positions_3d(capture, layout=name)
        self.assertEqual(positions.shape, (frames, len(keypoints), 3))
        flat = positions.reshape(frames, -1).astype(np.float64)
        np.testing.assert_array_equal(np.isnan(flat), np.isnan(rows3d))
        present = ~np.isnan(rows3d)
        self.assertLessEqual(np.abs(flat[present] - rows3d[present]).max(), SIX_DECIMALS)

        camera = ossiform.Camera()
        pixels, visible = ossiform.project(capture, camera, layout=name)
        written = rows2d.reshape(frames, len(keypoints), 3)
        missing = [index[k] for k in description["missing"]]
        self.assertTrue(np.isnan(pixels[:, missing]).all())
        self.assertFalse(visible[:, missing].any())
        np.testing.assert_array_equal(written[:, missing], 0.0)
        np.testing.assert_array_equal(written[..., 2] == 1, visible)
        normalised = np.stack([pixels[..., 0] / np.float32(camera.width),
                               pixels[..., 1] / np.float32(camera.height)], axis=-1)
        self.assertLessEqual(np.abs(written[..., :2][visible] - normalised[visible]).max(), SIX_DECIMALS)

    def test_an_unknown_layout_is_refused(self):
        capture = ossiform.load(EXAMPLE)
        with self.assertRaises(ValueError):
            ossiform.layout(capture, "no-such-layout")
        with self.assertRaises(ValueError):
            ossiform.positions_3d(capture, layout="no-such-layout")


class TheCapture(unittest.TestCase):
    def test_hierarchy_of_a_real_capture(self):
        files = [path for path in real_files() if path.endswith("mocapbank_455f.bvh")]
        if not files:
            self.skipTest("real BVH data skipped: set OSSIFORM_BVH_DATA to the folder of files")
        capture = ossiform.load(files[0], normalize=False)
        self.assertEqual(len(capture), 455)
        self.assertAlmostEqual(capture.frame_time, 0.033333, places=6)
        self.assertEqual(capture.file_names[0], "Hips")
        self.assertEqual(capture.channels[0],
                         ["Xposition", "Yposition", "Zposition", "Zrotation", "Xrotation", "Yrotation"])
        self.assertEqual(capture.rotation_orders[0], "ZXY")
        elbow = capture.file_names.index("RightElbow")
        np.testing.assert_array_equal(capture.offsets[elbow], np.float32([-2.6865, -25.0857, 1.2959]))
        self.assertEqual(capture.parents[0], -1)
        # The sum other tools assert for the root's Xposition over all frames.
        self.assertAlmostEqual(float(capture.motion[:, 0].astype(np.float64).sum()), -19735.9027, places=2)

    def test_motion_is_the_capture_own_memory(self):
        capture = ossiform.load(EXAMPLE)
        before = ossiform.positions_3d(capture, 3)[0, 0].copy()
        motion = capture.motion
        self.assertEqual(motion.dtype, np.float32)
        self.assertTrue(np.shares_memory(motion, capture.motion))
        x = capture.channels[capture.root].index("Xposition")
        motion[3, x] += 10.0
        after = ossiform.positions_3d(capture, 3)[0, 0]
        self.assertAlmostEqual(float(after[0] - before[0]), 10.0, places=3)
        self.assertEqual(float(after[1]), float(before[1]))

    def test_a_view_outlives_its_capture(self):
        motion = ossiform.load(EXAMPLE).motion
        gc.collect()
        expected = ossiform.load(EXAMPLE).motion
        np.testing.assert_array_equal(motion, expected)
        del expected
        gc.collect()
        self.assertEqual(motion.shape[0], 300)

    def test_loads_reads_bytes_as_load_reads_the_file(self):
        with open(EXAMPLE, "rb") as file:
            text = file.read()
        from_bytes = ossiform.loads(text)
        from_file = ossiform.load(EXAMPLE)
        self.assertEqual(from_bytes.names, from_file.names)
        np.testing.assert_array_equal(from_bytes.motion, from_file.motion)


class Failures(unittest.TestCase):
    def test_load_failures_raise_the_ordinary_exceptions(self):
        with Scratch() as folder:
            with self.assertRaises(FileNotFoundError):
                ossiform.load(os.path.join(folder, "absent.bvh"))
            with self.assertRaises(IsADirectoryError):
                ossiform.load(folder)
            broken = os.path.join(folder, "broken.bvh")
            with open(broken, "w") as file:
                file.write("HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Xposition Yposition\n")
            with self.assertRaises(ValueError) as raised:
                ossiform.load(broken)
            self.assertIsInstance(raised.exception, ossiform.FormatError)
            self.assertIn("broken.bvh", str(raised.exception))
            self.assertGreater(raised.exception.line, 0)
        with self.assertRaises(ValueError):
            ossiform.loads(b"this is not a capture\n")
        with self.assertRaises(TypeError):
            ossiform.loads("text, not bytes")

    def test_bad_cameras_and_arguments_are_refused(self):
        for words in ({"width": 0}, {"fx": -1.0}, {"fy": float("nan")}, {"cx": float("inf")}):
            with self.subTest(words=words), self.assertRaises(ValueError):
                ossiform.Camera(**words)
        capture = ossiform.load(EXAMPLE)
        with self.assertRaises(ValueError):
            ossiform.positions_3d(capture, threads=-1)
        with self.assertRaises(ValueError):
            ossiform.load(EXAMPLE, threads=-1)
        with self.assertRaises(ValueError):
            capture.max_frames(0)


class Edits(unittest.TestCase):
    """The edits and save_bvh leave the file the program's options write."""

    def saved(self, capture, folder):
        path = os.path.join(folder, "module.bvh")
        capture.save_bvh(path)
        with open(path, "rb") as file:
            return file.read()

    def written(self, folder, *options):
        path = os.path.join(folder, "program.bvh")
        run_program("--from", EXAMPLE, *options, "--bvh", path)
        with open(path, "rb") as file:
            return file.read()

    def test_edits_match_the_options(self):
        # The program reads the position words as their negated tenth; the
        # module takes the position itself.
        cases = [
            ("unedited", lambda c: c, ()),
            ("offset", lambda c: c.offset_position_rotation((1.5, -2, 3), (4, 5, -6)),
             ("--offsetPositionRotation", "-15", "20", "-30", "4", "5", "-6")),
            ("set", lambda c: c.set_position_rotation((0.5, 1, -2), (10, 0, 90)),
             ("--setPositionRotation", "-5", "-10", "20", "10", "0", "90")),
            ("max frames", lambda c: c.max_frames(17), ("--maxFrames", "17")),
        ]
        for name, edit, options in cases:
            with self.subTest(edit=name), Scratch() as folder:
                capture = ossiform.load(EXAMPLE)
                self.assertIs(edit(capture), capture)
                self.assertEqual(self.saved(capture, folder), self.written(folder, *options))

    def test_a_failed_save_names_the_reason(self):
        capture = ossiform.load(EXAMPLE)
        with Scratch() as folder:
            with self.assertRaises(FileNotFoundError):
                capture.save_bvh(os.path.join(folder, "absent", "out.bvh"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
